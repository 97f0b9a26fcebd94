// The scans and their armed actions on folders laid out as a shared data folder may be: a
// picture folder that is, under another name or through a second mount, the project folder or
// another folder of the run; names that lead to one file; a pipe put where a picture was; the
// temporary files of a killed sweep; names in no valid encoding; a folder the run cannot read;
// a backup name at the length limit. Every fixture is made here, links and mounts included.
#include "BackupFile.h"
#include "DemoData.h"
#include "FileNameIndex.h"
#include "FolderFixture.h"
#include "NativeFiles.h"
#include "Paths.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString N(const QString& path) {
    return QDir::toNativeSeparators(path);
}

using kvtest::Link;
using kvtest::ReadFile;
using kvtest::WriteFile;

// A file named by raw bytes, which need be no valid UTF-8.
bool WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray ReadRaw(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(n));
    ::close(fd);
    return bytes;
}

// Every entry below a folder with its bytes (a link as the text it holds), links not followed:
// what a sweep that must move nothing leaves as it found it.
QMap<QString, QByteArray> Tree(const QString& folder) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        tree.insert(path.mid(folder.size()), info.isSymLink() ? info.symLinkTarget().toUtf8()
                                             : info.isDir()   ? QByteArray("<folder>")
                                                              : ReadFile(path));
    }
    return tree;
}

// A window whose run does the scans and the totals, and none of the listings; a test may step
// in once SCAN1 is done, while the run's listings of the folders stand.
class ScansOnlyWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    std::function<void()> afterScanOrphans;
    void ScanOrphans() override {
        TMainFrm::ScanOrphans();
        if (afterScanOrphans)
            afterScanOrphans();
    }
    void ListCatalog() override {}
    void ListLogos() override {}
    void ListMaterials() override {}
    void ListPlanRoom() override {}
};

