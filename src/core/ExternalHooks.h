// How the lower layers reach external libraries, routines and structures,
// whose records live in the input/output layer. Until start-up installs the
// hooks, the places that need them raise native-not-implemented.
#pragma once

#include <string>

#include "core/Cell.h"

namespace tovan {

struct FuncRec;

struct ExternalHooks {
    // The text of a struct! value (mold and form write the same).
    std::string (*struct_text)(const Cell& structure);
    // first, second, third ... of a struct! value, n counted from 0.
    Cell (*struct_ordinal)(const Cell& structure, int n);
    // make struct! spec init (init is none when absent).
    Cell (*make_struct)(const Cell& spec, const Cell& init);
    // make routine! spec library name.
    Cell (*make_routine)(const Cell& spec, const Cell& library, const Cell& name);
    // Calls a routine with its gathered argument slots.
    void (*call_routine)(Cell& out, FuncRec* routine, Cell* slots, int count);
};

void install_external_hooks(const ExternalHooks& hooks);
const ExternalHooks& external_hooks();

} // namespace tovan
