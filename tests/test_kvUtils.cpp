#include "TestSupport.h"
#include "kvUtils.h"

#include "NativeFiles.h"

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
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>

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

struct NameCase {
    const char* bytes; // the name as the file system holds it
    const char16_t* shown;
    bool valid; // the bytes are UTF-8
};

class NameBytesTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameBytesTable, KeepsEveryByteAndShowsReplacementsForTheUndecodable) {
    const NameCase c = GetParam();
    const QByteArray bytes(c.bytes);
    const QString name = FileNameFromNative(bytes);
    EXPECT_EQ(NativeFileName(name), bytes);
    EXPECT_EQ(ShownFileName(name), QString::fromUtf16(c.shown));
    if (c.valid)
        EXPECT_EQ(name, QString::fromUtf8(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameBytesTable,
    ::testing::Values(NameCase{"plain.jpg", u"plain.jpg", true},
                      NameCase{"Caf\xc3\xa9.jpg", u"Caf\u00e9.jpg", true},
                      NameCase{"\xf0\x9f\x98\x80.png", u"\U0001F600.png", true},
                      // Code page 1252, as names come from old Windows media.
                      NameCase{"Caf\xe9.jpg", u"Caf\uFFFD.jpg", false},
                      NameCase{"\xff\xfe", u"\uFFFD\uFFFD", false},
                      // An overlong slash, an encoded surrogate, a character past U+10FFFF and
                      // a sequence cut short are no characters: each byte is kept alone.
                      NameCase{"a\xc0\xaf", u"a\uFFFD\uFFFD", false},
                      NameCase{"\xed\xb2\x80", u"\uFFFD\uFFFD\uFFFD", false},
                      NameCase{"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
                      NameCase{"\xe2\x82.txt", u"\uFFFD\uFFFD.txt", false},
                      // A kept byte right after a character of four bytes.
                      NameCase{"\xf0\x90\x82\x80\x80", u"\U00010080\uFFFD", false}));

TEST(NameBytes, AnyBytesComeBackUnchanged) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> length(1, 12), byte(1, 255);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n)
            bytes += char(byte(random));
        const QString name = FileNameFromNative(bytes);
        ASSERT_EQ(NativeFileName(name), bytes) << bytes.toHex().constData();
        ASSERT_EQ(FileNameFromNative(NativeFileName(name)), name);
    }
}

TEST(FileCount, CountsNamesInNoValidEncoding) {
    QTemporaryDir tmp;
    const QByteArray folder = QFile::encodeName(tmp.path());
    for (const QByteArray& name :
         {QByteArray("a.jpg"), QByteArray("Caf\xe9.jpg"), QByteArray("\xff\xfe.png")}) {
        const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    }
    EXPECT_EQ(FileCount(QDir::toNativeSeparators(tmp.path()) + QDir::separator() + "*.*"), 3);
    EXPECT_EQ(FileCount(QDir::toNativeSeparators(tmp.path()) + QDir::separator() + "*.jpg"), 2);
    // Each listed name leads back to its file, and a copy takes its bytes.
    QStringList names;
    EXPECT_EQ(ListFolderFiles(tmp.path(), [&](const QString& name) { names << name; }),
              TFolderRead::Listed);
    ASSERT_EQ(names.size(), 3);
    for (const QString& name : names) {
        const QString path = tmp.path() + "/" + name;
        EXPECT_TRUE(FileStatus(path).Regular);
        EXPECT_EQ(CopyNewFileTo(path, path + ".copy"), TCopyResult::Copied);
        const int fd = ::open(NativeFileName(path + ".copy").constData(), O_RDONLY);
        char copied[32] = {};
        EXPECT_EQ(::read(fd, copied, sizeof copied), NativeFileName(name).size());
        ::close(fd);
        EXPECT_EQ(QByteArray(copied), NativeFileName(name));
        EXPECT_EQ(RemoveFile(path + ".copy"), TRemoveResult::Removed);
        EXPECT_EQ(RemoveFile(path), TRemoveResult::Removed);
    }
    EXPECT_EQ(everyEntry(tmp.path()), QStringList());
}

