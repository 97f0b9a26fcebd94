// The armed file actions on folders laid out as real data folders are: copied from Windows
// (names in several letter cases), linked into Shared or between projects, shared between
// sweeps that run at the same time. Every fixture is made here, links included.
#include "BackupFile.h"
#include "DemoData.h"
#include "FileNameIndex.h"
#include "FolderFixture.h"
#include "FolderListings.h"
#include "Paths.h"
#include "PurgeBatch.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString N(const QString& path) {
    return QDir::toNativeSeparators(path);
}

using kvtest::Link;
using kvtest::ReadFile;
using kvtest::SortedEntries;
using kvtest::WriteFile;

// Every file's bytes below a folder, whatever its name: what a sweep must never lose.
QList<QByteArray> AllBytes(const QString& folder) {
    QList<QByteArray> all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << ReadFile(it.next());
    std::sort(all.begin(), all.end());
    return all;
}

struct Product {
    int key;
    int category;
    QString description;
    QString picture;
};

// A window whose run does the scans and the totals, and none of the listings.
class ScansOnlyWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    void ListCatalog() override {}
    void ListLogos() override {}
    void ListMaterials() override {}
    void ListPlanRoom() override {}
};

// A scans-only window where another program adds files once SCAN2 is done.
class LateFilesWindow : public ScansOnlyWindow {
public:
    using ScansOnlyWindow::ScansOnlyWindow;
    std::function<void()> afterScanMissing;
    void ScanMissing() override {
        TMainFrm::ScanMissing();
        if (afterScanMissing)
            afterScanMissing();
    }
};

} // namespace

Q_DECLARE_METATYPE(Product)

class TestSweeperActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nameIndexLookups();
    void nameIndexKeepsEverySpellingThroughChanges();
    void folderListingsAreReadOncePerFolder();
    void concurrentPurgesOfNamesakesKeepEveryBackup();
    void backupKeepsTheTimeStampOfAReadOnlyOrphan();
    void purgeOnlyFromTheProjectsOwnFolders_data();
    void purgeOnlyFromTheProjectsOwnFolders();
    void duplicatesDeletedOnlyFromTheProjectsOwnFolders_data();
    void duplicatesDeletedOnlyFromTheProjectsOwnFolders();
    void duplicateDeletedOnlyWhenSharedKeepsACopy_data();
    void duplicateDeletedOnlyWhenSharedKeepsACopy();
    void renameWritesExactlyTheListedRow_data();
    void renameWritesExactlyTheListedRow();
    void exactSpellingWinsAndSeveralVariantsAreLeftAlone_data();
    void exactSpellingWinsAndSeveralVariantsAreLeftAlone();
    void onlyRegularFilesArePictures();
    void fixedFolderNamesFoundWhateverTheirCase();
    void folderLookupAndCreation();
    void foldersListedInNameOrder();
    void eachFolderReadOncePerRun();
    void purgeJudgesAgainWhenAnotherUserChangesTheTable_data();
    void purgeJudgesAgainWhenAnotherUserChangesTheTable();
    void purgeCountsWhatItDid();
    void deletionReliesOnlyOnAnUnchangedCopy_data();
    void deletionReliesOnlyOnAnUnchangedCopy();
    void copiesReachTheDiskBeforeTheirOriginalsGo();

private:
    std::unique_ptr<TMainFrm> Window();
    QString Graphics(const QString& sub = QString()) const {
        return N(FProject + QStringLiteral("/Graphics") + (sub.isEmpty() ? sub : "/" + sub));
    }
    QStringList Lines(const ReportPage* page) const {
        return kvtest::MarkedParagraphs(page->document());
    }
    void WriteProducts(const QList<Product>& products);
    void WriteCatalogTables();
    // Every Product row's fields, read back by a query of its own.
    QList<QStringList> ProductRows() const;
    // Another user's program sets the picture of the product with the key, under its record's
    // lock, and ends.
    void AnotherUserSetsPicture(int key, const QString& picture);
    // The Catalog section's lines of the Summary page, from its heading to its empty line.
    QStringList CatalogSection(const TMainFrm& window) const;

    QScopedPointer<QTemporaryDir> FTemp;
    QString FProject;
    QString FShared;
    QString FBackup;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperActions::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperActions::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    kvtest::ProjectFolders folders;
    QVERIFY(kvtest::MakeProjectFolders(*FTemp, folders));
    FProject = folders.project;
    FShared = folders.shared;
    FBackup = folders.backup;
    kvtest::BeginWindowTest(FBoxes);
}

void TestSweeperActions::cleanup() {
    kvtest::EndWindowTest();
}

std::unique_ptr<TMainFrm> TestSweeperActions::Window() {
    return kvtest::ProjectWindow(FTemp->path(), {FProject, FShared, FBackup});
}

void TestSweeperActions::WriteProducts(const QList<Product>& products) {
    QList<QVariantList> rows;
    for (const Product& p : products)
        rows.append({p.key, p.category, p.description,
                     p.picture.isEmpty() ? QVariant() : QVariant(p.picture)});
    kv::demo::WriteParadoxTable(
        FProject + QStringLiteral("/Product.db"),
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 60}, {"SectionName", 'A', 60}},
        rows);
}

void TestSweeperActions::WriteCatalogTables() {
    kv::demo::WriteParadoxTable(FProject + QStringLiteral("/Prod_lib.db"),
                                {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}},
                                {{1, 5, QStringLiteral("Kitchen")}});
    kv::demo::WriteParadoxTable(
        FProject + QStringLiteral("/Prod_cat.db"),
        {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}},
        {{10, 1, QStringLiteral("Base Cabinets")}, {20, 2, QStringLiteral("Not listed")}});
}

QList<QStringList> TestSweeperActions::ProductRows() const {
    kv::TQuery query;
    query.DatabaseName = FProject;
    query.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    query.Open();
    QList<QStringList> rows;
    const int count = query.RecordCount();
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (const char* field : {"Link_prod", "Link_cat", "Desct", "SectionName"})
            row << query.FieldByName(QString::fromLatin1(field)).AsString();
        rows << row;
        query.Next();
    }
    return rows;
}

