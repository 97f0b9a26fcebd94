// The run's index of a folder's file names answers, for names of any characters (Latin-1 ones
// and wider ones are held differently), as a plain list of the names compared by their
// case-folded forms would: whether a name is there in any letter case, which spelling an action
// takes, the count and the names, through insertions and removals in any order.
#include "FileNameIndex.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

QString Ucs4(char32_t cp) {
    return QString::fromUcs4(&cp, 1);
}

// The folder as a list of its names, answering the slow way.
struct Reference {
    QStringList names;
    bool Contains(const QString& asked) const {
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return name.toCaseFolded() == asked.toCaseFolded();
        });
    }
    QString FileName(const QString& asked) const {
        if (names.contains(asked))
            return asked;
        QStringList spellings;
        for (const QString& name : names)
            if (name.toCaseFolded() == asked.toCaseFolded())
                spellings << name;
        return spellings.size() == 1 ? spellings.first() : QString();
    }
};

std::string Shown(const QString& name) {
    std::string text;
    for (QChar c : name)
        text +=
            c.unicode() >= 0x20 && c.unicode() < 0x7F
                ? std::string(1, char(c.unicode()))
                : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return text;
}

TEST(FileNameIndex, AnswersAsTheCaseFoldedNamesWouldForEveryWidth) {
    // Spellings of one name across widths: the Kelvin and Ohm signs fold to Latin letters, the
    // long s to "s", Greek and supplementary letters have case pairs of their own.
    const QStringList names = {"k.jpg",
                               "K.jpg",
                               QStringLiteral(u"\u212A.jpg"),
                               QStringLiteral(u"\u03A9mega.jpg"),
                               QStringLiteral(u"\u03C9MEGA.jpg"),
                               QStringLiteral(u"\u2126mega.jpg"),
                               QStringLiteral(u"\u00C9t\u00E9.png"),
                               QStringLiteral(u"\u00E9T\u00C9.png"),
                               QStringLiteral(u"Stra\u00DFe.jpg"),
                               "STRASSE.jpg",
                               QStringLiteral(u"\u017Fun.jpg"),
                               "Sun.jpg",
                               Ucs4(0x10400) + ".jpg",
                               Ucs4(0x10428) + ".jpg",
                               QStringLiteral(u"\u4E2D.jpg"),
                               "plain.jpg"};
    QStringList asked = names;
    asked << "K.JPG" << QStringLiteral(u"\u03C9mega.JPG") << QStringLiteral(u"\u00C9T\u00C9.PNG")
          << "strasse.jpg"
          << "SUN.JPG" << (Ucs4(0x10428) + ".JPG") << "PLAIN.JPG"
          << "absent.jpg" << QStringLiteral(u"\u4E2D.JPG") << "";

    std::mt19937 random(31);
    for (int round = 0; round < 6; ++round) {
        QStringList order = names;
        std::shuffle(order.begin(), order.end(), random);
        FileNameIndex index;
        Reference reference;
        const auto check = [&](const std::string& step) {
            ASSERT_EQ(index.Count(), reference.names.size()) << step;
            QStringList listed = index.Names();
            // Walked one at a time, the names come in the same order.
            QStringList walked;
            for (const QString& name : index.SortedNames())
                walked << name;
            EXPECT_EQ(walked, listed) << step;
            QStringList expected = reference.names;
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected) << step;
            for (const QString& name : asked) {
                EXPECT_EQ(index.Contains(name), reference.Contains(name))
                    << step << ", asked " << Shown(name);
                EXPECT_EQ(index.FileName(name), reference.FileName(name))
                    << step << ", asked " << Shown(name);
            }
        };
        for (const QString& name : order) {
            index.Insert(name);
            reference.names << name;
            check("round " + std::to_string(round) + ", inserted " + Shown(name));
        }
        index.Insert(order.first()); // a spelling the index has already
        check("round " + std::to_string(round) + ", inserted again");
        std::shuffle(order.begin(), order.end(), random);
        for (const QString& name : order) {
            index.Remove(name);
            reference.names.removeOne(name);
            check("round " + std::to_string(round) + ", removed " + Shown(name));
        }
    }
}

TEST(FileNameIndex, WalksTheNamesInTheOrderOfTheirList) {
    // Ties in letter case, Latin-1 and wider letters, names longer than most, a name only
    // wider characters tell apart, and a name no shorter buffer holds.
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".jpg");
    const QString longWide = QString(300, QChar(0x3A9)) + QStringLiteral(".jpg");
    const QStringList names = {"b.jpg",
                               "B.jpg",
                               "a.JPG",
                               "A.jpg",
                               "a_b.jpg",
                               "aB.jpg",
                               "[x].jpg",
                               "Zeta.jpg",
                               QStringLiteral(u"éclair.jpg"),
                               QStringLiteral(u"Éclair.jpg"),
                               "eclair.jpg",
                               QStringLiteral(u"µ.jpg"),
                               QStringLiteral(u"μ.jpg"),
                               QStringLiteral(u"Μ.jpg"),
                               QStringLiteral(u"ÿ.jpg"),
                               QStringLiteral(u"Ÿ.jpg"),
                               QStringLiteral(u"K.jpg"),
                               QStringLiteral(u"中.jpg"),
                               Ucs4(0x10400) + ".jpg",
                               Ucs4(0x10428) + ".jpg",
                               longName,
                               longName.toUpper(),
                               longWide,
                               QString(255, QLatin1Char('z')),
                               QString(256, QLatin1Char('Z')),
                               QString(257, QLatin1Char('z'))};
    FileNameIndex index;
    for (const QString& name : names)
        index.Insert(name);
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    ASSERT_EQ(index.Names(), expected);
    const FileNameIndex::NameList list = index.SortedNames();
    ASSERT_EQ(list.size(), expected.size());
    QStringList walked;
    for (const QString& name : list)
        walked << name;
    EXPECT_EQ(walked, expected);

    // The list stays as it was taken while the index changes.
    for (const QString& name : names)
        index.Remove(name);
    EXPECT_EQ(index.Count(), 0);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.at(i), expected.at(i)) << i;
}

} // namespace
