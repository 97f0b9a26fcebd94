#include "kvUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString dec() { return QLocale::system().decimalPoint(); }

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

struct SizeCase {
    qint64 size;
    const char* text; // "." stands for the user's decimal separator
};

class SizeTextTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTable, FormatsAsThePatternSays) {
    const SizeCase c = GetParam();
    QString expected = QString::fromLatin1(c.text);
    expected.replace(QLatin1Char('.'), dec());
    EXPECT_EQ(SizeText(c.size), expected) << c.size;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeTextTable,
    ::testing::Values(SizeCase{0, " bytes"}, SizeCase{1, "1 bytes"}, SizeCase{1024, "1024 bytes"},
                      SizeCase{1025, "1 KB"}, SizeCase{1152, "1.13 KB"}, SizeCase{1536, "1.5 KB"},
                      SizeCase{1048576, "1024 KB"}, SizeCase{1048577, "1 MB"},
                      SizeCase{2000000, "1.91 MB"}, SizeCase{1073741824, "1024 MB"},
                      SizeCase{1073741825, "1 GB"}, SizeCase{1610612736, "1.5 GB"},
                      SizeCase{-5, "-5 bytes"},
                      // half up at the second decimal: 1029.12 bytes/1024 = 1.005 KB
                      SizeCase{1029 + 1, "1.01 KB"},
                      SizeCase{Q_INT64_C(5) * 1024 * 1073741824, "5120 GB"}));

struct AbbrevCase {
    const char* s;
    const char* alnum;
    const char* dropped;
    const char* abbrev4;
};

class AbbreviationTable : public ::testing::TestWithParam<AbbrevCase> {};

TEST_P(AbbreviationTable, EachStepAsTheTableSays) {
    const AbbrevCase c = GetParam();
    const QString s = QString::fromUtf8(c.s);
    EXPECT_EQ(AlphaNumUpper(s), QString::fromLatin1(c.alnum));
    EXPECT_EQ(DropVowels(AlphaNumUpper(s)), QString::fromLatin1(c.dropped));
    EXPECT_EQ(Abbreviate(s, 4), QString::fromLatin1(c.abbrev4));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AbbreviationTable,
    ::testing::Values(AbbrevCase{"Oak", "OAK", "OK", "OK00"},
                      AbbrevCase{"Kitchen Cabinets", "KITCHENCABINETS", "KTCHNCBNTS", "KTCH"},
                      AbbrevCase{"Aardvark", "AARDVARK", "ARDVRK", "ARDV"},
                      AbbrevCase{"Yew 2", "YEW2", "YW2", "YW20"}, AbbrevCase{"eel", "EEL", "EL", "EL00"},
                      AbbrevCase{"Caf\xc3\xa9 #7", "CAF7", "CF7", "CF70"},
                      AbbrevCase{"", "", "", "0000"}, AbbrevCase{"#-!", "", "", "0000"}));

TEST(Abbreviate, LengthAndMixedCase) {
    EXPECT_EQ(DropVowels(QStringLiteral("Aardvark")), QStringLiteral("Ardvrk"));
    EXPECT_EQ(DropVowels(QStringLiteral("yUmmY")), QStringLiteral("ymmY"));
    EXPECT_EQ(Abbreviate(QStringLiteral("Oak"), 2), QStringLiteral("OK"));
    EXPECT_EQ(Abbreviate(QStringLiteral("Oak"), 0), QString());
    EXPECT_EQ(Abbreviate(QStringLiteral("Oak"), -3), QString());
    EXPECT_EQ(Abbreviate(QStringLiteral("Oak"), 6), QStringLiteral("OK0000"));
}

struct BaseCase {
    const char* path;
    const char* base;
};

class BaseFileNameTable : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseFileNameTable, CutsFolderAndLastExtension) {
    const BaseCase c = GetParam();
    EXPECT_EQ(BaseFileName(QString::fromLatin1(c.path)), QString::fromLatin1(c.base));
}

INSTANTIATE_TEST_SUITE_P(Examples, BaseFileNameTable,
                         ::testing::Values(BaseCase{"C:\\Data\\Oak.Top.jpg", "Oak.Top"},
                                           BaseCase{"DEFAULT.BMP", "DEFAULT"},
                                           BaseCase{"README", "README"}, BaseCase{".hidden", ""},
                                           BaseCase{"C:name.png", "name"},
                                           BaseCase{"/home/u/pics/a.b.c", "a.b"},
                                           BaseCase{"C:\\Dir.x\\plain", "plain"}));

TEST(FileCount, CountsOrdinaryFilesOnly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    writeFile(tmp.filePath("a.jpg"), "x");
    writeFile(tmp.filePath("noext"), "x");
    writeFile(tmp.filePath(".hidden.jpg"), "x");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    writeFile(tmp.filePath("sub/inner.jpg"), "x");
    const QString folder = QDir::toNativeSeparators(tmp.path());
    EXPECT_EQ(FileCount(folder + QDir::separator() + "*.*"), 2);
    EXPECT_EQ(FileCount(folder + QDir::separator() + "*.JPG"), 1);
    EXPECT_EQ(FileCount(folder + QDir::separator() + "missing" + QDir::separator() + "*.*"), 0);
}

TEST(CopyFileTo, ReplacesAnExistingTarget) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin"), dst = tmp.filePath("dst.bin");
    writeFile(src, "new contents");
    writeFile(dst, "old");
    EXPECT_TRUE(CopyFileTo(src, dst));
    EXPECT_EQ(readFile(dst), QByteArray("new contents"));
    EXPECT_EQ(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());
}

TEST(CopyFileTo, MissingSourceCreatesNothing) {
    QTemporaryDir tmp;
    const QString dst = tmp.filePath("dst.bin");
    EXPECT_FALSE(CopyFileTo(tmp.filePath("nope.bin"), dst));
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

TEST(CopyFileTo, FailedCopyLeavesTheOldTargetWhole) {
    if (getuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin");
    writeFile(src, "new contents");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("ro"));
    const QString dst = tmp.filePath("ro/dst.bin");
    writeFile(dst, "old");
    QFile::setPermissions(tmp.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(CopyFileTo(src, dst));
    QFile::setPermissions(tmp.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(dst), QByteArray("old"));
}

TEST(CopyFileTo, SourceThatIsAFolderIsRefused) {
    QTemporaryDir tmp;
    EXPECT_FALSE(CopyFileTo(tmp.path(), tmp.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x")));
}

TEST(GetDesktopFolder, ExistingFolderOrEmpty) {
    const QString desktop = GetDesktopFolder();
    if (!desktop.isEmpty()) {
        EXPECT_TRUE(QFileInfo(desktop).isDir());
        EXPECT_FALSE(desktop.endsWith(QDir::separator()));
    }
    // Point the desktop at a folder that does not exist: no text.
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", tmp.path().toLocal8Bit());
    writeFile(tmp.filePath("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + tmp.filePath("gone").toLocal8Bit() + "\"\n");
    EXPECT_EQ(GetDesktopFolder(), QString());
    ASSERT_TRUE(QDir(tmp.path()).mkdir("gone"));
    EXPECT_EQ(GetDesktopFolder(), QDir::toNativeSeparators(tmp.filePath("gone")));
}
