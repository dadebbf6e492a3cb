// Objects: construction from a spec block, derivation from a prototype
// (with methods carried over), `with`, and the reflection natives.
#pragma once

#include "natives/Native.h"

namespace tovan {

struct Context;

// `make object! spec`: a new object whose parent is the current context;
// a block spec is bound to it and evaluated in it.
Cell make_object_from_spec(const Cell& spec);
// `make prototype spec`: a copy of the prototype's fields (series copied
// deeply, functions rebound to the copy), then the spec as for make object!.
Cell derive_object(Context* prototype, const Cell& spec);

// construct with words-of values-of body-of spec-of
NativeGroup object_natives();

} // namespace tovan
