// The packed names of a file list's listing: they sort exactly as the list sorted names when it
// kept a lower-case copy of each (folders first, then QString::toLower() compared, then the name
// itself), for awkward names too, and they keep every name and kind through renames, removals,
// additions of another listing's names and squeezes, whatever the width of their characters.
#include "ListedNames.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using kv::shell::ListedNames;

namespace {

using Entry = std::pair<QString, bool>; // name, folder

QString U(const char16_t* units) {
    return QString::fromUtf16(units);
}

QString Ucs4(char32_t cp) {
    return QString::fromUcs4(&cp, 1);
}

// The order the list had when it sorted by a lower-case copy of each name.
std::vector<Entry> ListOrder(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.second != b.second)
            return a.second;
        const int byKey = a.first.toLower().compare(b.first.toLower());
        return byKey != 0 ? byKey < 0 : a.first < b.first;
    });
    return entries;
}

std::vector<Entry> Entries(const ListedNames& names) {
    std::vector<Entry> entries;
    for (qsizetype i = 0; i < names.Count(); ++i)
        entries.emplace_back(names.Name(i), names.Folder(i));
    return entries;
}

// Each name readable in a failure's message (units beyond ASCII as \uXXXX), a folder's with
// "/" after it.
std::vector<std::string> Names(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        std::string name;
        for (QChar c : entry.first) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
                name += char(c.unicode());
            else
                name +=
                    QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
        }
        names.push_back(name + (entry.second ? "/" : ""));
    }
    return names;
}

ListedNames Listed(const std::vector<Entry>& entries) {
    ListedNames names;
    for (const Entry& entry : entries)
        names.Append(entry.first, entry.second);
    return names;
}

struct NameSet {
    const char* what;
    QStringList names;
};

std::vector<NameSet> AwkwardNames() {
    std::vector<NameSet> sets;
    sets.push_back(
        {"ASCII: case, punctuation between the cases, prefixes, digits",
         {"b.jpg", "A.png", "aB.jpg", "a_b.jpg", "a",    "A",    "a.jpg", "A.JPG",  "Z",     "[x]",
          "^x",    "`x",    "_",      "~",       "zeta", "Zeta", "ZETA",  "10.jpg", "9.jpg", "a b",
          "a-b",   "a.b.c", "A.B.C",  ".jpg",    "@",    "{",    "name.", "NAME"}});

    NameSet latin1{"Latin-1: every character alone, between letters and in both cases", {}};
    for (int c = 1; c < 256; ++c) {
        latin1.names << QString(QChar(c)) << QStringLiteral("a") + QChar(c) + QStringLiteral("b")
                     << QStringLiteral("A") + QChar(c);
    }
    sets.push_back(latin1);

    sets.push_back({"beyond Latin-1: special, title-case and sign letters, other scripts",
                    {U(u"\u0130stanbul"),
                     U(u"istanbul"),
                     U(u"i\u0307stanbul"),
                     U(u"I\u0307"),
                     U(u"\u0130"),
                     U(u"\u0131"),
                     U(u"I"),
                     U(u"i"),
                     U(u"\u1E9E"),
                     U(u"\u00DF"),
                     U(u"ss"),
                     U(u"SS"),
                     U(u"\u03A3\u03C3\u03C2"),
                     U(u"\u03C3"),
                     U(u"\u03C2"),
                     U(u"\u01C5"),
                     U(u"\u01C6"),
                     U(u"\u01C4"),
                     U(u"dz"),
                     U(u"\u212A"),
                     U(u"k"),
                     U(u"K"),
                     U(u"\u2126"),
                     U(u"\u03C9"),
                     U(u"\u212B"),
                     U(u"\u00E5"),
                     U(u"\u0416\u0436"),
                     U(u"\u0436\u0416"),
                     U(u"\u0386"),
                     U(u"\u03AC"),
                     U(u"\uFF21"),
                     U(u"\uFF41"),
                     U(u"\uFFFD"),
                     U(u"\u216B"),
                     U(u"\u217B"),
                     U(u"\u13A0"),
                     U(u"\uAB70"),
                     U(u"e\u0301"),
                     U(u"\u00E9"),
                     U(u"\u00C9"),
                     U(u"\u01F0"),
                     U(u"\uFB13"),
                     U(u"\u4E2D\u6587.jpg"),
                     U(u"\uAC00"),
                     Ucs4(0x10400),
                     Ucs4(0x10428),
                     Ucs4(0x1F600),
                     Ucs4(0x10400) + QStringLiteral("a"),
                     QStringLiteral("a") + Ucs4(0x10428),
                     Ucs4(0x1E900),
                     Ucs4(0x1E922),
                     U(u"\uFFFF"),
                     U(u"\uE000")}});

    sets.push_back({"lone surrogates, alone and beside letters that lower",
                    {U(u"\xD800"), U(u"a\xD800"), U(u"A\xD800"),
                     U(u"A\xD800"
                       u"b"),
                     U(u"a\xD800"
                       u"B"),
                     U(u"\xDC00"),
                     U(u"\xDC00"
                       u"A"),
                     U(u"Ab\xDBFF"), U(u"ab\xDBFF"),
                     U(u"B\xDC00"
                       u"C"),
                     U(u"b\xDC00"
                       u"c"),
                     U(u"\xDBFF\xDBFF"), U(u"\uFFFD"), U(u"A\uFFFD"),
                     U(u"a\uFFFD"
                       u"b"),
                     U(u"a"), U(u"B")}});
    return sets;
}

