#include "ListedNames.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace kv::shell {

// One stored name: its characters in the store's width.
struct ListedNames::Span {
    const void* data = nullptr;
    size_t size = 0;
    bool wide = false;
};

namespace {

inline char16_t Unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}
inline char16_t Unit(char16_t c) {
    return c;
}

// Calls `f` with the span's characters as a typed pointer.
template <class F> decltype(auto) WithChars(const void* data, bool wide, F&& f) {
    if (wide)
        return f(static_cast<const char16_t*>(data));
    return f(static_cast<const char*>(data));
}

// Code unit by code unit, as QString compares.
template <class A, class B> int Ordinal(const A* a, size_t na, const B* b, size_t nb) {
    const size_t n = std::min(na, nb);
    for (size_t k = 0; k < n; ++k) {
        const char16_t x = Unit(a[k]);
        const char16_t y = Unit(b[k]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na == nb ? 0 : na < nb ? -1 : 1;
}

// QString::toLower() lowers a string one code point at a time, each the same wherever it stands,
// so the units of a lowered name can be made and compared one at a time, without making the
// lowered name. Lone surrogates are the exception: it keeps or replaces one depending on the rest
// of the string, so a comparison that meets one is left to toLower() itself.
struct Latin1Lowering {
    std::array<char16_t, 256> unit{};
    bool single = true; // every Latin-1 character lowers to one unit
    Latin1Lowering() {
        for (int c = 0; c < 256; ++c) {
            const QString lowered = QString(QChar(c)).toLower();
            single = single && lowered.size() == 1;
            unit[size_t(c)] = lowered.isEmpty() ? char16_t(c) : lowered.at(0).unicode();
        }
    }
};

const Latin1Lowering& Latin1Lowered() {
    static const Latin1Lowering lowering;
    return lowering;
}

// The lowered form of each code point met beyond Latin-1, made once per sort.
class LowerCache {
public:
    const QString& Of(char32_t cp) {
        auto it = FLowered.constFind(cp);
        if (it == FLowered.constEnd())
            it = FLowered.insert(cp, QString::fromUcs4(&cp, 1).toLower());
        return *it;
    }

private:
    QHash<char32_t, QString> FLowered;
};

constexpr int kEnd = -1;
constexpr int kIrregular = -2;

template <class C> class LowerReader {
public:
    LowerReader(const C* p, size_t n, LowerCache& cache) : FP(p), FEnd(p + n), FCache(cache) {}

    // The next unit of the lowered name; kEnd after the last, kIrregular at a lone surrogate.
    int Next() {
        if (FPending != FPendingEnd)
            return *FPending++;
        if (FP == FEnd)
            return kEnd;
        const char16_t u = Unit(*FP++);
        const Latin1Lowering& latin1 = Latin1Lowered();
        if (u < 256 && latin1.single)
            return latin1.unit[u];
        char32_t cp = u;
        if (QChar::isSurrogate(u)) {
            if (!QChar::isHighSurrogate(u) || FP == FEnd || !QChar::isLowSurrogate(Unit(*FP)))
                return kIrregular;
            cp = QChar::surrogateToUcs4(u, Unit(*FP++));
        }
        // The string's data stays where it is while the cache grows.
        const QString& lowered = FCache.Of(cp);
        FPending = reinterpret_cast<const char16_t*>(lowered.constData());
        FPendingEnd = FPending + lowered.size();
        return *FPending++;
    }

private:
    const C* FP;
    const C* FEnd;
    const char16_t* FPending = nullptr;
    const char16_t* FPendingEnd = nullptr;
    LowerCache& FCache;
};

// The order of a.toLower() against b.toLower(); `irregular` set when it cannot be told here.
template <class C>
int CompareLowered(const C* a, size_t na, const C* b, size_t nb, LowerCache& cache,
                   bool& irregular) {
    LowerReader<C> x(a, na, cache);
    LowerReader<C> y(b, nb, cache);
    for (;;) {
        const int u = x.Next();
        const int v = y.Next();
        if (u == kIrregular || v == kIrregular) {
            irregular = true;
            return 0;
        }
        if (u != v)
            return u < v ? -1 : 1; // kEnd first: a name before its longer namesakes
        if (u == kEnd)
            return 0;
    }
}

// The same for names that are all Latin-1, each character lowering to one unit.
int CompareLoweredLatin1(const char* a, size_t na, const char* b, size_t nb,
                         const std::array<char16_t, 256>& lower) {
    const size_t n = std::min(na, nb);
    for (size_t k = 0; k < n; ++k) {
        const char16_t x = lower[static_cast<unsigned char>(a[k])];
        const char16_t y = lower[static_cast<unsigned char>(b[k])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na == nb ? 0 : na < nb ? -1 : 1;
}

QString ToString(const void* data, size_t size, bool wide) {
    if (wide)
        return QString(reinterpret_cast<const QChar*>(data), qsizetype(size));
    return QString::fromLatin1(static_cast<const char*>(data), qsizetype(size));
}

} // namespace

ListedNames::Span ListedNames::At(qsizetype i) const {
    const Row& row = FRows[size_t(i)];
    const void* data = FWide ? static_cast<const void*>(FUtf16.data() + row.start)
                             : static_cast<const void*>(FLatin1.data() + row.start);
    return Span{data, row.length, FWide};
}

QString ListedNames::Name(qsizetype i) const {
    const Span name = At(i);
    return ToString(name.data, name.size, name.wide);
}

qsizetype ListedNames::IndexOf(QStringView name) const {
    for (qsizetype i = 0; i < Count(); ++i) {
        const Span row = At(i);
        if (row.size == size_t(name.size()) && WithChars(row.data, row.wide, [&](auto chars) {
                return Ordinal(chars, row.size, name.utf16(), size_t(name.size())) == 0;
            }))
            return i;
    }
    return -1;
}

void ListedNames::Append(QStringView name, bool folder) {
    Add(Span{name.utf16(), size_t(name.size()), true}, folder);
}

void ListedNames::Append(const ListedNames& from, qsizetype i) {
    Add(from.At(i), from.Folder(i));
}

void ListedNames::Add(const Span& name, bool folder) {
    const std::uint32_t start = Store(name);
    FRows.push_back(Row{start, std::uint32_t(name.size), folder ? 1u : 0u});
}

// Puts the characters at the end of the buffer, widening it first if the name needs it.
std::uint32_t ListedNames::Store(const Span& name) {
    if (name.size > size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("file name too long");
    if (Stored() + name.size > std::numeric_limits<std::uint32_t>::max())
        Squeeze();
    if (Stored() + name.size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many file names in one folder");
    if (!FWide && name.wide) {
        const auto* units = static_cast<const char16_t*>(name.data);
        if (std::any_of(units, units + name.size, [](char16_t u) { return u > 0xFF; }))
            Widen();
    }
    const auto start = std::uint32_t(Stored());
    WithChars(name.data, name.wide, [&](auto chars) {
        if (FWide)
            for (size_t k = 0; k < name.size; ++k)
                FUtf16.push_back(Unit(chars[k]));
        else
            for (size_t k = 0; k < name.size; ++k)
                FLatin1.push_back(char(Unit(chars[k])));
    });
    FLive += name.size;
    return start;
}

void ListedNames::Widen() {
    FUtf16.reserve(FLatin1.capacity());
    for (char c : FLatin1)
        FUtf16.push_back(Unit(c));
    std::vector<char>().swap(FLatin1);
    FWide = true;
}

void ListedNames::Rename(qsizetype i, QStringView name) {
    // The old characters stay until the next squeeze; rows keep their places.
    const Span span{name.utf16(), size_t(name.size()), true};
    const std::uint32_t start = Store(span);
    Row& row = FRows[size_t(i)];
    FLive -= row.length;
    row.start = start;
    row.length = std::uint32_t(span.size);
    if (Stored() > 2 * FLive + 4096)
        Squeeze();
}

void ListedNames::Erase(qsizetype first, qsizetype last) {
    for (qsizetype i = first; i < last; ++i)
        FLive -= FRows[size_t(i)].length;
    FRows.erase(FRows.begin() + first, FRows.begin() + last);
    if (Stored() > 2 * FLive + 4096)
        Squeeze();
}

void ListedNames::Squeeze() {
    ListedNames packed;
    packed.FWide = FWide;
    if (FWide)
        packed.FUtf16.reserve(FLive);
    else
        packed.FLatin1.reserve(FLive);
    packed.FRows.reserve(FRows.size());
    for (qsizetype i = 0; i < Count(); ++i)
        packed.Add(At(i), Folder(i));
    *this = std::move(packed);
}

void ListedNames::SortForList() {
    const Latin1Lowering& latin1 = Latin1Lowered();
    LowerCache cache;
    const auto lowered = [&](const Span& a, const Span& b) {
        if (!FWide && latin1.single)
            return CompareLoweredLatin1(static_cast<const char*>(a.data), a.size,
                                        static_cast<const char*>(b.data), b.size, latin1.unit);
        bool irregular = false;
        const int order = WithChars(a.data, a.wide, [&](auto chars) {
            using C = std::remove_const_t<std::remove_pointer_t<decltype(chars)>>;
            return CompareLowered(chars, a.size, static_cast<const C*>(b.data), b.size, cache,
                                  irregular);
        });
        if (!irregular)
            return order;
        return ToString(a.data, a.size, a.wide)
            .toLower()
            .compare(ToString(b.data, b.size, b.wide).toLower());
    };
    const char* latin1Data = FLatin1.data();
    const char16_t* utf16Data = FUtf16.data();
    const bool wide = FWide;
    const auto span = [&](const Row& row) {
        return Span{wide ? static_cast<const void*>(utf16Data + row.start)
                         : static_cast<const void*>(latin1Data + row.start),
                    row.length, wide};
    };
    std::sort(FRows.begin(), FRows.end(), [&](const Row& x, const Row& y) {
        if (x.folder != y.folder)
            return x.folder > y.folder;
        const Span a = span(x);
        const Span b = span(y);
        const int byLowered = lowered(a, b);
        if (byLowered != 0)
            return byLowered < 0;
        return WithChars(a.data, a.wide, [&](auto chars) {
                   return WithChars(b.data, b.wide, [&](auto other) {
                       return Ordinal(chars, a.size, other, b.size);
                   });
               }) < 0;
    });
}

bool ListedNames::SameAs(const ListedNames& other) const {
    if (Count() != other.Count())
        return false;
    for (qsizetype i = 0; i < Count(); ++i) {
        if (Folder(i) != other.Folder(i))
            return false;
        const Span a = At(i);
        const Span b = other.At(i);
        if (a.size != b.size)
            return false;
        const bool same = WithChars(a.data, a.wide, [&](auto chars) {
            return WithChars(b.data, b.wide, [&](auto others) {
                return Ordinal(chars, a.size, others, b.size) == 0;
            });
        });
        if (!same)
            return false;
    }
    return true;
}

// The entries in the order of their names, code unit by code unit.
std::vector<std::uint32_t> ListedNames::ByName() const {
    std::vector<std::uint32_t> order(FRows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [this](std::uint32_t x, std::uint32_t y) {
        const Span a = At(x);
        const Span b = At(y);
        return WithChars(a.data, a.wide, [&](auto chars) {
                   return Ordinal(chars, a.size, static_cast<decltype(chars)>(b.data), b.size);
               }) < 0;
    });
    return order;
}

ListedNames::Difference ListedNames::Compare(const ListedNames& a, const ListedNames& b) {
    // Both sorted by name and walked side by side: no set of a million names is built.
    const auto order = [](const Span& p, const Span& q) {
        return WithChars(p.data, p.wide, [&](auto chars) {
            return WithChars(q.data, q.wide,
                             [&](auto other) { return Ordinal(chars, p.size, other, q.size); });
        });
    };
    const std::vector<std::uint32_t> x = a.ByName();
    const std::vector<std::uint32_t> y = b.ByName();
    std::vector<bool> inB(x.size(), false);
    std::vector<bool> inA(y.size(), false);
    size_t i = 0;
    size_t j = 0;
    while (i < x.size() && j < y.size()) {
        const Span p = a.At(x[i]);
        const int byName = order(p, b.At(y[j]));
        if (byName < 0) {
            ++i;
        } else if (byName > 0) {
            ++j;
        } else {
            // Every namesake on either side is matched.
            for (; i < x.size() && order(a.At(x[i]), p) == 0; ++i)
                inB[x[i]] = true;
            for (; j < y.size() && order(b.At(y[j]), p) == 0; ++j)
                inA[y[j]] = true;
        }
    }
    Difference difference;
    for (size_t k = 0; k < x.size(); ++k)
        if (!inB[k])
            difference.onlyInA.push_back(qsizetype(k));
    for (size_t k = 0; k < y.size(); ++k)
        if (!inA[k])
            difference.onlyInB.push_back(qsizetype(k));
    return difference;
}

} // namespace kv::shell