void TestSweeperActions::AnotherUserSetsPicture(int key, const QString& picture) {
    QProcess other;
    other.start(QStringLiteral(KV_ROW_WRITER), {FProject + "/Product.db", "Link_prod",
                                                QString::number(key), "SectionName", picture});
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
             other.readAllStandardError().constData());
}

QStringList TestSweeperActions::CatalogSection(const TMainFrm& window) const {
    const QStringList lines = Lines(window.MemoSum);
    const int heading = lines.indexOf("{k}a) Catalog @ \\Graphics");
    const int end = lines.indexOf(QString(), heading);
    return heading < 0 || end < 0 ? QStringList() : lines.mid(heading + 1, end - heading - 1);
}

void TestSweeperActions::nameIndexLookups() {
    const QString folder = Graphics();
    for (const char* name : {"pic.jpg", "Pic.jpg", "only.JPG", "zeta.png", "Alpha.png"})
        QVERIFY(WriteFile(folder + "/" + name, name));
    QVERIFY(Link(folder + "/gone.jpg", folder + "/dangling.jpg"));
    QVERIFY(Link(folder + "/zeta.png", folder + "/linked.png"));
    QVERIFY(QDir().mkpath(folder + "/sub.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(folder + "/pipe.jpg").constData(), 0600), 0);

    FileNameIndex index(folder);
    struct Case {
        const char* asked;
        bool contains;
        const char* fileName; // the spelling an action takes
    };
    for (const Case c : {Case{"pic.jpg", true, "pic.jpg"}, Case{"Pic.jpg", true, "Pic.jpg"},
                         Case{"PIC.JPG", true, ""}, Case{"ONLY.jpg", true, "only.JPG"},
                         Case{"linked.png", true, "linked.png"}, Case{"dangling.jpg", false, ""},
                         Case{"pipe.jpg", false, ""}, Case{"sub.jpg", false, ""},
                         Case{"../P1/Graphics/pic.jpg", false, ""}, Case{"", false, ""}}) {
        QCOMPARE(index.Contains(c.asked), c.contains);
        QCOMPARE(index.FileName(c.asked), QString::fromLatin1(c.fileName));
    }
    QCOMPARE(index.Names(), (QStringList{"Alpha.png", "linked.png", "only.JPG", "Pic.jpg",
                                         "pic.jpg", "zeta.png"}));
    // One spelling gone: the other is the only one left, so an action may take it.
    index.Remove("Pic.jpg");
    QCOMPARE(index.FileName("PIC.JPG"), QStringLiteral("pic.jpg"));
    QCOMPARE(index.Count(), 5);
}

void TestSweeperActions::nameIndexKeepsEverySpellingThroughChanges() {
    // The run records its own copies and deletions; whichever spelling of a name goes first,
    // the others stay findable, and the index answers as a fresh listing of the folder would.
    FileNameIndex index;
    for (const QString& name : {QStringLiteral("Photo.JPG"), QStringLiteral("photo.jpg"),
                                QStringLiteral("PHOTO.jpg"), QStringLiteral("Photo.JPG"),
                                QStringLiteral(u"\u00c4rger.png"), QStringLiteral("Other.png")})
        index.Insert(name);
    QCOMPARE(index.Count(), 5);
    QCOMPARE(index.Names(), (QStringList{"Other.png", "PHOTO.jpg", "Photo.JPG", "photo.jpg",
                                         QStringLiteral(u"\u00c4rger.png")}));

    struct Step {
        const char* removed; // nothing removed when empty
        int count;
        const char* asked;
        bool contains;
        const char* fileName; // the spelling an action takes
    };
    const QString umlaut = QStringLiteral(u"\u00c4rger.png");
    for (const Step s :
         {Step{"", 5, "OTHER.PNG", true, "Other.png"}, Step{"", 5, "PhOtO.jpg", true, ""},
          Step{"", 5, "photo.jpg", true, "photo.jpg"},
          // The first spelling listed goes: the two others are still there, neither chosen.
          Step{"Photo.JPG", 4, "Photo.JPG", true, ""}, Step{"", 4, "PHOTO.jpg", true, "PHOTO.jpg"},
          Step{"photo.jpg", 3, "photo.JPG", true, "PHOTO.jpg"},
          // A spelling the folder no longer has, or never had, changes nothing.
          Step{"photo.jpg", 3, "PHOTO.JPG", true, "PHOTO.jpg"},
          Step{"other.png", 3, "Other.png", true, "Other.png"},
          Step{"PHOTO.jpg", 2, "photo.jpg", false, ""}}) {
        if (*s.removed)
            index.Remove(QString::fromLatin1(s.removed));
        QCOMPARE(index.Count(), s.count);
        QCOMPARE(index.Contains(QString::fromLatin1(s.asked)), s.contains);
        QCOMPARE(index.FileName(QString::fromLatin1(s.asked)), QString::fromLatin1(s.fileName));
    }
    // Letter case beyond ASCII folds the same way.
    QVERIFY(index.Contains(QStringLiteral(u"\u00e4RGER.PNG")));
    QCOMPARE(index.FileName(QStringLiteral(u"\u00e4rger.png")), umlaut);
    index.Insert(QStringLiteral("photo.jpg"));
    QCOMPARE(index.FileName(QStringLiteral("PHOTO.JPG")), QStringLiteral("photo.jpg"));
    QCOMPARE(index.Names(), (QStringList{"Other.png", "photo.jpg", umlaut}));
    index.Remove(umlaut);
    QVERIFY(!index.Contains(umlaut));
    QCOMPARE(index.Count(), 2);
}

void TestSweeperActions::folderListingsAreReadOncePerFolder() {
    QVERIFY(WriteFile(FShared + "/a.jpg", "a"));
    QVERIFY(Link(FShared, FProject + "/SharedLink"));
    FolderListings listings;
    FileNameIndex direct = listings.Index(FShared);
    // A file that comes after the listing is not seen: the folder was read once.
    QVERIFY(WriteFile(FShared + "/late.jpg", "late"));
    FileNameIndex viaLink = listings.Index(FProject + "/SharedLink");
    QVERIFY(!viaLink.Contains("late.jpg"));
    QCOMPARE(viaLink.Folder(), FProject + "/SharedLink");
    QCOMPARE(listings.Size(), 1);
    // The run's own copies and deletions are seen under every path to the folder.
    listings.FileAdded(FShared + "/copied.jpg");
    listings.FileRemoved(FProject + "/SharedLink/a.jpg");
    QVERIFY(direct.Contains("copied.jpg"));
    QVERIFY(viaLink.Contains("copied.jpg"));
    QVERIFY(!direct.Contains("a.jpg"));
    listings.Clear();
    QVERIFY(listings.Index(FShared).Contains("late.jpg"));
    // A folder that does not exist is read again once it is there.
    QVERIFY(!listings.Index(FProject + "/New").Contains("n.jpg"));
    QVERIFY(WriteFile(FProject + "/New/n.jpg", "n"));
    QVERIFY(listings.Index(FProject + "/New").Contains("n.jpg"));
}

void TestSweeperActions::concurrentPurgesOfNamesakesKeepEveryBackup() {
    // Two projects with orphans of the same names are purged at the same time into the one
    // backup folder, each sweep having listed it before either began. Every orphan's bytes
    // must end up there, under a name of its own.
    const int files = 300;
    const QStringList projects = {N(FTemp->filePath("data/Projects/A/Graphics")),
                                  N(FTemp->filePath("data/Projects/B/Graphics"))};
    QList<QByteArray> expected;
    for (const QString& folder : projects)
        for (int i = 0; i < files; ++i) {
            const QByteArray bytes = (folder + QString::number(i)).toUtf8();
            QVERIFY(WriteFile(QStringLiteral("%1/pic%2.jpg").arg(folder).arg(i), bytes));
            expected << bytes;
        }
    QVERIFY(WriteFile(FBackup + "/pic0.jpg", "an earlier backup"));
    expected << "an earlier backup";
    std::sort(expected.begin(), expected.end());

    std::vector<FileNameIndex> seen = {FileNameIndex(FBackup), FileNameIndex(FBackup)};
    std::atomic<int> failures{0};
    std::vector<std::thread> sweeps;
    for (int p = 0; p < 2; ++p)
        sweeps.emplace_back([&, p] {
            for (int i = 0; i < files; ++i) {
                const QString path = QStringLiteral("%1/pic%2.jpg").arg(projects[p]).arg(i);
                const TBackupResult copy = BackupFile(path, seen[size_t(p)]);
                if (!copy.Made || !QFile::remove(path))
                    ++failures;
            }
        });
    for (std::thread& sweep : sweeps)
        sweep.join();

    QCOMPARE(failures.load(), 0);
    QCOMPARE(AllBytes(FBackup), expected);
    QCOMPARE(QDir(FBackup).entryList(QDir::Files | QDir::Hidden).size(), 2 * files + 1);
    for (const QString& folder : projects)
        QVERIFY(QDir(folder).isEmpty());
}

void TestSweeperActions::backupKeepsTheTimeStampOfAReadOnlyOrphan() {
    QVERIFY(WriteFile(Graphics("old.jpg"), "old picture"));
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1100000000);
    {
        QFile f(Graphics("old.jpg"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::setPermissions(Graphics("old.jpg"), QFileDevice::ReadOwner));
    WriteProducts({});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();
    QVERIFY(Lines(window->MemoSum).contains("{k}\t\t>PURGED to: " + N(FBackup + "/old.jpg")));
    QCOMPARE(ReadFile(FBackup + "/old.jpg"), QByteArray("old picture"));
    QCOMPARE(QFileInfo(FBackup + "/old.jpg").lastModified(), stamp);
    QVERIFY(!QFileInfo::exists(Graphics("old.jpg")));
}

void TestSweeperActions::purgeOnlyFromTheProjectsOwnFolders_data() {
    QTest::addColumn<QString>("folder");     // below the project folder
    QTest::addColumn<QString>("linkTarget"); // below the data folder; empty: a folder of its own
    QTest::newRow("own folder") << "Graphics/Logos"
                                << "";
    QTest::newRow("Logos linked to Shared's") << "Graphics/Logos"
                                              << "Shared/Logos";
    QTest::newRow("PlanRoom linked to Shared") << "PlanRoom"
                                               << "Shared";
    QTest::newRow("Materials linked to another project's") << "Graphics/Materials"
                                                           << "Projects/P2/Graphics/Materials";
    QTest::newRow("Graphics linked to another project's") << "Graphics"
                                                          << "Projects/P2/Graphics";
}

void TestSweeperActions::purgeOnlyFromTheProjectsOwnFolders() {
    QFETCH(QString, folder);
    QFETCH(QString, linkTarget);
    const QString data = N(FTemp->filePath("data"));
    const QString real =
        linkTarget.isEmpty() ? N(FProject + "/" + folder) : N(data + "/" + linkTarget);
    QVERIFY(WriteFile(real + "/theirs.png", "someone's picture"));
    if (!linkTarget.isEmpty())
        QVERIFY(Link(real, FProject + "/" + folder));
    QVERIFY(QDir().mkpath(Graphics()));
    WriteProducts({});
    kv::demo::WriteParadoxTable(
        FProject + "/Client.db",
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 60}}, {});
    kv::demo::WriteParadoxTable(
        FProject + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 60}, {"MatImage2", 'A', 60}},
        {});
    kv::demo::WriteParadoxTable(
        FProject + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 10}},
        {});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();

    const QStringList lines = Lines(window->MemoSum);
    // Listed as an orphan either way; moved only out of the project's own folder.
    QVERIFY(lines.contains("{K}\t\tNOT Used: theirs.png"));
    const bool own = linkTarget.isEmpty();
    QCOMPARE(QFileInfo::exists(real + "/theirs.png"), !own);
    QCOMPARE(ReadFile(FBackup + "/theirs.png"),
             own ? QByteArray("someone's picture") : QByteArray());
    QCOMPARE(window->OrphanCount, own ? 0 : 1);
    // An armed purge that leaves a folder alone says so.
    QCOMPARE(lines.contains("{k}\t>>NOT PURGED, the folder leads outside the project to: " +
                            N(QFileInfo(real).canonicalFilePath())),
             !own);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperActions::duplicatesDeletedOnlyFromTheProjectsOwnFolders_data() {
    QTest::addColumn<QString>("linkTarget"); // below the data folder; empty: a folder of its own
    QTest::newRow("own folder") << "";
    QTest::newRow("linked to another project's") << "Projects/P2/Graphics/Logos";
}

