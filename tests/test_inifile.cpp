// The INI reader follows the platform's rules: values keep backslashes and commas, names
// ignore letter case, the first of equal keys wins, a missing file or key gives the default.

#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.path() + "/Kestrum.ini";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

struct ReadCase {
    const char* label;
    QByteArray content;
    const char* section;
    const char* key;
    QString expected; // "<def>" stands for the default
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadString) {
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const kv::IniFile ini(writeFile(dir, c.content));
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected);
}

const QByteArray kAspect = "[ASPECT]\r\nAR1=16:9 wide\r\nAR2=640x480\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", kAspect, "ASPECT", "AR1", "16:9 wide"},
        ReadCase{"SectionCase", kAspect, "aspect", "AR2", "640x480"},
        ReadCase{"KeyCase", kAspect, "ASPECT", "ar2", "640x480"},
        ReadCase{"MissingKey", kAspect, "ASPECT", "AR3", "<def>"},
        ReadCase{"MissingSection", kAspect, "OTHER", "AR1", "<def>"},
        ReadCase{"KeyPrefixIsNoMatch", kAspect, "ASPECT", "AR", "<def>"},
        ReadCase{"Blanks", "[ASPECT]\n  AR1 \t=  \t4:3 Photo \t \n", "ASPECT", "AR1", "4:3 Photo"},
        ReadCase{"EmptyValue", "[ASPECT]\nAR1=\n", "ASPECT", "AR1", ""},
        ReadCase{"FirstEqualsSplits", "[S]\nK=a=b\n", "S", "K", "a=b"},
        ReadCase{"BackslashesKept", "[S]\nK=C:\\Pics\\new\\t\n", "S", "K", "C:\\Pics\\new\\t"},
        ReadCase{"CommasKept", "[S]\nK=1,2, 3\n", "S", "K", "1,2, 3"},
        ReadCase{"SemicolonInValueKept", "[S]\nK=4:5 ; note\n", "S", "K", "4:5 ; note"},
        ReadCase{"DoubleQuotesStripped", "[S]\nK=\" 2:3 \"\n", "S", "K", " 2:3 "},
        ReadCase{"SingleQuotesStripped", "[S]\nK='2:3'\n", "S", "K", "2:3"},
        ReadCase{"OnlyOnePairStripped", "[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
        ReadCase{"UnmatchedQuotesKept", "[S]\nK=\"2:3'\n", "S", "K", "\"2:3'"},
        ReadCase{"InnerQuotesKept", "[S]\nK=a \"b\" c\n", "S", "K", "a \"b\" c"},
        ReadCase{"LoneQuoteKept", "[S]\nK=\"\n", "S", "K", "\""},
        ReadCase{"CommentedKeySkipped", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
        ReadCase{"DuplicateKeyFirstWins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        ReadCase{"DuplicateSectionFirstWins", "[S]\nA=1\n[s]\nK=2\n", "S", "K", "<def>"},
        ReadCase{"KeyBeforeAnySection", "K=1\n[S]\n", "S", "K", "<def>"},
        ReadCase{"NextSectionEndsIt", "[S]\nA=1\n[T]\nK=2\n", "S", "K", "<def>"},
        ReadCase{"BareCarriageReturns", "[S]\rA=1\rK=2\r", "S", "K", "2"},
        ReadCase{"NoFinalNewline", "[S]\nK=last", "S", "K", "last"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[S]\nK=\xC3\xA9\n", "S", "K",
                 QString::fromUtf8("\xC3\xA9")},
        ReadCase{"AnsiCodePage", "[S]\nK=caf\xE9 \x80\n", "S", "K",
                 QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
        ReadCase{"Utf16LE",
                 QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0"
                            "1\0:\0"
                            "2\0",
                            20),
                 "S", "K", "1:2"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.label); });

TEST(IniFileTest, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    const kv::IniFile ini(dir.path() + "/none.ini");
    EXPECT_EQ(ini.ReadString("ASPECT", "AR1", "d"), "d");
    EXPECT_FALSE(ini.SectionExists("ASPECT"));
}

TEST(IniFileTest, SectionListsItsKeysInOrder) {
    QTemporaryDir dir;
    const kv::IniFile ini(writeFile(
        dir,
        "[Other]\nX=1\n[aspect]\n; only a note\nAR2=2:3\nAR5=\n\nAR9=1:9\n[Empty]\n; nothing\n"));
    EXPECT_EQ(ini.ReadSection("ASPECT"), (QStringList{"AR2", "AR5", "AR9"}));
    EXPECT_TRUE(ini.SectionExists("Aspect"));
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
}

} // namespace