TEST(ListFolderFiles, TellsAMissingFolderFromOneThatCannotBeRead) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("file"), "x");
    int calls = 0;
    const auto count = [&](const QString&) { ++calls; };
    EXPECT_EQ(ListFolderFiles(tmp.filePath("gone"), count), TFolderRead::Missing);
    EXPECT_EQ(ListFolderFiles(tmp.filePath("file"), count), TFolderRead::Missing);
    ASSERT_TRUE(QDir(tmp.path()).mkdir("closed"));
    writeFile(tmp.filePath("closed/inside"), "x");
    ASSERT_TRUE(QFile::setPermissions(tmp.filePath("closed"),
                                      QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const bool held = holdsForAnOrdinaryUser(tmp.path(), [&] {
        return ListFolderFiles(tmp.filePath("closed"), count) == TFolderRead::Unreadable &&
               ListFolderFiles(tmp.path(), count) == TFolderRead::Listed;
    });
    EXPECT_TRUE(held);
}

TEST(FileVersion, ChangesWithEveryChangeOfTheFile) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("table.db");
    writeFile(path, "row one");
    const TFileVersion first = FileVersion(path);
    EXPECT_TRUE(first.Exists);
    EXPECT_EQ(first.Size, 7);
    // Reading leaves it as it was.
    EXPECT_EQ(readFile(path), QByteArray("row one"));
    EXPECT_EQ(FileVersion(path), first);

    // Where the file system's clock is coarse, a write within the same tick as the last one
    // keeps the time; another user's write comes later than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // The same number of bytes, written in place as a record is.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(4));
        ASSERT_EQ(f.write("two"), 3);
    }
    const TFileVersion written = FileVersion(path);
    EXPECT_EQ(written.Size, first.Size);
    EXPECT_EQ(written.Inode, first.Inode);
    EXPECT_NE(written, first);

    // Put in place under the same name by a rename, the same bytes as before.
    writeFile(tmp.filePath("new.db"), "row two");
    ASSERT_EQ(::rename(QFile::encodeName(tmp.filePath("new.db")).constData(),
                       QFile::encodeName(path).constData()),
              0);
    const TFileVersion replaced = FileVersion(path);
    EXPECT_NE(replaced.Inode, written.Inode);
    EXPECT_NE(replaced, written);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(FileVersion(path).Exists);
    EXPECT_EQ(FileVersion(path), TFileVersion());
}

namespace {

// The temporary files of copies in the folder, read without Qt.
QStringList copyTemporaries(const QString& folder) {
    QStringList found;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (IsCopyTemporaryName(QString::fromLatin1(entry->d_name)))
                found << QString::fromLatin1(entry->d_name);
        ::closedir(dir);
    }
    return found;
}

} // namespace

TEST(RemoveAbandonedCopies, OnlyWhatNoOneIsStillCopying) {
    // A second process copies a large file over and over; it is stopped while its temporary
    // file is there, then killed, as a sweep killed part way through a copy.
    QTemporaryDir tmp;
    const QString src = tmp.filePath("big.bin");
    writeFile(src, QByteArray(48 << 20, 'b'));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("out"));
    const QString out = tmp.filePath("out");
    writeFile(out + "/.kvcopy-notOurs", "no temporary of a copy");
    writeFile(out + "/picture.jpg", "a picture");
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            CopyFileTo(src, out + "/copy.bin");
    }
    ASSERT_GT(child, 0);
    bool caught = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!caught && std::chrono::steady_clock::now() < end) {
        if (copyTemporaries(out).isEmpty())
            continue;
        ::kill(child, SIGSTOP);
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        caught = !copyTemporaries(out).isEmpty();
        if (!caught)
            ::kill(child, SIGCONT);
    }
    ASSERT_TRUE(caught) << "the copy was never seen under way";
    const QStringList underWay = copyTemporaries(out);
    // Stopped, the copier still holds its file: it stays.
    EXPECT_EQ(RemoveAbandonedCopies(out), 0);
    EXPECT_EQ(copyTemporaries(out), underWay);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Killed, it holds nothing: its file goes, and nothing else does.
    EXPECT_EQ(RemoveAbandonedCopies(out), 1);
    EXPECT_TRUE(copyTemporaries(out).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(out + "/.kvcopy-notOurs"));
    EXPECT_EQ(readFile(out + "/picture.jpg"), QByteArray("a picture"));
}

