#include "TestSupport.h"
#include "kvUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString dec() {
    return QLocale::system().decimalPoint();
}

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
                      AbbrevCase{"Yew 2", "YEW2", "YW2", "YW20"},
                      AbbrevCase{"eel", "EEL", "EL", "EL00"},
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
    EXPECT_EQ(
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
        0);
}

TEST(CopyFileTo, SourceThatIsAFolderIsRefused) {
    QTemporaryDir tmp;
    EXPECT_FALSE(CopyFileTo(tmp.path(), tmp.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x")));
}

namespace {

// Everything in a folder but "." and "..", hidden entries (a left-over temporary file) included.
QStringList everyEntry(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

using kvtest::holdsForAnOrdinaryUser;

TEST(CopyFileTo, FailedCopyLeavesTheOldTargetWhole) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin");
    writeFile(src, "new contents");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("ro"));
    const QString dst = tmp.filePath("ro/dst.bin");
    writeFile(dst, "old");
    QFile::setPermissions(tmp.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool held = holdsForAnOrdinaryUser(
        tmp.path(), [&] { return !CopyFileTo(src, dst) && readFile(dst) == "old"; });
    QFile::setPermissions(tmp.filePath("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(held);
    EXPECT_EQ(readFile(dst), QByteArray("old"));
}

TEST(CopyFileTo, KeepsTheTimeStampOfAReadOnlySource) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.jpg"), dst = tmp.filePath("dst.jpg");
    writeFile(src, "picture");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const bool held = holdsForAnOrdinaryUser(tmp.path(), [&] {
        return CopyFileTo(src, dst) && QFileInfo(dst).lastModified() == stamp &&
               !QFileInfo(dst).isWritable() && readFile(dst) == "picture";
    });
    EXPECT_TRUE(held);
    // The same for a copy that refuses to replace.
    const QString other = tmp.filePath("other.jpg");
    EXPECT_EQ(CopyNewFileTo(src, other), TCopyResult::Copied);
    EXPECT_EQ(QFileInfo(other).lastModified(), stamp);
    EXPECT_EQ(QFileInfo(other).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST(CopyNewFileTo, CopiesToAFreeName) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin"), dst = tmp.filePath("dst.bin");
    writeFile(src, "contents");
    QString error;
    EXPECT_EQ(CopyNewFileTo(src, dst, &error), TCopyResult::Copied);
    EXPECT_EQ(readFile(dst), QByteArray("contents"));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(everyEntry(tmp.path()), (QStringList{"dst.bin", "src.bin"}));
}

TEST(CopyNewFileTo, NeverReplacesWhatIsThere) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin");
    writeFile(src, "new");
    writeFile(tmp.filePath("file.bin"), "old");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.bin"));
    ASSERT_TRUE(QFile::link(tmp.filePath("gone"), tmp.filePath("dangling.bin")));
    for (const char* name : {"file.bin", "folder.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CopyNewFileTo(src, tmp.filePath(name)), TCopyResult::TargetExists);
    }
    EXPECT_EQ(readFile(tmp.filePath("file.bin")), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("folder.bin")).isDir());
    EXPECT_TRUE(QFileInfo(tmp.filePath("dangling.bin")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("gone")));
    EXPECT_EQ(everyEntry(tmp.path()),
              (QStringList{"dangling.bin", "file.bin", "folder.bin", "src.bin"}));
}

TEST(CopyNewFileTo, RefusesWhatCannotBeCopied) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src.bin"), "x");
    writeFile(tmp.filePath("plain"), "a file where a folder should be");
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.filePath("pipe")).constData(), 0600), 0);
    struct Case {
        const char* src;
        const char* dst;
    };
    for (const Case c :
         {Case{"missing.bin", "a.bin"}, Case{"src.bin", "plain/a.bin"},
          Case{"src.bin", "nowhere/a.bin"}, Case{"pipe", "b.bin"}, Case{".", "c.bin"}}) {
        SCOPED_TRACE(c.src + std::string(" -> ") + c.dst);
        QString error;
        EXPECT_EQ(CopyNewFileTo(tmp.filePath(c.src), tmp.filePath(c.dst), &error),
                  TCopyResult::Failed);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(everyEntry(tmp.path()), (QStringList{"pipe", "plain", "src.bin"}));
}

TEST(CopyNewFileTo, CopyThatFailsPartWayLeavesNothing) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("big.bin");
    writeFile(src, QByteArray(64 * 1024, 'b'));
    // A child whose files may not grow past 8 KiB: the copy's writes fail as on a full disk.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(2);
        _exit(CopyNewFileTo(src, tmp.filePath("copy.bin")) == TCopyResult::Failed &&
                      !CopyFileTo(src, tmp.filePath("copy2.bin"))
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(everyEntry(tmp.path()), QStringList{"big.bin"});
}

TEST(CopyNewFileTo, OfManyCopiesToOneNameExactlyOneLands) {
    // Copies race for the same name, as two sweeps backing up namesakes at once do: one wins,
    // every other is told the name is taken, and the winner's bytes are whole.
    QTemporaryDir tmp;
    const int copiers = 8;
    for (int i = 0; i < copiers; ++i)
        writeFile(tmp.filePath(QStringLiteral("src%1").arg(i)), QByteArray(200000, char('a' + i)));
    for (int round = 0; round < 20; ++round) {
        const QString dst = tmp.filePath(QStringLiteral("dst%1").arg(round));
        std::atomic<int> copied{0}, refused{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < copiers; ++i)
            threads.emplace_back([&, i] {
                const TCopyResult r =
                    CopyNewFileTo(tmp.filePath(QStringLiteral("src%1").arg(i)), dst);
                if (r == TCopyResult::Copied)
                    ++copied;
                else if (r == TCopyResult::TargetExists)
                    ++refused;
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(copied.load(), 1);
        EXPECT_EQ(refused.load(), copiers - 1);
        const QByteArray bytes = readFile(dst);
        ASSERT_EQ(bytes.size(), 200000);
        EXPECT_EQ(bytes.count(bytes.at(0)), 200000);
    }
    EXPECT_EQ(everyEntry(tmp.path()).filter(".kvcopy").size(), 0);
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
    writeFile(tmp.filePath("user-dirs.dirs"),
              "XDG_DESKTOP_DIR=\"" + tmp.filePath("gone").toLocal8Bit() + "\"\n");
    EXPECT_EQ(GetDesktopFolder(), QString());
    ASSERT_TRUE(QDir(tmp.path()).mkdir("gone"));
    EXPECT_EQ(GetDesktopFolder(), QDir::toNativeSeparators(tmp.filePath("gone")));
}
