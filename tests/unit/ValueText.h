// Test helpers that build values from source text, so value tables read as
// the language writes them, and that report a call's outcome as text.
// Two liberties over plain loading: a word ending in `!` becomes the datatype
// it names, and `next` before a series value advances that value's position.
#pragma once

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "natives/Native.h"
#include "platform/Memory.h"
#include "text/Molder.h"
#include "text/Scanner.h"

namespace tovan::test {

// Cells held by a test between calls live where the collector sees them.
using CellList = std::vector<Cell, GcAllocator<Cell>>;

inline CellList values_of(const std::string& text) {
    Cell block = load_block(text.data(), text.size());
    CellList values;
    int pending_next = 0;
    for (int64_t i = 0; i < block.series->length; i++) {
        Cell v = *block.series->at(i);
        if (v.type == Type::Word && std::string(v.symbol->name) == "next") {
            pending_next++;
            continue;
        }
        Type t;
        if (v.type == Type::Word && type_from_name(v.symbol->name, &t)) v = make_datatype(t);
        if (v.has_series()) v.index += pending_next;
        pending_next = 0;
        values.push_back(v);
    }
    return values;
}

// The single value a text holds.
inline Cell value_of(const std::string& text) {
    CellList values = values_of(text);
    return values.empty() ? make_unset() : values[0];
}

// "!id arg1 arg2" for a raised error.
inline std::string error_text(const ScriptError& e) {
    std::string text = "!" + e.id;
    if (e.has_arg1) text += " " + e.arg1;
    if (e.has_arg2) text += " " + e.arg2;
    return text;
}

// Calls a native of a group with the values of `args` as its slots and
// returns the molded result, or the error text.
inline std::string call_native(NativeGroup group, const std::string& name,
                               const std::string& args) {
    for (int i = 0; i < group.count; i++) {
        if (name != group.entries[i].name) continue;
        CellList slots = values_of(args);
        Cell out = make_none();
        try {
            group.entries[i].fn(out, slots.data(), static_cast<int>(slots.size()));
        } catch (const ScriptError& e) {
            return error_text(e);
        }
        return mold_text(out);
    }
    return "no native " + name;
}

} // namespace tovan::test