TEST(ListedNames, SortForListGivesTheOrderOfLowerCasedNames) {
    std::vector<NameSet> sets = AwkwardNames();
    // All sets at once as well: Latin-1 names then compare among others that are not.
    NameSet all{"all of them together", {}};
    for (const NameSet& set : sets)
        all.names << set.names;
    sets.push_back(all);

    std::mt19937 random(20240229);
    for (const NameSet& set : sets) {
        std::vector<Entry> entries;
        for (qsizetype i = 0; i < set.names.size(); ++i)
            if (!set.names.mid(0, i).contains(set.names[i]))
                entries.emplace_back(set.names[i], false);
        // Some of the names as folders too, which go first.
        const size_t files = entries.size();
        for (size_t i = 0; i < files; i += 3)
            entries.emplace_back(QString(entries[i].first), true);
        const std::vector<std::string> expected = Names(ListOrder(entries));
        for (int round = 0; round < 4; ++round) {
            std::shuffle(entries.begin(), entries.end(), random);
            ListedNames names = Listed(entries);
            names.SortForList();
            EXPECT_EQ(Names(Entries(names)), expected) << set.what << ", round " << round;
        }
    }
}

// What a list of entries becomes through each change, beside what ListedNames keeps.
TEST(ListedNames, KeepsEveryNameAndKindThroughChanges) {
    const QString wide = U(u"\u03A9mega.jpg");
    const QString latin1 = U(u"\u00C9clair.jpg");
    std::vector<Entry> expected = {{"a.jpg", false}, {"Sub", true},    {"b.jpg", false},
                                   {latin1, false},  {"c.jpg", false}, {"d.jpg", false}};
    ListedNames names = Listed(expected);
    const auto check = [&](const char* step) {
        EXPECT_EQ(Names(Entries(names)), Names(expected)) << step;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(names.IndexOf(expected[i].first), qsizetype(i)) << step;
    };
    check("filled with Latin-1 names");
    EXPECT_EQ(names.IndexOf(QStringLiteral("A.jpg")), -1); // the exact name only
    EXPECT_EQ(names.IndexOf(QStringLiteral("a.jp")), -1);
    EXPECT_EQ(names.IndexOf(QStringLiteral("a.jpg ")), -1);

    names.Rename(2, wide);
    expected[2].first = wide;
    check("renamed to a name beyond Latin-1");

    names.Erase(0, 2);
    expected.erase(expected.begin(), expected.begin() + 2);
    check("first two taken out");

    ListedNames other = Listed({{"x.jpg", false}, {U(u"\u4E2D.jpg"), false}, {"Dir", true}});
    for (qsizetype i = 0; i < other.Count(); ++i) {
        names.Append(other, i);
        expected.emplace_back(other.Name(i), other.Folder(i));
    }
    check("another listing's names added");

    // Wide names into a listing that holds Latin-1 ones only, and the other way.
    ListedNames narrow = Listed({{"p.jpg", false}, {latin1, false}});
    narrow.Append(names, 0);
    narrow.Append(names, qsizetype(expected.size()) - 2);
    ListedNames narrowCopy = Listed({{"p.jpg", false}, {latin1, false}});
    EXPECT_EQ(Names(Entries(narrow)),
              Names({{"p.jpg", false}, {latin1, false}, expected[0], expected.end()[-2]}));
    narrowCopy.Append(narrow, 1);
    EXPECT_EQ(Names(Entries(narrowCopy)),
              Names({{"p.jpg", false}, {latin1, false}, {latin1, false}}));

    names.Squeeze();
    check("squeezed");

    // Renamed over and over: the room of the old names is given back on the way, the names
    // stay.
    for (int round = 0; round < 3000; ++round) {
        const qsizetype row = round % qsizetype(expected.size());
        const QString name = QStringLiteral("renamed %1 %2.jpg").arg(round).arg(row);
        names.Rename(row, name);
        expected[size_t(row)].first = name;
    }
    check("renamed many times");

    names.Erase(1, qsizetype(expected.size()) - 1);
    expected.erase(expected.begin() + 1, expected.end() - 1);
    check("all but the ends taken out");
    names.Erase(0, names.Count());
    expected.clear();
    check("all taken out");
    EXPECT_TRUE(names.IsEmpty());
    names.Append(latin1, false);
    expected.emplace_back(latin1, false);
    check("filled again");
}