void TestSweeperActions::duplicatesDeletedOnlyFromTheProjectsOwnFolders() {
    QFETCH(QString, linkTarget);
    const QString real =
        linkTarget.isEmpty() ? Graphics("Logos") : N(FTemp->filePath("data/" + linkTarget));
    QVERIFY(WriteFile(real + "/logo.png", "logo"));
    QVERIFY(WriteFile(FShared + "/Logos/logo.png", "logo"));
    if (!linkTarget.isEmpty())
        QVERIFY(Link(real, Graphics("Logos")));
    auto window = Window();
    window->cbDeleteDups->setChecked(true);
    window->ScanDuplicates();
    QVERIFY(Lines(window->MemoSum).contains("{b}\t\tDuplicate: logo.png"));
    QCOMPARE(window->DuplicateCount, 1);
    QCOMPARE(QFileInfo::exists(real + "/logo.png"), !linkTarget.isEmpty());
    QCOMPARE(Lines(window->MemoSum)
                 .contains("{k}\t>>NOT DELETED, the folder leads outside the project to: " +
                           N(QFileInfo(real).canonicalFilePath())),
             !linkTarget.isEmpty());
    QCOMPARE(ReadFile(FShared + "/Logos/logo.png"), QByteArray("logo"));
}

void TestSweeperActions::duplicateDeletedOnlyWhenSharedKeepsACopy_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("deleted");
    // The line after the duplicate's: %1 the Shared file, %2 the backup folder, %3 the reason
    // a backup into a file where the folder should be fails.
    QTest::addColumn<QString>("line");
    const QString same = QStringLiteral("\t\t>NOT DELETED, it is the same file as: %1");
    QTest::newRow("a copy of the same bytes") << "copy" << true << "\t\t>DELETED";
    QTest::newRow("Shared's is a link to the project's") << "shared links" << false << same;
    QTest::newRow("the project's is a link to Shared's") << "project links" << false << same;
    QTest::newRow("two hard links to one file") << "hard link" << false << same;
    QTest::newRow("other bytes, backed up first")
        << "other bytes" << true << "\t\t>PURGED to: %2/logo.png";
    QTest::newRow("other bytes, backup fails")
        << "other bytes, no backup" << false << "\t\t>NOT PURGED, backup failed: logo.png (%3)";
}

