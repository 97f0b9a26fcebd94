#include "ThumbSort.h"

namespace kv {

namespace {

// Code units ordered as code points: the surrogates (a character beyond U+FFFF) sort after
// every character of the basic plane, which their raw UTF-16 value would not do.
inline char32_t codeOrder(char16_t c) {
    if (c >= 0xD800)
        return c < 0xE000 ? char32_t(c) + 0x2000 : char32_t(c) - 0x800;
    return c;
}

inline char16_t foldAZ(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

int comparePlain(const QString& a, const QString& b, bool foldCase) {
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        char16_t ca = a.at(i).unicode(), cb = b.at(i).unicode();
        if (foldCase) {
            ca = foldAZ(ca);
            cb = foldAZ(cb);
        }
        if (ca != cb)
            return codeOrder(ca) < codeOrder(cb) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

void AppendThumbSortKey(QStringView name, std::vector<char16_t>& key) {
    // The code order of a unit stays within 16 bits: it moves the surrogates to the top and
    // the units above them down.
    for (const QChar c : name)
        key.push_back(char16_t(codeOrder(foldAZ(c.unicode()))));
}

int CompareThumbNames(const QString& a, const QString& b) {
    const int folded = comparePlain(a, b, true);
    return folded != 0 ? folded : comparePlain(a, b, false);
}

} // namespace kv
