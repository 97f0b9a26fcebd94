#pragma once
// The order of the folder thumbnail view: plain character order, where only the letters
// A to Z are compared without regard to case (so "_" sorts after every letter, as in the
// maker's other lists) and digit runs are compared character by character, not by value.

#include <QString>
#include <QStringView>

#include <vector>

namespace kv {

// Negative, zero or positive as a sorts before, with or after b. Characters outside A to Z
// compare by code point; two names equal but for the case of A to Z fall back to their
// plain order so the result never depends on the listing's order.
int CompareThumbNames(const QString& a, const QString& b);

// Appends to key the name's units in the order of CompareThumbNames: the A to Z folded and
// every unit mapped so that the plain order of the units is the order of code points. Two
// keys compare unit by unit (a shorter key that is the other's start first) as their names
// do by CompareThumbNames, but for names that differ only in the case of A to Z. A large
// folder is sorted on keys made once per name rather than folding both names at every
// comparison.
void AppendThumbSortKey(QStringView name, std::vector<char16_t>& key);

inline bool ThumbNameLess(const QString& a, const QString& b) {
    return CompareThumbNames(a, b) < 0;
}

} // namespace kv