// File-system checks of the calling thread made as an ordinary user: root's right to read any
// folder is dropped (and given back at the end), so a folder without read permission is one
// the run cannot read, as it is for the users of a shared data folder.
class AsOrdinaryUser {
public:
    static constexpr uid_t Nobody = 65534;
    AsOrdinaryUser() {
        if (::getuid() == 0) {
            ::setfsgid(Nobody);
            ::setfsuid(Nobody);
        }
    }
    ~AsOrdinaryUser() {
        if (::getuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    // Hands the folder and all below it to that user (nothing to do for one who is not root).
    static bool Own(const QString& folder) {
        if (::getuid() != 0)
            return true;
        bool handed = ::lchown(QFile::encodeName(folder).constData(), Nobody, Nobody) == 0;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            handed =
                ::lchown(QFile::encodeName(it.next()).constData(), Nobody, Nobody) == 0 && handed;
        return handed;
    }
};

// Ends the test program with a message when a step has not come back in time, so that a run
// that hangs fails instead of holding the test suite.
class Watchdog {
public:
    explicit Watchdog(int seconds, std::function<void()> release = {})
        : FThread([this, seconds, release] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
              while (!FDone && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (FDone)
                  return;
              FFired = true;
              // Let the step go on, so the test can say what held it.
              if (release)
                  release();
              for (int i = 0; i < 500 && !FDone; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!FDone) {
                  std::fprintf(stderr, "a step of the test hung; ending the test program\n");
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        FDone = true;
        FThread.join();
    }
    bool Fired() const { return FFired; }

private:
    std::atomic<bool> FDone{false};
    std::atomic<bool> FFired{false};
    std::thread FThread;
};

} // namespace

class TestSweeperFolders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aliasOfARunFolderIsListedButNotActedOn_data();
    void aliasOfARunFolderIsListedButNotActedOn();
    void sharedFolderMountedInsideTheProjectIsNotActedOn();
    void pictureInUseThroughAnotherName_data();
    void pictureInUseThroughAnotherName();
    void pipeSwappedInAfterTheListingHoldsNothingUp();
    void leftoversOfAKilledRunAreNeitherListedNorKept();
    void namesInNoValidEncodingAreListedAndActedOnByTheirBytes();
    void folderTheRunCannotReadIsSaidAndNotCopiedThrough();
    void backupNameFitsTheLengthLimit_data();
    void backupNameFitsTheLengthLimit();
    void orphanWithALongNameTakenInTheBackupIsPurged();

private:
    std::unique_ptr<TMainFrm> Window() {
        return kvtest::ProjectWindow(FTemp->path(), {FProject, FShared, FBackup});
    }
    std::unique_ptr<ScansOnlyWindow> RunWindow() {
        auto window = std::make_unique<ScansOnlyWindow>(TStartInfo{FTemp->path(), {}});
        window->ProjectPath = FProject;
        window->SharedPath = FShared;
        window->DeletedGraphicsPath = FBackup;
        return window;
    }
    QString Graphics(const QString& sub = QString()) const {
        return N(FProject + QStringLiteral("/Graphics") + (sub.isEmpty() ? sub : "/" + sub));
    }
    QStringList Lines(const ReportPage* page) const {
        return kvtest::MarkedParagraphs(page->document());
    }
    // The four picture tables of the scans, each row naming the picture given.
    void WriteTables(const QStringList& products, const QStringList& logos = {},
                     const QStringList& materials = {}, const QStringList& drawings = {});

    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    QString FProject;
    QString FShared;
    QString FBackup;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperFolders::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperFolders::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    kvtest::ProjectFolders folders;
    QVERIFY(kvtest::MakeProjectFolders(*FTemp, folders));
    FData = N(FTemp->filePath("data"));
    FProject = folders.project;
    FShared = folders.shared;
    FBackup = folders.backup;
    kvtest::BeginWindowTest(FBoxes);
}

void TestSweeperFolders::cleanup() {
    kvtest::EndWindowTest();
}

void TestSweeperFolders::WriteTables(const QStringList& products, const QStringList& logos,
                                     const QStringList& materials, const QStringList& drawings) {
    QList<QVariantList> rows;
    for (int i = 0; i < products.size(); ++i)
        rows.append({i + 1, 10, QStringLiteral("Product %1").arg(i + 1), products[i]});
    kv::demo::WriteParadoxTable(
        FProject + "/Product.db",
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 60}, {"SectionName", 'A', 60}},
        rows);
    rows.clear();
    for (int i = 0; i < logos.size(); ++i)
        rows.append({1, QStringLiteral("Client %1").arg(i + 1), logos[i]});
    kv::demo::WriteParadoxTable(
        FProject + "/Client.db",
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 60}}, rows);
    rows.clear();
    for (int i = 0; i < materials.size(); ++i)
        rows.append({10, QStringLiteral("Material %1").arg(i + 1), materials[i], QString()});
    kv::demo::WriteParadoxTable(
        FProject + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 60}, {"MatImage2", 'A', 60}},
        rows);
    rows.clear();
    for (int i = 0; i < drawings.size(); ++i)
        rows.append({1, QStringLiteral("Drawing %1").arg(i + 1), drawings[i].section('.', 0, 0),
                     drawings[i].section('.', 1)});
    kv::demo::WriteParadoxTable(
        FProject + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 10}},
        rows);
}

void TestSweeperFolders::aliasOfARunFolderIsListedButNotActedOn_data() {
    QTest::addColumn<QString>("link");    // below the project folder; empty: no alias
    QTest::addColumn<QString>("target");  // what the link holds
    QTest::addColumn<QString>("real");    // the folder the files are in, below the data folder
    QTest::addColumn<QString>("heading"); // the section of the alias
    QTest::addColumn<QString>("sameAs");  // below the data folder: the folder the line names
    // Control: the project's own folders, where the armed actions act.
    QTest::newRow("own folders") << ""
                                 << ""
                                 << "Projects/P1/Graphics/Logos"
                                 << "b) Logos @ \\Graphics\\Logos"
                                 << "";
    QTest::newRow("Graphics is the project folder") << "Graphics"
                                                    << "."
                                                    << "Projects/P1"
                                                    << "a) Catalog @ \\Graphics"
                                                    << "Projects/P1";
    QTest::newRow("Logos is the project folder") << "Graphics/Logos"
                                                 << ".."
                                                 << "Projects/P1"
                                                 << "b) Logos @ \\Graphics\\Logos"
                                                 << "Projects/P1";
    QTest::newRow("Materials is the Logos folder") << "Graphics/Materials"
                                                   << "Logos"
                                                   << "Projects/P1/Graphics/Logos"
                                                   << "c) Materials @ \\Graphics\\Materials"
                                                   << "Projects/P1/Graphics/Logos";
}