TEST(ListedNames, SameAsNeedsTheSameNamesKindsAndOrder) {
    const std::vector<Entry> base = {{"a.jpg", false}, {"B.jpg", false}, {"Sub", true}};
    const ListedNames names = Listed(base);
    EXPECT_TRUE(names.SameAs(Listed(base)));
    EXPECT_TRUE(ListedNames().SameAs(ListedNames()));
    EXPECT_FALSE(names.SameAs(ListedNames()));
    EXPECT_FALSE(names.SameAs(Listed({{"a.jpg", false}, {"B.jpg", false}, {"Sub", false}})));
    EXPECT_FALSE(names.SameAs(Listed({{"a.jpg", false}, {"b.jpg", false}, {"Sub", true}})));
    EXPECT_FALSE(names.SameAs(Listed({{"B.jpg", false}, {"a.jpg", false}, {"Sub", true}})));
    EXPECT_FALSE(names.SameAs(Listed({{"a.jpg", false}, {"B.jpg", false}})));
    EXPECT_FALSE(names.SameAs(Listed({{"a.jpg", false}, {"B.jpg", false}, {"Su", true}})));

    // Latin-1 names held two bytes each (after a wider name came and went) are the same names.
    ListedNames widened = Listed({{U(u"\u0100"), false}});
    for (const Entry& entry : base)
        widened.Append(entry.first, entry.second);
    widened.Erase(0, 1);
    EXPECT_TRUE(names.SameAs(widened));
    EXPECT_TRUE(widened.SameAs(names));
}

TEST(ListedNames, CompareFindsWhatEachSideLacks) {
    struct Case {
        const char* what;
        QStringList a;
        QStringList b;
        std::vector<qsizetype> onlyInA;
        std::vector<qsizetype> onlyInB;
    };
    const std::vector<Case> cases = {
        {"both empty", {}, {}, {}, {}},
        {"one side empty", {"a", "b"}, {}, {0, 1}, {}},
        {"the other side empty", {}, {"a", "b"}, {}, {0, 1}},
        {"the same names in another order", {"c", "a", "b"}, {"b", "c", "a"}, {}, {}},
        {"case tells names apart", {"a.jpg", "B.jpg"}, {"A.jpg", "B.jpg"}, {0}, {0}},
        {"some leave, some come", {"e", "a", "d", "b"}, {"f", "b", "c", "a"}, {0, 2}, {0, 2}},
        {"prefixes are other names", {"a", "ab"}, {"ab", "abc"}, {0}, {1}},
        {"names beyond Latin-1 on one side",
         {U(u"\u00E9.jpg"), U(u"\u03A9.jpg"), "x"},
         {"x", U(u"\u00E9.jpg"), U(u"\u03C9.jpg")},
         {1},
         {2}},
        {"namesakes all match", {"a", "a", "b"}, {"a", "c"}, {2}, {1}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> a;
        for (const QString& name : c.a)
            a.emplace_back(name, false);
        std::vector<Entry> b;
        for (const QString& name : c.b)
            b.emplace_back(name, false);
        const ListedNames::Difference difference = ListedNames::Compare(Listed(a), Listed(b));
        EXPECT_EQ(difference.onlyInA, c.onlyInA) << c.what;
        EXPECT_EQ(difference.onlyInB, c.onlyInB) << c.what;
    }
}

} // namespace