void TestSweeperActions::duplicateDeletedOnlyWhenSharedKeepsACopy() {
    QFETCH(QString, layout);
    QFETCH(bool, deleted);
    QFETCH(QString, line);
    const QString project = Graphics("Logos/logo.png");
    const QString shared = N(FShared + "/Logos/logo.png");
    QVERIFY(QDir().mkpath(Graphics("Logos")));
    QVERIFY(QDir().mkpath(FShared + "/Logos"));
    if (layout == "copy" || layout.startsWith("other bytes")) {
        QVERIFY(WriteFile(project, "logo"));
        QVERIFY(WriteFile(shared, layout == "copy" ? "logo" : "LOGO"));
    } else if (layout == "shared links") {
        QVERIFY(WriteFile(project, "logo"));
        QVERIFY(Link(project, shared));
    } else if (layout == "project links") {
        QVERIFY(WriteFile(shared, "logo"));
        QVERIFY(Link(shared, project));
    } else {
        QVERIFY(WriteFile(project, "logo"));
        QCOMPARE(
            ::link(QFile::encodeName(project).constData(), QFile::encodeName(shared).constData()),
            0);
    }
    if (layout.endsWith("no backup")) {
        // A file where the backup folder should be: no backup can be made, even by root.
        QVERIFY(QDir(FBackup).removeRecursively());
        QVERIFY(WriteFile(FBackup, "not a folder"));
    }
    const QList<QByteArray> before = AllBytes(FTemp->path());
    auto window = Window();
    window->cbDeleteDups->setChecked(true);
    window->ScanDuplicates();

    const QStringList lines = Lines(window->MemoSum);
    const int logos = lines.indexOf("{k}b) Logos @ \\Graphics\\Logos");
    QVERIFY(logos > 0);
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QStringList expected = {
        "{b}\t\tDuplicate: logo.png",
        "{k}" + QString(line).replace("%1", shared).replace("%2", FBackup).replace("%3", reason),
        "{k}\t1 files  found in " + Graphics("Logos"),
        "{k}\tContains 1 duplicates from " + N(FShared + "/Logos")};
    if (deleted)
        expected << "{k}\t>>DELETED Duplicates.";
    expected << "";
    QCOMPARE(lines.mid(logos + 1, expected.size()), expected);
    QCOMPARE(window->DuplicateCount, 1);
    QCOMPARE(ReadFile(shared),
             layout.startsWith("other bytes") ? QByteArray("LOGO") : QByteArray("logo"));
    QCOMPARE(QFileInfo::exists(project), !deleted);
    // Only a true copy's bytes may go; every other picture's bytes are still somewhere.
    if (layout != "copy")
        QCOMPARE(AllBytes(FTemp->path()), before);
}