void TestSweeperFolders::aliasOfARunFolderIsListedButNotActedOn() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, real);
    QFETCH(QString, heading);
    QFETCH(QString, sameAs);
    // The tables name two logos, one of which lies in the project's own Logos folder;
    // "stray.png" is named by no row, and "dup.png" is also in every folder of Shared.
    QVERIFY(QDir().mkpath(Graphics("Logos")));
    WriteTables({}, {"logo.png", "dup.png"});
    QVERIFY(WriteFile(Graphics("Logos/logo.png"), "logo"));
    const QString folder = N(FData + "/" + real);
    QVERIFY(WriteFile(folder + "/stray.png", "stray"));
    QVERIFY(WriteFile(folder + "/dup.png", "dup"));
    for (const QString& shared : {FShared, FShared + "/Logos", FShared + "/Materials"})
        QVERIFY(WriteFile(shared + "/dup.png", "DUP"));
    if (!link.isEmpty()) {
        if (QFileInfo(FProject + "/" + link).isDir())
            QVERIFY(QDir(FProject + "/" + link).removeRecursively());
        QVERIFY(Link(target, FProject + "/" + link));
    }
    const QMap<QString, QByteArray> before = Tree(FData);

    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->cbDeleteDups->setChecked(true);
    window->ScanOrphans();
    window->ScanDuplicates();
    const QStringList lines = Lines(window->MemoSum);

    // Listed as usual either way.
    const int scan1 = lines.indexOf("{k}" + heading);
    const int scan3 = lines.lastIndexOf("{k}" + heading);
    QVERIFY(scan1 >= 0 && scan3 > scan1);
    const QStringList orphans = lines.mid(scan1, lines.indexOf("", scan1) - scan1);
    const QStringList dups = lines.mid(scan3, lines.indexOf("", scan3) - scan3);
    QVERIFY2(orphans.contains("{K}\t\tNOT Used: stray.png"), qPrintable(orphans.join('\n')));
    QVERIFY2(dups.contains("{b}\t\tDuplicate: dup.png"), qPrintable(dups.join('\n')));
    if (sameAs.isEmpty()) {
        // The control: the purge and the deletion act.
        QVERIFY(orphans.contains("{k}\t\t>PURGED to: " + N(FBackup + "/stray.png")));
        QVERIFY(!QFileInfo::exists(folder + "/stray.png"));
        QVERIFY(!QFileInfo::exists(folder + "/dup.png"));
        QCOMPARE(ReadFile(Graphics("Logos/logo.png")), QByteArray("logo"));
        return;
    }
    // Nothing anywhere was moved, deleted or made, and each scan says why on the folder's lines.
    const QString because = "the folder is the same as: " + N(FData + "/" + sameAs);
    QVERIFY2(orphans.contains("{k}\t>>NOT PURGED, " + because), qPrintable(orphans.join('\n')));
    QVERIFY2(dups.contains("{k}\t>>NOT DELETED, " + because), qPrintable(dups.join('\n')));
    QVERIFY(!orphans.join('\n').contains(">PURGED"));
    QVERIFY(!dups.join('\n').contains(">DELETED"));
    QCOMPARE(Tree(FData), before);
    QCOMPARE(kvtest::SortedEntries(FBackup), QStringList());
    QVERIFY(window->OrphanCount > 0);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperFolders::sharedFolderMountedInsideTheProjectIsNotActedOn() {
    // Shared's Logos folder mounted a second time as the project's Logos folder, as a second
    // mapping of one network share gives: no path tells the two apart.
    if (::getuid() != 0)
        QSKIP("mounting a folder a second time needs root");
    // In a mount namespace of this test's own, so the mount is seen by nothing else and goes
    // with the test program at the latest.
    const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QVERIFY(QDir().mkpath(Graphics("Logos")));
    QVERIFY(WriteFile(FShared + "/Logos/theirs.png", "another project's logo"));
    WriteTables({}, {});
    const QByteArray source = QFile::encodeName(FShared + "/Logos");
    const QByteArray mountPoint = QFile::encodeName(Graphics("Logos"));
    if (::mount(source.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("mount(2) is refused here (%1)%2")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)),
                                  ownNamespace ? QString() : QStringLiteral(", as is unshare"))));
    struct Unmount {
        QByteArray point;
        ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    QVERIFY(ResolvesInside(Graphics("Logos"), FProject));
    QVERIFY(!ResolvesInside(Graphics("Logos"), FShared));

    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->cbDeleteDups->setChecked(true);
    window->ScanOrphans();
    window->ScanDuplicates();
    const QStringList lines = Lines(window->MemoSum);
    QVERIFY(lines.contains("{K}\t\tNOT Used: theirs.png"));
    const QString because = "the folder is the same as: " + N(FShared + "/Logos");
    QVERIFY2(lines.contains("{k}\t>>NOT PURGED, " + because), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("{k}\t>>NOT DELETED, " + because));
    QCOMPARE(ReadFile(FShared + "/Logos/theirs.png"), QByteArray("another project's logo"));
    QCOMPARE(kvtest::SortedEntries(FBackup), QStringList());
}

