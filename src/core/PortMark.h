// Ports are objects marked by fields holding true: `__port` for every port,
// `__smtp` for mail ports.
#pragma once

#include "core/Context.h"
#include "core/Symbol.h"

namespace tovan {

// True when the object's own field of that name holds the logic value true.
inline bool object_flag(const Cell& v, Symbol* name) {
    if (v.type != Type::Object || !v.context) return false;
    const Cell* field = context_find(v.context, name);
    return field && field->type == Type::Logic && field->c != 0;
}

inline bool is_port(const Cell& v) {
    static Symbol* const marker = intern("__port");
    return object_flag(v, marker);
}

inline bool is_smtp_port(const Cell& v) {
    static Symbol* const marker = intern("__smtp");
    return object_flag(v, marker);
}

} // namespace tovan