void TestSweeperActions::renameWritesExactlyTheListedRow_data() {
    QTest::addColumn<QList<Product>>("products");
    QTest::addColumn<QStringList>("tags"); // per listed product, in listing order; "" no line
    // Each row's SectionName afterwards; "*" stands for the row's systematic name.
    QTest::addColumn<QStringList>("pictures");
    const QString sink = QStringLiteral("*");
    // Listed: the category 10 rows, in order of description.
    QTest::newRow("the key's other row lies in another category")
        << QList<Product>{{7, 20, "Worktop oak", "b.png"}, {7, 10, "Sink Base 36", "a.jpg"}}
        << QStringList{"RENAMED"} << QStringList{"b.png", sink};
    QTest::newRow("two rows alike in key, category and picture")
        << QList<Product>{{7, 10, "Sink Base 36", "a.jpg"}, {7, 10, "Sink Base 36", "a.jpg"}}
        << QStringList{"TEST", "TEST"} << QStringList{"a.jpg", "a.jpg"};
    QTest::newRow("same key and category, other pictures")
        << QList<Product>{{7, 10, "Base", "b.jpg"}, {7, 10, "Sink Base 36", "a.jpg"}}
        << QStringList{"RENAMED", "RENAMED"} << QStringList{"*", "*"};
}

void TestSweeperActions::renameWritesExactlyTheListedRow() {
    QFETCH(QList<Product>, products);
    QFETCH(QStringList, tags);
    QFETCH(QStringList, pictures);
    WriteCatalogTables();
    WriteProducts(products);
    for (const Product& p : products)
        QVERIFY(WriteFile(Graphics(p.picture), p.picture.toUtf8()));
    const QList<QStringList> before = ProductRows();
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();

    QStringList seen;
    for (const QString& line : Lines(window->MemoCat))
        if (line.startsWith("{k}\t\t\t  **"))
            seen << line.mid(10).section("**", 0, 0);
    QCOMPARE(seen, tags);
    const QList<QStringList> after = ProductRows();
    QCOMPARE(after.size(), before.size());
    for (int r = 0; r < after.size(); ++r) {
        // Only the picture name of a renamed row changes, and the new file holds its bytes.
        QCOMPARE(after[r].mid(0, 3), before[r].mid(0, 3));
        const QString picture =
            pictures[r] == "*"
                ? "KTCH_" + TMainFrm::ProductImageName("Base Cabinets", after[r][2]) + ".jpg"
                : pictures[r];
        QCOMPARE(after[r][3], picture);
        QCOMPARE(ReadFile(Graphics(picture)), before[r][3].toUtf8());
    }
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperActions::exactSpellingWinsAndSeveralVariantsAreLeftAlone_data() {
    QTest::addColumn<QString>("named");    // what the row names
    QTest::addColumn<QByteArray>("taken"); // the bytes the actions copy; empty: none
    QTest::newRow("exact spelling among variants") << "Pic.jpg" << QByteArray("upper");
    QTest::newRow("only variants") << "PIC.JPG" << QByteArray();
}

void TestSweeperActions::exactSpellingWinsAndSeveralVariantsAreLeftAlone() {
    QFETCH(QString, named);
    QFETCH(QByteArray, taken);
    // Upload and rename both read the row's picture; on a file system that tells case apart
    // the folder holds two pictures that the row's name could mean.
    QVERIFY(WriteFile(Graphics("pic.jpg"), "lower"));
    QVERIFY(WriteFile(Graphics("Pic.jpg"), "upper"));
    WriteCatalogTables();
    WriteProducts({{1, 10, "Sink Base 36", named}});
    auto window = Window();
    window->cbUploadToShared->setChecked(true);
    window->ScanMissing();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();

    // The new name keeps the extension's letter case.
    const QString renamed = "KTCH_basecabinets_2057183634" + named.mid(named.lastIndexOf('.'));
    QCOMPARE(ReadFile(FShared + "/" + named), taken);
    QCOMPARE(ReadFile(Graphics(renamed)), taken);
    QCOMPARE(ProductRows().first().last(), taken.isEmpty() ? named : renamed);
    QVERIFY2(Lines(window->MemoCat).contains("{k}\t\t\t  **TEST** " + renamed) == taken.isEmpty(),
             qPrintable(Lines(window->MemoCat).join('\n')));
    // The row's picture is in the project either way: not missing, not shared.
    QCOMPARE(window->MissingCount, 0);
    QCOMPARE(window->SharedCount, 0);
    QCOMPARE(ReadFile(Graphics("pic.jpg")), QByteArray("lower"));
    QCOMPARE(ReadFile(Graphics("Pic.jpg")), QByteArray("upper"));
}

void TestSweeperActions::onlyRegularFilesArePictures() {
    // Graphics holds a link whose picture is gone, a link to a picture, and a real picture.
    QVERIFY(WriteFile(Graphics("real.jpg"), "1234"));
    QVERIFY(WriteFile(FTemp->filePath("elsewhere/target.jpg"), "123456"));
    QVERIFY(Link(FTemp->filePath("elsewhere/target.jpg"), Graphics("linked.jpg")));
    QVERIFY(Link(FTemp->filePath("elsewhere/gone.jpg"), Graphics("dangling.jpg")));
    WriteCatalogTables();
    WriteProducts(
        {{1, 10, "A", "dangling.jpg"}, {2, 10, "B", "linked.jpg"}, {3, 10, "C", "real.jpg"}});
    auto window = Window();
    window->cbShowOrphans->setChecked(true);
    window->ScanOrphans();
    window->ScanMissing();
    window->CountProjectFiles();
    window->ListCatalog();

    const QStringList lines = Lines(window->MemoSum);
    QVERIFY(lines.contains("{k}\t2 files of size 10 bytes found in " + Graphics()));
    QVERIFY(lines.contains("{r}\t\tdangling.jpg MISSING from A"));
    QCOMPARE(window->MissingCount, 1);
    QCOMPARE(window->TotalFileCount, 2);
    QCOMPARE(window->TotalFileSize, 10);
    const QStringList catalog = Lines(window->MemoCat);
    QVERIFY(catalog.contains("{k}\t\tA\t[{r}dangling.jpg{k}]"));
    QVERIFY(catalog.contains("{k}\t\tB\t[linked.jpg]"));
}

void TestSweeperActions::fixedFolderNamesFoundWhateverTheirCase() {
    // A data folder copied from Windows: every fixed folder in its own letter case, and the
    // project's folder spelled unlike its short name.
    const QString data = N(FTemp->filePath("winData"));
    const QString project = N(data + "/PROJECTS/harbour");
    QVERIFY(QDir().mkpath(data + "/system"));
    QVERIFY(QDir().mkpath(project));
    kv::demo::WriteParadoxTable(
        data + "/system/ProjName.db",
        {{"LongName", 'A', 60}, {"ShortName", 'A', 20}, {"ReservedLibrary", 'S'}},
        {{QStringLiteral("Harbour"), QStringLiteral("HARBOUR"), 0}});
    FProject = project;
    WriteProducts({{1, 10, "Door", "door.jpg"}, {2, 10, "Tile", "tile.jpg"}});
    kv::demo::WriteParadoxTable(
        project + "/Client.db",
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 60}},
        {{1, QStringLiteral("Client"), QStringLiteral("logo.png")}});
    QVERIFY(WriteFile(project + "/GRAPHICS/door.jpg", "door"));
    QVERIFY(WriteFile(project + "/GRAPHICS/logos/logo.png", "logo"));
    QVERIFY(WriteFile(data + "/shared/tile.jpg", "tile"));
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    const QString exe = N(FTemp->filePath("exe"));
    QVERIFY(QDir().mkpath(exe));

    ScansOnlyWindow window({exe, {}});
    window.FormActivate();
    QCOMPARE(window.ProjectPath, project);
    QCOMPARE(window.SharedPath, N(data + "/shared"));
    // No second folder was made beside one spelled otherwise.
    QCOMPARE(SortedEntries(data), (QStringList{"PROJECTS", "shared", "system"}));
    QCOMPARE(SortedEntries(project).filter("raphics", Qt::CaseInsensitive),
             QStringList{"GRAPHICS"});
    const QStringList lines = Lines(window.MemoSum);
    QVERIFY(!lines.contains("{k}No Product table found."));
    QCOMPARE(window.MissingCount, 0);
    QCOMPARE(window.SharedCount, 1);
    QCOMPARE(window.TotalFileCount, 2);
    QVERIFY(lines.contains("{g}\t\ttile.jpg SHARED by Tile"));

    // An armed download fills the project's own Graphics folder, not a stray one.
    window.cbDownloadFromShared->setChecked(true);
    window.btnGoClick();
    QCOMPARE(ReadFile(project + "/GRAPHICS/tile.jpg"), QByteArray("tile"));
    QCOMPARE(SortedEntries(project).filter("raphics", Qt::CaseInsensitive),
             QStringList{"GRAPHICS"});
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));
}