void TestSweeperFolders::pictureInUseThroughAnotherName_data() {
    QTest::addColumn<QString>("kind");   // how the second name is made
    QTest::addColumn<QString>("named");  // what the row names
    QTest::addColumn<QString>("second"); // the second name of photo.jpg
    QTest::newRow("the used name is a link to it") << "link"
                                                   << "used.jpg"
                                                   << "used.jpg";
    QTest::newRow("the used name, in other case, is a link to it") << "link"
                                                                   << "USED.JPG"
                                                                   << "used.jpg";
    QTest::newRow("the used name is a second hard link") << "hard link"
                                                         << "used.jpg"
                                                         << "used.jpg";
    // The reverse: the file is named, an unused link leads to it. The link is the same file.
    QTest::newRow("an unused link leads to the used name") << "link"
                                                           << "photo.jpg"
                                                           << "alias.jpg";
}

void TestSweeperFolders::pictureInUseThroughAnotherName() {
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QFETCH(QString, second);
    QVERIFY(WriteFile(Graphics("photo.jpg"), "photo"));
    QVERIFY(WriteFile(Graphics("stray.jpg"), "stray"));
    if (kind == "link")
        QVERIFY(Link("photo.jpg", Graphics(second)));
    else
        QCOMPARE(::link(QFile::encodeName(Graphics("photo.jpg")).constData(),
                        QFile::encodeName(Graphics(second)).constData()),
                 0);
    WriteTables({named});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();

    const QStringList lines = Lines(window->MemoSum);
    // The true orphan goes; the picture the row reaches stays, and so does the row's name.
    QVERIFY(lines.contains("{K}\t\tNOT Used: stray.jpg"));
    QVERIFY(!QFileInfo::exists(Graphics("stray.jpg")));
    for (const QString& name : {QStringLiteral("photo.jpg"), second})
        QVERIFY2(!lines.contains("{K}\t\tNOT Used: " + name), qPrintable(lines.join('\n')));
    QCOMPARE(ReadFile(Graphics("photo.jpg")), QByteArray("photo"));
    QCOMPARE(ReadFile(Graphics(second)), QByteArray("photo"));
    QVERIFY(lines.contains("{k}\t1 Orphans deleted and backed up to: " + FBackup));
    QCOMPARE(kvtest::SortedEntries(FBackup), QStringList{"stray.jpg"});
    QCOMPARE(window->OrphanCount, 0);
}

