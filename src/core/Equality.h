// Equality, ordering and matching of values: the comparison routines behind
// the comparison natives, path selection, switch, for and the find-style
// searches.
#pragma once

#include "core/Cell.h"

namespace tovan {

// Whether two values are the same value. Blocks and parens compare element
// by element from their positions; with `strict` off an integer! and a
// decimal! compare numerically, otherwise differing types are unequal.
bool values_equal(const Cell& a, const Cell& b, bool strict);

// -1, 0 or 1 for the scalar types that order; 0 for incomparable values and
// for any comparison with a not-a-number decimal.
int compare_values(const Cell& a, const Cell& b);

// The element test of find, select and the set operations: a datatype!
// target matches by type; without case sensitivity chars and string!s fold
// A-Z; everything else is non-strict equality.
bool values_match(const Cell& element, const Cell& target, bool case_sensitive);

// same?: two series values are the same when they share series and
// position; any other pair by strict equality.
bool values_same(const Cell& a, const Cell& b);

// strict-equal?: false when the types differ, else strict equality.
bool values_strict_equal(const Cell& a, const Cell& b);

} // namespace tovan
