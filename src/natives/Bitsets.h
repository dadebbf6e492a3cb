// Building bitsets: the codes of a text, and the block form with chars,
// char ranges (#"a" - #"z"), strings, binaries and other bitsets.
#pragma once

#include "core/Cell.h"

namespace tovan {

// Sets the code of every character of `text` from its position to its tail.
void bitset_add_text(Cell& bitset, const Cell& text);
// Walks `block` from its head and sets what each element names; elements of
// any other kind are ignored.
void bitset_add_block(Cell& bitset, const Cell& block);

} // namespace tovan