TEST(RemoveAbandonedCopies, NeverBreaksACopyUnderWay) {
    // One sweep clears leftovers over and over while another copies into the same folder:
    // every copy is made whole, whenever the clearing comes.
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.bin");
    writeFile(src, QByteArray(64 * 1024, 's'));
    std::atomic<bool> copying{true};
    std::thread clearing([&] {
        while (copying)
            RemoveAbandonedCopies(tmp.path());
    });
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        QString error;
        if (CopyNewFileTo(src, tmp.filePath(QStringLiteral("copy%1").arg(i)), &error) !=
            TCopyResult::Copied)
            ++failed;
    }
    copying = false;
    clearing.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(copyTemporaries(tmp.path()).isEmpty());
    EXPECT_EQ(readFile(tmp.filePath("copy1999")), QByteArray(64 * 1024, 's'));
}

namespace {

// Records the disk steps of the copies, flushes and removals for the time of a test.
struct RecordedSteps {
    QStringList steps;
    RecordedSteps() {
        SetDiskStepHook([this](TDiskStep step, const QString& path) {
            static const char* const names[] = {"copied", "file flushed", "folder flushed",
                                                "removed"};
            steps << QString::fromLatin1(names[int(step)]) + QLatin1Char(' ') +
                         QFileInfo(path).fileName();
        });
    }
    ~RecordedSteps() { SetDiskStepHook(nullptr); }
};

} // namespace

TEST(FlushFolder, FlushesEachFileThenTheFolder) {
    QTemporaryDir tmp;
    const QString folder = QDir::toNativeSeparators(tmp.filePath("backup"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A few copies are flushed one by one, many by one flush of the file system: both flush
    // every file named before the folder.
    for (int count : {1, 3, 40}) {
        SCOPED_TRACE(count);
        QStringList names;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("copy %1 of %2.jpg").arg(i).arg(count);
            writeFile(folder + "/" + names.last(), "bytes");
            expected << "file flushed " + names.last();
        }
        expected << "folder flushed backup";
        RecordedSteps recorded;
        QString error;
        EXPECT_TRUE(FlushFolder(folder, names, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(recorded.steps, expected);
    }
    // Turned off for a benchmark, it does nothing and says it did.
    RecordedSteps recorded;
    SetDiskFlushes(false);
    EXPECT_TRUE(FlushFolder(tmp.filePath("missing"), {"a.jpg"}));
    SetDiskFlushes(true);
    EXPECT_TRUE(recorded.steps.isEmpty());
}

TEST(FlushFolder, SaysWhatCannotBeFlushed) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("plain"), "a file where the folder should be");
    writeFile(tmp.filePath("copy.jpg"), "bytes");
    struct Case {
        const char* folder;
        QStringList names;
    };
    QStringList many;
    for (int i = 0; i < 10; ++i)
        many << "copy.jpg";
    for (const Case& c :
         {Case{"missing", {}}, Case{"plain", {}}, Case{".", {"gone.jpg"}},
          Case{".", {"copy.jpg", "gone.jpg"}}, Case{".", many + QStringList{"gone.jpg"}}}) {
        SCOPED_TRACE(c.folder + std::string(" ") + c.names.join(' ').toStdString());
        RecordedSteps recorded;
        QString error;
        EXPECT_FALSE(FlushFolder(tmp.filePath(c.folder), c.names, &error));
        EXPECT_FALSE(error.isEmpty());
        // A flush that failed vouches for nothing.
        EXPECT_TRUE(recorded.steps.filter("folder flushed").isEmpty());
    }
}

TEST(RemoveFile, TellsRemovedFromMissingFromFailed) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("orphan.jpg"), "bytes");
    writeFile(tmp.filePath("target.jpg"), "kept");
    ASSERT_TRUE(QFile::link(tmp.filePath("target.jpg"), tmp.filePath("link.jpg")));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.jpg"));
    struct Case {
        const char* name;
        TRemoveResult result;
    };
    RecordedSteps recorded;
    for (const Case c :
         {Case{"orphan.jpg", TRemoveResult::Removed}, Case{"orphan.jpg", TRemoveResult::Missing},
          Case{"link.jpg", TRemoveResult::Removed},
          // Not even root removes a folder as a file.
          Case{"folder.jpg", TRemoveResult::Failed}}) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(RemoveFile(tmp.filePath(c.name), &error), c.result);
        EXPECT_EQ(error.isEmpty(), c.result != TRemoveResult::Failed);
    }
    EXPECT_EQ(recorded.steps, (QStringList{"removed orphan.jpg", "removed link.jpg"}));
    EXPECT_EQ(readFile(tmp.filePath("target.jpg")), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("folder.jpg")).isDir());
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
