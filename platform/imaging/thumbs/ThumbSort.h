#pragma once
// The order of the folder thumbnail view: plain character order, where only the letters
// A to Z are compared without regard to case (so "_" sorts after every letter, as in the
// maker's other lists) and digit runs are compared character by character, not by value.

#include <QString>

namespace kv {

// Negative, zero or positive as a sorts before, with or after b. Characters outside A to Z
// compare by code point; two names equal but for the case of A to Z fall back to their
// plain order so the result never depends on the listing's order.
int CompareThumbNames(const QString& a, const QString& b);

inline bool ThumbNameLess(const QString& a, const QString& b) {
    return CompareThumbNames(a, b) < 0;
}

} // namespace kv