void TestSweeperActions::folderLookupAndCreation() {
    const QString root = N(FTemp->filePath("lookup"));
    QVERIFY(QDir().mkpath(root + "/exact/Graphics"));
    QVERIFY(QDir().mkpath(root + "/exact/GRAPHICS"));
    QVERIFY(QDir().mkpath(root + "/one/graphics/LOGOS"));
    QVERIFY(QDir().mkpath(root + "/two/GRAPHICS"));
    QVERIFY(QDir().mkpath(root + "/two/graphics"));
    QVERIFY(WriteFile(root + "/file/GRAPHICS", "a file, not a folder"));
    QVERIFY(QDir().mkpath(root + "/none"));
    struct Case {
        const char* folder;
        const char* found; // below root
        bool made;         // whether MakeSubFolder leaves a folder of the name
        QStringList after; // the folder's entries afterwards
    };
    for (const Case& c : {Case{"exact", "exact/Graphics", true, {"GRAPHICS", "Graphics"}},
                          Case{"one", "one/graphics", true, {"graphics"}},
                          Case{"two", "two/Graphics", true, {"GRAPHICS", "graphics"}},
                          Case{"file", "file/Graphics", false, {"GRAPHICS"}},
                          Case{"none", "none/Graphics", true, {"Graphics"}}}) {
        const QString folder = N(root + "/" + c.folder);
        QCOMPARE(FindFolder(folder, QStringLiteral("Graphics")), N(root + "/" + c.found));
        QCOMPARE(MakeSubFolder(folder, QStringLiteral("Graphics")), c.made);
        QCOMPARE(SortedEntries(folder), c.after);
    }
    QCOMPARE(FindFolder(N(root + "/one"), {QStringLiteral("Graphics"), QStringLiteral("Logos")}),
             N(root + "/one/graphics/LOGOS"));
    // A path made level by level takes the levels that are there in any case.
    QCOMPARE(MakeFolderPath(N(root + "/ONE/Graphics/Backup")), N(root + "/one/graphics/Backup"));
    QVERIFY(QFileInfo(root + "/one/graphics/Backup").isDir());
}

void TestSweeperActions::foldersListedInNameOrder() {
    const QStringList names = {"b.jpg", "A.jpg", "c10.jpg", "B2.jpg", "a2.jpg", "C1.jpg"};
    for (const QString& name : names) {
        QVERIFY(WriteFile(Graphics(name), "x"));
        QVERIFY(WriteFile(FShared + "/" + name, "x"));
    }
    WriteProducts({});
    auto window = Window();
    window->ScanOrphans();
    window->ScanDuplicates();
    const QStringList lines = Lines(window->MemoSum);
    QStringList orphans, dups;
    for (const QString& line : lines) {
        if (line.startsWith("{K}\t\tNOT Used: "))
            orphans << line.mid(15);
        if (line.startsWith("{b}\t\tDuplicate: "))
            dups << line.mid(16);
    }
    const QStringList ordered = {"A.jpg", "a2.jpg", "b.jpg", "B2.jpg", "C1.jpg", "c10.jpg"};
    QCOMPARE(orphans, ordered);
    QCOMPARE(dups, ordered);
}

