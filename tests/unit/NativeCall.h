// Calls a native the way a call site does: by a path such as
// "find/case/part" and argument values written as source text, in call-site
// order (the native's arguments, then each refinement's arguments in path
// order). Slots are laid out from the native's argument text in the table,
// exactly as the evaluator lays them out, so table tests read like code.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ValueText.h"
#include "boot/NativeTable.h"

namespace tovan::test {

struct CallOutcome {
    std::string result; // molded result, or "!id args" for an error
    std::string target; // the first argument molded from its head afterwards
    Cell value{};       // the result cell (none after an error)
    Cell first{};       // the first argument slot
};

inline CallOutcome call_path(NativeGroup group, const std::string& path, const std::string& args) {
    std::vector<std::string> parts;
    std::stringstream split(path);
    for (std::string part; std::getline(split, part, '/');)
        parts.push_back(part);
    CallOutcome outcome;
    NativeFn fn = nullptr;
    for (int i = 0; i < group.count; i++) {
        if (parts[0] == group.entries[i].name) fn = group.entries[i].fn;
    }
    int index = find_native_index(parts[0].c_str());
    if (!fn || index < 0) return {"no native " + parts[0], ""};

    // Argument words before the first refinement; then per refinement a flag
    // slot and its argument words.
    std::vector<std::string> words;
    std::stringstream spec(native_entry(index).args);
    for (std::string w; spec >> w;)
        words.push_back(w);
    test::CellList given = values_of(args);
    size_t next_given = 0;
    auto take = [&]() { return next_given < given.size() ? given[next_given++] : make_none(); };

    test::CellList slots;
    size_t w = 0;
    for (; w < words.size() && words[w][0] != '/'; w++)
        slots.push_back(take());
    struct Refinement {
        std::string name;
        size_t flag_slot;
        int arg_count;
    };
    std::vector<Refinement> refinements;
    while (w < words.size()) {
        Refinement r{words[w].substr(1), slots.size(), 0};
        slots.push_back(make_none());
        for (w++; w < words.size() && words[w][0] != '/'; w++, r.arg_count++) {
            slots.push_back(make_none());
        }
        refinements.push_back(r);
    }
    for (size_t p = 1; p < parts.size(); p++) {
        for (const Refinement& r : refinements) {
            if (r.name != parts[p]) continue;
            slots[r.flag_slot] = make_logic(true);
            for (int a = 0; a < r.arg_count; a++)
                slots[r.flag_slot + 1 + a] = take();
        }
    }

    Cell out = make_none();
    try {
        fn(out, slots.data(), static_cast<int>(slots.size()));
        outcome.result = mold_text(out);
        outcome.value = out;
    } catch (const ScriptError& e) {
        outcome.result = error_text(e);
    }
    if (!slots.empty()) outcome.first = slots[0];
    if (!slots.empty() && slots[0].has_series()) {
        Cell head = slots[0];
        head.index = 0;
        outcome.target = mold_text(head);
    }
    return outcome;
}

} // namespace tovan::test