void TestSweeperFolders::pipeSwappedInAfterTheListingHoldsNothingUp() {
    // "dup.jpg" is in Graphics and, with other bytes, in Shared; once the run has listed
    // Graphics, another program puts a pipe in its place. The deletion of duplicates compares
    // the two files before it removes the project's.
    QVERIFY(WriteFile(Graphics("dup.jpg"), "project's"));
    QVERIFY(WriteFile(FShared + "/dup.jpg", "shared's"));
    WriteTables({"dup.jpg"});
    const QByteArray pipe = QFile::encodeName(Graphics("dup.jpg"));
    auto window = RunWindow();
    window->afterScanOrphans = [&] {
        QVERIFY(QFile::remove(Graphics("dup.jpg")));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    };
    window->cbDeleteDups->setChecked(true);
    {
        // Should the run wait on the pipe, a writer that comes and goes lets it go on.
        Watchdog watchdog(20, [&] {
            for (int i = 0; i < 500; ++i) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        window->btnGoClick();
        QVERIFY2(!watchdog.Fired(), "the run waited on the pipe");
    }
    const QStringList lines = Lines(window->MemoSum);
    QVERIFY(lines.contains("{b}\t\tDuplicate: dup.jpg"));
    QVERIFY(lines.contains("{k}DONE."));
    QCOMPARE(window->DuplicateCount, 1);
    // The pipe is no picture: it is neither backed up nor deleted.
    struct stat info;
    QCOMPARE(::lstat(pipe.constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QCOMPARE(kvtest::SortedEntries(FBackup), QStringList());
    QCOMPARE(ReadFile(FShared + "/dup.jpg"), QByteArray("shared's"));
}

void TestSweeperFolders::leftoversOfAKilledRunAreNeitherListedNorKept() {
    // Temporary files of copies: ".kvcopy-Dead01" cut off by a killed sweep (no one holds it);
    // ".kvcopy-Live01" of a copy another sweep is making now (it holds a lock on it). Rows name
    // the live ones; the purge, both copies and the deletion are armed.
    const QString dead = QStringLiteral(".kvcopy-Dead01");
    const QString live = QStringLiteral(".kvcopy-Live01");
    QList<int> held;
    for (const QString& folder : {Graphics(), FShared, FBackup}) {
        QVERIFY(WriteFile(folder + "/" + dead, "half a copy"));
        QVERIFY(WriteFile(folder + "/" + live, "a copy being made"));
        const int fd = ::open(QFile::encodeName(folder + "/" + live).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        held << fd;
    }
    QVERIFY(WriteFile(Graphics("stray.jpg"), "stray"));
    QVERIFY(WriteFile(FShared + "/stray.jpg", "stray"));
    WriteTables({live});
    auto window = RunWindow();
    for (QCheckBox* box : {window->cbRemoveOrphans, window->cbDownloadFromShared,
                           window->cbUploadToShared, window->cbDeleteDups})
        box->setChecked(true);
    window->btnGoClick();
    for (int fd : held)
        ::close(fd);

    const QStringList lines = Lines(window->MemoSum);
    QVERIFY(lines.contains("{k}DONE."));
    QVERIFY(lines.contains("{k}\t1 files of size 5 bytes found in " + Graphics()));
    // Named by a row but no picture: missing, and neither copied up nor down.
    QVERIFY(lines.contains("{r}\t\t" + live + " MISSING from Product 1"));
    QCOMPARE(lines.filter("kvcopy").size(), 1);
    QCOMPARE(window->TotalFileCount, 0);
    // The dead ones are gone; the live ones stay where they were, and nothing else came.
    QCOMPARE(kvtest::SortedEntries(Graphics()), QStringList{live});
    QCOMPARE(kvtest::SortedEntries(FShared), (QStringList{live, "stray.jpg"}));
    QCOMPARE(kvtest::SortedEntries(FBackup), (QStringList{live, "stray.jpg"}));
    for (const QString& folder : {Graphics(), FShared, FBackup})
        QCOMPARE(ReadFile(folder + "/" + live), QByteArray("a copy being made"));
}

void TestSweeperFolders::namesInNoValidEncodingAreListedAndActedOnByTheirBytes() {
    // Names copied from old Windows media: "Café.jpg" in code page 1252, and two bytes that
    // begin no character at all; beside them one plain name that a row uses.
    const QByteArray graphics = QFile::encodeName(Graphics());
    const QByteArray cafe = "Caf\xe9.jpg";
    const QByteArray odd = "\xff\xfe.png";
    QVERIFY(QDir().mkpath(Graphics()));
    QVERIFY(WriteRaw(graphics + "/" + cafe, "cafe"));
    QVERIFY(WriteRaw(graphics + "/" + odd, "odd"));
    QVERIFY(WriteFile(Graphics("used.jpg"), "used"));
    QVERIFY(WriteRaw(QFile::encodeName(FShared) + "/" + odd, "odd"));
    // The test's temporary folder is removed by a routine that cannot name these files.
    struct RemovedAtTheEnd {
        QList<QByteArray> paths;
        ~RemovedAtTheEnd() {
            for (const QByteArray& path : paths)
                ::unlink(path.constData());
        }
    } removed{{graphics + "/" + cafe, graphics + "/" + odd, QFile::encodeName(FShared) + "/" + odd,
               QFile::encodeName(FBackup) + "/" + cafe}};
    WriteTables({"used.jpg"});
    const QString shownCafe = QStringLiteral(u"Caf\uFFFD.jpg");
    const QString shownOdd = QStringLiteral(u"\uFFFD\uFFFD.png");

    // Listed and counted, shown with replacement characters; the duplicate goes from the
    // project by its own name.
    auto window = RunWindow();
    window->cbDeleteDups->setChecked(true);
    window->btnGoClick();
    QStringList lines = Lines(window->MemoSum);
    QVERIFY2(lines.contains("{k}\t3 files of size 11 bytes found in " + Graphics()),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("{K}\t\tNOT Used: " + shownCafe));
    QVERIFY(lines.contains("{K}\t\tNOT Used: " + shownOdd));
    QVERIFY(lines.contains("{b}\t\tDuplicate: " + shownOdd));
    QVERIFY(lines.contains("{k}\t>>DELETED Duplicates."));
    QCOMPARE(window->OrphanCount, 2);
    QCOMPARE(window->DuplicateCount, 1);
    QCOMPARE(window->TotalFileCount, 2);
    QCOMPARE(window->TotalFileSize, 8);
    struct stat info;
    QCOMPARE(::lstat((graphics + "/" + odd).constData(), &info), -1);
    QCOMPARE(ReadRaw(QFile::encodeName(FShared) + "/" + odd), QByteArray("odd"));

    // The purge backs the file up under its own bytes and removes it.
    window->cbRemoveOrphans->setChecked(true);
    window->btnGoClick();
    lines = Lines(window->MemoSum);
    QVERIFY(lines.contains("{k}\t\t>PURGED to: " + N(FBackup + "/" + shownCafe)));
    QCOMPARE(ReadRaw(QFile::encodeName(FBackup) + "/" + cafe), QByteArray("cafe"));
    QCOMPARE(::lstat((graphics + "/" + cafe).constData(), &info), -1);
    QCOMPARE(window->OrphanCount, 0);
    QCOMPARE(window->TotalFileCount, 1);
}

void TestSweeperFolders::folderTheRunCannotReadIsSaidAndNotCopiedThrough() {
    // Shared may be written into but not listed by the user the run is made as. A row names a
    // picture that lies in Shared, another one that lies only in the project.
    QVERIFY(WriteFile(FShared + "/theirs.jpg", "in Shared"));
    QVERIFY(WriteFile(Graphics("ours.jpg"), "in the project"));
    WriteTables({"theirs.jpg", "ours.jpg"});
    QVERIFY(AsOrdinaryUser::Own(FTemp->path()));
    QVERIFY(QFile::setPermissions(FShared, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    auto window = Window();
    window->cbDownloadFromShared->setChecked(true);
    window->cbUploadToShared->setChecked(true);
    {
        const AsOrdinaryUser user;
        QCOMPARE(ListFolderFiles(FShared, [](const QString&) {}), TFolderRead::Unreadable);
        window->ScanMissing();
    }
    QVERIFY(QFile::setPermissions(FShared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));

    const QStringList lines = Lines(window->MemoSum);
    const int catalog = lines.indexOf("{k}a) Catalog @ \\Graphics");
    QVERIFY(catalog >= 0);
    QCOMPARE(lines.mid(catalog + 1, 1), QStringList{"{k}\tFolder cannot be read: " + FShared});
    QVERIFY2(lines.filter(">COPIED").isEmpty(), qPrintable(lines.join('\n')));
    QCOMPARE(kvtest::SortedEntries(FShared), QStringList{"theirs.jpg"});
    QCOMPARE(kvtest::SortedEntries(Graphics()), QStringList{"ours.jpg"});
}

void TestSweeperFolders::backupNameFitsTheLengthLimit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString a250 = QString(250, 'a');
    QTest::newRow("fits as it is") << "pic.jpg" << QStringList() << 255 << "pic.jpg";
    QTest::newRow("numbered, base shortened")
        << a250 + ".jpg" << QStringList{a250 + ".jpg"} << 255 << QString(247, 'a') + " (2).jpg";
    QTest::newRow("the next number, shorter again")
        << a250 + ".jpg" << QStringList{a250 + ".jpg", QString(247, 'a') + " (2).jpg"} << 255
        << QString(247, 'a') + " (3).jpg";
    // "é" is two bytes as stored: it goes whole, and the name stays one byte short.
    QTest::newRow("a character of two bytes goes whole")
        << QStringLiteral(u"ab\u00e9\u00e9.jpg")
        << QStringList{QStringLiteral(u"ab\u00e9\u00e9.jpg")} << 13
        << QStringLiteral(u"ab\u00e9 (2).jpg");
    QTest::newRow("a character of four bytes goes whole")
        << QStringLiteral(u"ab\U0001F600.jpg") << QStringList{QStringLiteral(u"ab\U0001F600.jpg")}
        << 13 << QStringLiteral(u"ab (2).jpg");
    // A byte kept from a name in no valid encoding is one byte as stored.
    QTest::newRow("kept bytes count one each")
        << FileNameFromNative("\xe9\xe9\xe9.jpg")
        << QStringList{FileNameFromNative("\xe9\xe9\xe9.jpg")} << 10
        << FileNameFromNative("\xe9\xe9 (2).jpg");
    QTest::newRow("too long for the folder already")
        << a250 + ".jpg" << QStringList() << 100 << QString(96, 'a') + ".jpg";
    QTest::newRow("an extension that leaves no room")
        << "a." + a250 << QStringList{"a." + a250} << 255 << "a." + QString(249, 'a') + " (2)";
    QTest::newRow("no name can be that short")
        << "pic.jpg" << QStringList{"pic.jpg", "pic"} << 3 << "";
}

void TestSweeperFolders::backupNameFitsTheLengthLimit() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    FileNameIndex index;
    for (const QString& t : taken)
        index.Insert(t);
    int n = 1;
    const QString free = FreeBackupName(index, name, n, limit);
    QCOMPARE(free, expected);
    QVERIFY(StoredNameLength(free) <= limit);
}

void TestSweeperFolders::orphanWithALongNameTakenInTheBackupIsPurged() {
    // 252 bytes, at the limit of the file system; the name is taken in the backup folder by an
    // earlier purge.
    const QString name = QString(248, 'o') + ".jpg";
    QVERIFY(WriteFile(Graphics(name), "this project's"));
    QVERIFY(WriteFile(FBackup + "/" + name, "an earlier backup"));
    WriteTables({});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();

    const QString backup = QString(247, 'o') + " (2).jpg";
    QVERIFY2(Lines(window->MemoSum).contains("{k}\t\t>PURGED to: " + N(FBackup + "/" + backup)),
             qPrintable(Lines(window->MemoSum).join('\n')));
    QVERIFY(!QFileInfo::exists(Graphics(name)));
    QCOMPARE(ReadFile(FBackup + "/" + name), QByteArray("an earlier backup"));
    QCOMPARE(ReadFile(FBackup + "/" + backup), QByteArray("this project's"));
    QCOMPARE(window->OrphanCount, 0);
}

QTEST_MAIN(TestSweeperFolders)
#include "test_sweeper_folders.moc"