void TestSweeperActions::eachFolderReadOncePerRun() {
    // The run reads Graphics and Shared once: files another program adds after SCAN2 are not
    // seen by SCAN3 or the totals of the same run, and are seen by the next run.
    QVERIFY(WriteFile(Graphics("a.jpg"), "a"));
    WriteProducts({{1, 10, "A", "a.jpg"}});
    LateFilesWindow window({FTemp->path(), {}});
    window.ProjectPath = FProject;
    window.SharedPath = FShared;
    window.DeletedGraphicsPath = FBackup;
    window.afterScanMissing = [this] {
        QVERIFY(WriteFile(FShared + "/a.jpg", "a"));
        QVERIFY(WriteFile(Graphics("late.jpg"), "late"));
    };
    window.btnGoClick();
    QCOMPARE(window.DuplicateCount, 0);
    QCOMPARE(window.TotalFileCount, 1);

    window.afterScanMissing = nullptr;
    window.btnGoClick();
    QCOMPARE(window.DuplicateCount, 1);
    QCOMPARE(window.TotalFileCount, 2);
}

QTEST_MAIN(TestSweeperActions)
#include "test_sweeper_actions.moc"

void TestSweeperActions::purgeJudgesAgainWhenAnotherUserChangesTheTable_data() {
    // What another user gives product 2 while the orphans are about to move; empty: nothing.
    QTest::addColumn<QString>("picture");
    // Whether the other user writes again each time the tables are looked at.
    QTest::addColumn<bool>("everyLook");
    QTest::addColumn<QStringList>("purged");
    QTest::addColumn<QStringList>("notes"); // after the folder's result lines
    const QString changed = QStringLiteral(
        "{k}\t>>Table \"Product.db\" changed during the purge: it was read again and the "
        "orphans judged again.");
    QTest::newRow("nobody writes")
        << QString() << false << QStringList{"b.jpg", "c.jpg"} << QStringList();
    QTest::newRow("a product given an orphan, in other letter case")
        << "B.JPG" << false << QStringList{"c.jpg"} << QStringList{changed};
    QTest::newRow("a product given a picture that is not there")
        << "new.jpg" << false << QStringList{"b.jpg", "c.jpg"} << QStringList{changed};
    QTest::newRow("the table keeps changing")
        << "new.jpg" << true << QStringList()
        << QStringList{changed, "{k}\t>>NOT PURGED, table \"Product.db\" kept changing "
                                "during the purge."};
}

void TestSweeperActions::purgeJudgesAgainWhenAnotherUserChangesTheTable() {
    QFETCH(QString, picture);
    QFETCH(bool, everyLook);
    QFETCH(QStringList, purged);
    QFETCH(QStringList, notes);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(WriteFile(Graphics(name), name));
    WriteProducts({{1, 10, "Used", "a.jpg"}, {2, 10, "Bare", ""}});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    int looks = 0;
    window->OrphansAboutToMove = [&](const QString& folder) {
        QCOMPARE(folder, Graphics());
        if (!picture.isEmpty() && (everyLook || looks == 0))
            AnotherUserSetsPicture(2, picture);
        ++looks;
    };
    window->ScanOrphans();

    QStringList expected;
    for (const char* name : {"b.jpg", "c.jpg"}) {
        // An orphan given to a product is no orphan: it gets no line of its own.
        if (picture.compare(name, Qt::CaseInsensitive) == 0)
            continue;
        expected << QStringLiteral("{K}\t\tNOT Used: ") + name;
        if (purged.contains(name))
            expected << "{k}\t\t>PURGED to: " + N(FBackup + "/" + name);
    }
    expected << "{k}\t3 files of size 15 bytes found in " + Graphics();
    if (!purged.isEmpty())
        expected
            << QStringLiteral("{k}\t%1 Orphans deleted and backed up to: ").arg(purged.size()) +
                   FBackup;
    const int left = 2 - int(purged.size()) - (picture == "B.JPG" ? 1 : 0);
    expected << (left > 0 ? QStringLiteral("{k}\tContains %1 orphan graphics not used.").arg(left)
                          : QStringLiteral("{k}\tAll files used."));
    expected << notes;
    QCOMPARE(CatalogSection(*window), expected);
    QCOMPARE(window->OrphanCount, left);
    // Only the purged orphans moved, and no copy of a kept one is left behind.
    QCOMPARE(SortedEntries(FBackup), purged);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        QCOMPARE(QFileInfo::exists(Graphics(name)), !purged.contains(name));
    QCOMPARE(ProductRows().last().last(), picture);
    QVERIFY(looks >= 1);
}

void TestSweeperActions::purgeCountsWhatItDid() {
    // Between their backups and their removal another user deletes one orphan and writes a new
    // picture over another: neither is counted as moved, nor is its copy kept.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(WriteFile(Graphics(name), name));
    WriteProducts({});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->OrphansAboutToMove = [&](const QString&) {
        QVERIFY(QFile::remove(Graphics("b.jpg")));
        QVERIFY(WriteFile(Graphics("c.jpg"), "a new picture"));
    };
    window->ScanOrphans();

    QCOMPARE(CatalogSection(*window),
             (QStringList{"{K}\t\tNOT Used: a.jpg", "{k}\t\t>PURGED to: " + N(FBackup + "/a.jpg"),
                          "{K}\t\tNOT Used: b.jpg", "{K}\t\tNOT Used: c.jpg",
                          "{k}\t\t>NOT PURGED, not deleted: c.jpg (it was changed while the "
                          "sweep ran)",
                          "{k}\t3 files of size 15 bytes found in " + Graphics(),
                          "{k}\t1 Orphans deleted and backed up to: " + FBackup,
                          "{k}\tContains 1 orphan graphics not used."}));
    QCOMPARE(window->OrphanCount, 1);
    QCOMPARE(SortedEntries(FBackup), QStringList{"a.jpg"});
    QCOMPARE(ReadFile(Graphics("c.jpg")), QByteArray("a new picture"));
}

void TestSweeperActions::copiesReachTheDiskBeforeTheirOriginalsGo() {
    // SCAN1 purges three orphans of Graphics and two of Logos; SCAN3 deletes a duplicate of
    // other bytes (after its backup) and one of the same bytes (relying on Shared's); the
    // rename copies a picture and writes the row that names the copy.
    for (const char* name : {"o1.jpg", "o2.jpg", "o3.jpg", "same.jpg", "other.jpg", "sink.jpg"})
        QVERIFY(WriteFile(Graphics(name), name));
    for (const char* name : {"l1.png", "l2.png"})
        QVERIFY(WriteFile(Graphics(QStringLiteral("Logos/") + name), name));
    QVERIFY(WriteFile(FShared + "/same.jpg", "same.jpg"));
    QVERIFY(WriteFile(FShared + "/other.jpg", "Shared's other picture"));
    WriteCatalogTables();
    WriteProducts({{1, 10, "Sink Base 36", "sink.jpg"},
                   {2, 20, "Same", "same.jpg"},
                   {3, 20, "Other", "other.jpg"}});
    kv::demo::WriteParadoxTable(
        FProject + "/Client.db",
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 60}}, {});
    const QString renamed = Graphics("KTCH_basecabinets_2057183634.jpg");

    // Each step as it reaches the system; at each flush of the Graphics folder, what the
    // product's row names.
    QStringList steps;
    SetDiskStepHook([&](TDiskStep step, const QString& path) {
        static const char* const names[] = {"copied ", "file flushed ", "folder flushed ",
                                            "removed "};
        steps << QString::fromLatin1(names[int(step)]) + path;
        if (step == TDiskStep::FolderFlushed && path == Graphics())
            steps << "row names " + ProductRows().first().last();
    });
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();
    window->cbDeleteDups->setChecked(true);
    window->ScanDuplicates();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    SetDiskStepHook(nullptr);
    const QString all = steps.join('\n');

    // Every original goes only once the file that keeps its bytes, and the folder entry that
    // names that file, are on the disk.
    const QString backup = N(FBackup);
    struct Kept {
        QString original;
        QString keeper;
        bool copied; // the keeper was made by this run
    };
    QList<Kept> kept;
    for (const char* name : {"o1.jpg", "o2.jpg", "o3.jpg", "other.jpg"})
        kept.append({Graphics(name), N(FBackup + "/" + name), true});
    for (const char* name : {"l1.png", "l2.png"})
        kept.append({Graphics(QStringLiteral("Logos/") + name), N(FBackup + "/" + name), true});
    kept.append({Graphics("same.jpg"), N(FShared + "/same.jpg"), false});
    for (const Kept& k : kept) {
        const int removed = steps.indexOf("removed " + k.original);
        const int copied = k.copied ? steps.indexOf("copied " + k.keeper) : -1;
        const int flushed = steps.indexOf("file flushed " + k.keeper);
        const int folderFlushed =
            steps.indexOf("folder flushed " + N(QFileInfo(k.keeper).path()), flushed);
        QVERIFY2(removed >= 0 && (!k.copied || copied >= 0), qPrintable(k.original + "\n" + all));
        QVERIFY2(copied < flushed && flushed < folderFlushed && folderFlushed < removed,
                 qPrintable(k.original + "\n" + all));
    }
    // One flush of the backup folder for each folder purged, after all its copies and before
    // its first removal: Graphics and Logos in SCAN1, Graphics in SCAN3.
    QCOMPARE(steps
                 .filter(QRegularExpression("^folder flushed " +
                                            QRegularExpression::escape(backup) + "$"))
                 .size(),
             3);
    QVERIFY2(steps.indexOf("copied " + N(FBackup + "/o3.jpg")) <
                 steps.indexOf("removed " + Graphics("o1.jpg")),
             qPrintable(all));
    // The rename's copy is on the disk before the row names it.
    const int copied = steps.indexOf("copied " + renamed);
    const int flushed = steps.indexOf("file flushed " + renamed);
    QVERIFY2(copied >= 0 && copied < flushed, qPrintable(all));
    QCOMPARE(steps.value(steps.indexOf("folder flushed " + Graphics(), flushed) + 1),
             QStringLiteral("row names sink.jpg"));
    QCOMPARE(ProductRows().first().last(), QFileInfo(renamed).fileName());
    QCOMPARE(ReadFile(renamed), QByteArray("sink.jpg"));
}

void TestSweeperActions::deletionReliesOnlyOnAnUnchangedCopy_data() {
    // What happens between the comparison of a duplicate with Shared's copy and its deletion.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("line");
    const QString changed = QStringLiteral("\t\t>NOT DELETED, it was changed while the sweep ran");
    QTest::newRow("nothing") << ""
                             << "\t\t>DELETED";
    QTest::newRow("the project's picture is written anew") << "project" << changed;
    QTest::newRow("Shared's copy is written over") << "shared" << changed;
    // Nothing to flush, so nothing to rely on.
    QTest::newRow("Shared's copy is removed")
        << "shared removed"
        << "\t\t>NOT DELETED, " + QString::fromLocal8Bit(std::strerror(ENOENT));
}

void TestSweeperActions::deletionReliesOnlyOnAnUnchangedCopy() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, line);
    const QString project = Graphics("dup.jpg");
    const QString shared = N(FShared + "/dup.jpg");
    QVERIFY(WriteFile(project, "picture"));
    QVERIFY(WriteFile(shared, "picture"));
    FolderListings listings;
    TPurgeBatch deletion(listings, FBackup);
    const int item = deletion.Add(project, false, shared);
    if (meanwhile == "project")
        QVERIFY(WriteFile(project, "another picture"));
    else if (meanwhile == "shared")
        QVERIFY(WriteFile(shared, "someone else's picture"));
    else if (meanwhile == "shared removed")
        QVERIFY(QFile::remove(shared));
    const QByteArray bytes = ReadFile(project);
    deletion.Run();

    QCOMPARE(TMainFrm::PurgeLine(deletion.Item(item)), line);
    // The project's bytes are gone only while Shared holds them.
    QCOMPARE(QFileInfo::exists(project), !meanwhile.isEmpty());
    if (!meanwhile.isEmpty())
        QCOMPARE(ReadFile(project), bytes);
    QVERIFY(QDir(FBackup).isEmpty());
}
