// The refresh run's orphan scan with its purge, and its duplicate scan with its deletion, on
// small project folders made here: every report line by text, colour and weight.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QtTest>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using kv::demo::FieldSpec;

namespace {

const QString Rule = QStringLiteral("{k}") + QString(40, QLatin1Char('='));

QString N(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool WriteFile(const QString& path, qint64 size, char fill = 'x') {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, fill)) == size;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariant Text(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void WriteProducts(const QString& project, const QStringList& names) {
    QList<QVariantList> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append({i + 1, 10, QStringLiteral("Product %1").arg(i + 1), Text(names[i])});
    kv::demo::WriteParadoxTable(project + QStringLiteral("/Product.db"),
                                {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 40},
                                 {"SectionName", 'A', 60}},
                                rows);
}

void WriteClients(const QString& project, const QStringList& logos) {
    QList<QVariantList> rows;
    for (int i = 0; i < logos.size(); ++i)
        rows.append({1, QStringLiteral("Client %1").arg(i + 1), Text(logos[i])});
    kv::demo::WriteParadoxTable(project + QStringLiteral("/Client.db"),
                                {{"LinkClientType", 'I'}, {"Name", 'A', 40},
                                 {"LogoImage", 'A', 60}},
                                rows);
}

void WriteMaterials(const QString& project, const QList<QStringList>& pictures,
                    bool withSecondPicture = true) {
    QList<QVariantList> rows;
    QList<FieldSpec> fields = {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 60}};
    if (withSecondPicture)
        fields.append({"MatImage2", 'A', 60});
    for (int i = 0; i < pictures.size(); ++i) {
        QVariantList row = {30, QStringLiteral("Material %1").arg(i + 1), Text(pictures[i][0])};
        if (withSecondPicture)
            row.append(Text(pictures[i][1]));
        rows.append(row);
    }
    kv::demo::WriteParadoxTable(project + QStringLiteral("/Material.db"), fields, rows);
}

void WritePlanRoom(const QString& project, const QList<QStringList>& drawings) {
    QList<QVariantList> rows;
    for (int i = 0; i < drawings.size(); ++i)
        rows.append({1, QStringLiteral("Drawing %1").arg(i + 1), Text(drawings[i][0]),
                     Text(drawings[i][1])});
    kv::demo::WriteParadoxTable(project + QStringLiteral("/PlanRoom.db"),
                                {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40},
                                 {"DrwName", 'A', 40}, {"DrwExt", 'A', 10}},
                                rows);
}

// A window whose run does the two scans and nothing of the other phases.
class ScanWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    void ScanMissing() override {}
    void CountProjectFiles() override {}
    void ScanSummary() override {}
    void ListCatalog() override {}
    void ListLogos() override {}
    void ListMaterials() override {}
    void ListPlanRoom() override {}
};

QStringList After(const QStringList& lines, const QString& prefix) {
    QStringList names;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            names << line.mid(prefix.size());
    names.sort();
    return names;
}

} // namespace

class TestSweeperScan13 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void orphanScanReportsEachSection_data();
    void orphanScanReportsEachSection();
    void orphanMatchedByFilter_data();
    void orphanMatchedByFilter();
    void planRoomFileNamedByNameAndExtension();
    void progressMaximumLeavesHiddenFilesOut();
    void purgeMovesOrphanIntoBackupFolder_data();
    void purgeMovesOrphanIntoBackupFolder();
    void purgeWithFailedCopyLeavesTheOrphan();
    void purgeFileOnItsOwn();
    void sectionErrorGoesOnToTheNextSection();
    void duplicateScanReportsAndDeletes_data();
    void duplicateScanReportsAndDeletes();
    void duplicateScanMissingFolders();
    void duplicateNeedsARealFileInShared();
    void sharedFolderReachedThroughTheProjectIsNeverEmptied();
    void largeFoldersAndTables();
    void armedActionsOverThreeRunsOfTheDemoProject();

private:
    std::unique_ptr<TMainFrm> Window();
    QString Graphics(const QString& sub = QString()) const {
        return N(FProject + QStringLiteral("/Graphics") + (sub.isEmpty() ? sub : "/" + sub));
    }
    QStringList Lines(const TMainFrm& window) const {
        return kvtest::MarkedParagraphs(window.MemoSum->document());
    }

    QScopedPointer<QTemporaryDir> FTemp;
    QString FProject;
    QString FShared;
    QString FBackup;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperScan13::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperScan13::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    kvtest::ProjectFolders folders;
    QVERIFY(kvtest::MakeProjectFolders(*FTemp, folders));
    FProject = folders.project;
    FShared = folders.shared;
    FBackup = folders.backup;
    kvtest::BeginWindowTest(FBoxes);
}

void TestSweeperScan13::cleanup() {
    kvtest::EndWindowTest();
}

std::unique_ptr<TMainFrm> TestSweeperScan13::Window() {
    return kvtest::ProjectWindow(FTemp->path(), {FProject, FShared, FBackup});
}

void TestSweeperScan13::orphanScanReportsEachSection_data() {
    QTest::addColumn<bool>("show");
    QTest::newRow("orphans shown") << true;
    QTest::newRow("orphans not shown") << false;
}

void TestSweeperScan13::orphanScanReportsEachSection() {
    QFETCH(bool, show);
    // Catalog: a used file, one named in another letter case, one with a quote, an orphan and
    // a sub-folder whose file is never visited. Logos: a hidden orphan. Materials: one file
    // named only by the second picture field. PlanRoom: no folder.
    QVERIFY(WriteFile(Graphics("used.jpg"), 100));
    QVERIFY(WriteFile(Graphics("Mixed.JPG"), 200));
    QVERIFY(WriteFile(Graphics("bird's eye.png"), 300));
    QVERIFY(WriteFile(Graphics("orphan.jpg"), 400));
    QVERIFY(WriteFile(Graphics("sub/deep.jpg"), 5000));
    QVERIFY(WriteFile(Graphics("Logos/logo.png"), 10));
    QVERIFY(WriteFile(Graphics("Logos/.secret.png"), 20));
    QVERIFY(WriteFile(Graphics("Materials/m1.jpg"), 2048));
    QVERIFY(WriteFile(Graphics("Materials/m2only.jpg"), 1024));
    WriteProducts(FProject, {"used.jpg", "MIXED.jpg", "bird's eye.png", "", "absent.jpg"});
    WriteClients(FProject, {"logo.png"});
    WriteMaterials(FProject, {{"m1.jpg", ""}, {"", "M2ONLY.jpg"}});
    WritePlanRoom(FProject, {{"plan", "dwg"}});

    auto window = Window();
    window->cbShowOrphans->setChecked(show);
    window->OrphanCount = 5;
    const int repaints = window->MemoSum->RepaintCount();
    window->ScanOrphans();

    QStringList expected = {Rule, "{k}** SCAN 1 ** Files not used by project", Rule, "",
                            "{k}a) Catalog @ \\Graphics"};
    if (show)
        expected << "{K}\t\tNOT Used: orphan.jpg";
    expected << "{k}\t4 files of size 1000 bytes found in " + Graphics()
             << "{k}\tContains 1 orphan graphics not used."
             << ""
             << "{k}b) Logos @ \\Graphics\\Logos";
    if (show)
        expected << "{K}\t\tNOT Used: .secret.png";
    expected << "{k}\t2 files of size 30 bytes found in " + Graphics("Logos")
             << "{k}\tContains 1 orphan graphics not used."
             << ""
             << "{k}c) Materials @ \\Graphics\\Materials"
             << "{k}\t2 files of size 3 KB found in " + Graphics("Materials")
             << "{k}\tAll files used."
             << ""
             << "{k}d) PlanRoom @ \\PlanRoom"
             << "{k}\tFolder Missing"
             << ""
             << "";
    QCOMPARE(Lines(*window), expected);
    QCOMPARE(window->OrphanCount, 7);
    QCOMPARE(window->StatusText(0), QStringLiteral("SCAN1"));
    QCOMPARE(window->StatusText(1), QStringLiteral("Sweeping \\Graphics\\Materials"));
    QCOMPARE(window->MemoSum->RepaintCount(), repaints + 1);
    QCOMPARE(window->MemoSum->UpdateDepth(), 0);
    QCOMPARE(window->ProgressBar1->maximum(), 2);
    QCOMPARE(window->ProgressBar1->value(), 2);
    QVERIFY(!window->qrySweep.Filtered);
    // Nothing armed, nothing moved.
    QVERIFY(QFileInfo::exists(Graphics("orphan.jpg")));
    QVERIFY(QDir(FBackup).isEmpty());
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperScan13::orphanMatchedByFilter_data() {
    QTest::addColumn<QString>("tableValue");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("used");
    QTest::newRow("same name") << "door.jpg" << "door.jpg" << true;
    QTest::newRow("letter case differs") << "DOOR.jpg" << "door.JPG" << true;
    QTest::newRow("single quote") << "bird's eye.png" << "bird's eye.png" << true;
    QTest::newRow("quotes and case") << "It's 'A'.jpg" << "it's 'a'.jpg" << true;
    QTest::newRow("filter syntax inside the name") << "a')OR(b='x.jpg" << "a')OR(b='x.jpg"
                                                   << true;
    QTest::newRow("quote dropped is another name") << "bird's eye.png" << "birds eye.png"
                                                   << false;
    QTest::newRow("no partial match") << "door.jpg" << "door.jpg.bak" << false;
    QTest::newRow("accent") << "Café Door.png" << "café door.png" << true;
}

void TestSweeperScan13::orphanMatchedByFilter() {
    QFETCH(QString, tableValue);
    QFETCH(QString, fileName);
    QFETCH(bool, used);
    QVERIFY(WriteFile(Graphics(fileName), 1));
    WriteProducts(FProject, {tableValue, "other.jpg"});
    auto window = Window();
    window->ScanOrphans();
    const QStringList lines = Lines(*window);
    QCOMPARE(lines.contains("{K}\t\tNOT Used: " + fileName), !used);
    QCOMPARE(lines.contains(used ? QStringLiteral("{k}\tAll files used.")
                                 : QStringLiteral("{k}\tContains 1 orphan graphics not used.")),
             true);
    QCOMPARE(window->OrphanCount, used ? 0 : 1);
}

void TestSweeperScan13::planRoomFileNamedByNameAndExtension() {
    QVERIFY(QDir().mkpath(Graphics()));
    QVERIFY(WriteFile(FProject + "/PlanRoom/Ground Floor.DWG", 1));
    QVERIFY(WriteFile(FProject + "/PlanRoom/ground floor.pdf", 1));
    WriteProducts(FProject, {});
    WritePlanRoom(FProject, {{"ground floor", "dwg"}, {"section", "pdf"}});
    auto window = Window();
    window->ScanOrphans();
    const QStringList lines = Lines(*window);
    const int planRoom = lines.indexOf("{k}d) PlanRoom @ \\PlanRoom");
    QVERIFY(planRoom > 0);
    QCOMPARE(lines.mid(planRoom + 1, 3),
             (QStringList{"{K}\t\tNOT Used: ground floor.pdf",
                          "{k}\t2 files of size 2 bytes found in " + N(FProject + "/PlanRoom"),
                          "{k}\tContains 1 orphan graphics not used."}));
    QCOMPARE(window->StatusText(1), QStringLiteral("Sweeping \\PlanRoom"));
}

void TestSweeperScan13::progressMaximumLeavesHiddenFilesOut() {
    // Only the Catalog folder exists; its hidden files are swept but not in the maximum, and
    // the bar stays full past it.
    for (const char* name : {"a.jpg", "b.jpg", ".h1.jpg", ".h2.jpg"})
        QVERIFY(WriteFile(Graphics(name), 1));
    WriteProducts(FProject, {"a.jpg"});
    auto window = Window();
    window->cbShowOrphans->setChecked(false);
    window->ScanOrphans();
    QCOMPARE(window->ProgressBar1->maximum(), 2);
    QCOMPARE(window->ProgressBar1->value(), 2);
    QVERIFY(Lines(*window).contains("{k}\t4 files of size 4 bytes found in " + Graphics()));
    QCOMPARE(window->OrphanCount, 3);
}

void TestSweeperScan13::purgeMovesOrphanIntoBackupFolder_data() {
    QTest::addColumn<QString>("earlierBackup"); // already in the backup folder; empty: none
    QTest::addColumn<QString>("backupName");
    QTest::newRow("free name") << "" << "orphan.jpg";
    QTest::newRow("an earlier backup of that name") << "orphan.jpg" << "orphan (2).jpg";
    QTest::newRow("an earlier backup in other letter case") << "ORPHAN.JPG" << "orphan (2).jpg";
}

void TestSweeperScan13::purgeMovesOrphanIntoBackupFolder() {
    QFETCH(QString, earlierBackup);
    QFETCH(QString, backupName);
    QVERIFY(WriteFile(Graphics("used.jpg"), 10));
    QVERIFY(WriteFile(Graphics("orphan.jpg"), 20, 'o'));
    if (!earlierBackup.isEmpty())
        QVERIFY(WriteFile(FBackup + "/" + earlierBackup, 5, 'e'));
    WriteProducts(FProject, {"used.jpg"});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();

    const QString destination = N(FBackup + "/" + backupName);
    const QStringList lines = Lines(*window);
    const int catalog = lines.indexOf("{k}a) Catalog @ \\Graphics");
    QVERIFY(catalog > 0);
    QCOMPARE(lines.mid(catalog + 1, 6),
             (QStringList{"{K}\t\tNOT Used: orphan.jpg", "{k}\t\t>PURGED to: " + destination,
                          "{k}\t2 files of size 30 bytes found in " + Graphics(),
                          "{k}\t1 Orphans deleted and backed up to: " + FBackup,
                          "{k}\tAll files used.", ""}));
    QVERIFY(!QFileInfo::exists(Graphics("orphan.jpg")));
    QVERIFY(QFileInfo::exists(Graphics("used.jpg")));
    QCOMPARE(ReadFile(destination), QByteArray(20, 'o'));
    if (!earlierBackup.isEmpty())
        QCOMPARE(ReadFile(FBackup + "/" + earlierBackup), QByteArray(5, 'e'));
    QCOMPARE(window->OrphanCount, 0);
}

void TestSweeperScan13::purgeWithFailedCopyLeavesTheOrphan() {
    // The backup folder has become a file: no copy can be made there.
    QVERIFY(QDir(FBackup).removeRecursively());
    QVERIFY(WriteFile(FBackup, 3, 'f'));
    QVERIFY(WriteFile(Graphics("orphan.jpg"), 20, 'o'));
    WriteProducts(FProject, {"used.jpg"});
    auto window = Window();
    window->cbRemoveOrphans->setChecked(true);
    window->ScanOrphans();

    const QStringList lines = Lines(*window);
    const int catalog = lines.indexOf("{k}a) Catalog @ \\Graphics");
    QVERIFY(catalog > 0);
    // The orphan's line says that it stayed, and why.
    QCOMPARE(lines.mid(catalog + 1, 5),
             (QStringList{"{K}\t\tNOT Used: orphan.jpg",
                          "{k}\t\t>NOT PURGED, backup failed: orphan.jpg (" +
                              QString::fromLocal8Bit(std::strerror(ENOTDIR)) + ")",
                          "{k}\t1 files of size 20 bytes found in " + Graphics(),
                          "{k}\tContains 1 orphan graphics not used.", ""}));
    QCOMPARE(ReadFile(Graphics("orphan.jpg")), QByteArray(20, 'o'));
    QCOMPARE(ReadFile(FBackup), QByteArray(3, 'f'));
    // It stayed, so the next run can offer the purge again.
    QCOMPARE(window->OrphanCount, 1);
}

void TestSweeperScan13::purgeFileOnItsOwn() {
    auto window = Window();
    QVERIFY(QDir().mkpath(Graphics("folder.jpg")));
    QVERIFY(WriteFile(Graphics("dup.jpg"), 4));
    QVERIFY(WriteFile(FShared + "/dup.jpg", 4));
    TPurgeBatch purge(window->Listings(), FBackup);
    const int gone = purge.Add(Graphics("gone.jpg"), true);
    const int folder = purge.Add(Graphics("folder.jpg"), false, N(FShared + "/folder.jpg"));
    const int dup = purge.Add(Graphics("dup.jpg"), false, N(FShared + "/dup.jpg"));
    purge.Run();
    using Outcome = TPurgeBatch::TOutcome;
    // Gone already: nothing to do, nothing written.
    QCOMPARE(purge.Item(gone).Outcome, Outcome::Vanished);
    QCOMPARE(TMainFrm::PurgeLine(purge.Item(gone)), QString());
    // A folder is no file of the project to remove.
    QCOMPARE(purge.Item(folder).Outcome, Outcome::NotAFile);
    QVERIFY(QFileInfo(Graphics("folder.jpg")).isDir());
    QCOMPARE(TMainFrm::PurgeLine(purge.Item(folder)), QString());
    // Without backup: deleted, nothing copied.
    QCOMPARE(purge.Item(dup).Outcome, Outcome::Deleted);
    QVERIFY(!QFileInfo::exists(Graphics("dup.jpg")));
    QVERIFY(QDir(FBackup).isEmpty());
    QCOMPARE(TMainFrm::PurgeLine(purge.Item(dup)), QStringLiteral("\t\t>DELETED"));
}

void TestSweeperScan13::sectionErrorGoesOnToTheNextSection() {
    // Logos: no Client table. Materials: the table lacks the second picture field, so the
    // filter of the first file fails after the orphan before it has been purged.
    QVERIFY(WriteFile(Graphics("orphan.jpg"), 1));
    QVERIFY(WriteFile(Graphics("Logos/logo.png"), 1));
    QVERIFY(WriteFile(Graphics("Materials/m.jpg"), 1));
    QVERIFY(WriteFile(FProject + "/PlanRoom/unused.dwg", 1));
    WriteProducts(FProject, {});
    WriteMaterials(FProject, {{"m.jpg", ""}}, false);
    WritePlanRoom(FProject, {});
    auto window = Window();
    window->cbShowOrphans->setChecked(false);
    window->ScanOrphans();

    const QStringList lines = Lines(*window);
    const int logos = lines.indexOf("{k}b) Logos @ \\Graphics\\Logos");
    QVERIFY(logos > 0);
    QVERIFY2(lines.value(logos + 1).startsWith("{k}Open Error: "), qPrintable(lines.value(logos + 1)));
    QCOMPARE(lines.value(logos + 2), QString());
    QCOMPARE(lines.value(logos + 3), QStringLiteral("{k}c) Materials @ \\Graphics\\Materials"));
    QVERIFY2(lines.value(logos + 4).startsWith("{k}Open Error: "), qPrintable(lines.value(logos + 4)));
    QVERIFY(lines.value(logos + 4).contains("MatImage2"));
    QCOMPARE(lines.mid(logos + 5, 4),
             (QStringList{"", "{k}d) PlanRoom @ \\PlanRoom",
                          "{k}\t1 files of size 1 bytes found in " + N(FProject + "/PlanRoom"),
                          "{k}\tContains 1 orphan graphics not used."}));
    // Catalog's orphan and PlanRoom's; the failed sections add nothing.
    QCOMPARE(window->OrphanCount, 2);
    QCOMPARE(window->MemoSum->UpdateDepth(), 0);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperScan13::duplicateScanReportsAndDeletes_data() {
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("armed");
    QTest::newRow("shown") << true << false;
    QTest::newRow("not shown") << false << false;
    QTest::newRow("shown, deletion armed") << true << true;
    QTest::newRow("not shown, deletion armed") << false << true;
}

void TestSweeperScan13::duplicateScanReportsAndDeletes() {
    QFETCH(bool, show);
    QFETCH(bool, armed);
    // Catalog: a duplicate in other letter case, a file only in the project,
    // one whose namesake lies only in Shared's Logos, one whose namesake in Shared is a folder.
    // Logos: a hidden duplicate. Materials: nothing shared. PlanRoom: ignored even with a
    // namesake in Shared.
    QVERIFY(WriteFile(Graphics("dup.jpg"), 10, 'p'));
    QVERIFY(WriteFile(FShared + "/DUP.JPG", 10, 'p'));
    QVERIFY(WriteFile(Graphics("only.jpg"), 1));
    QVERIFY(WriteFile(Graphics("logo-only.png"), 1));
    QVERIFY(WriteFile(FShared + "/Logos/logo-only.png", 1));
    QVERIFY(WriteFile(Graphics("dirname.jpg"), 1));
    QVERIFY(QDir().mkpath(FShared + "/dirname.jpg"));
    QVERIFY(WriteFile(Graphics("Logos/.hidden.png"), 1));
    QVERIFY(WriteFile(FShared + "/Logos/.hidden.png", 1));
    QVERIFY(WriteFile(Graphics("Logos/keep.png"), 1));
    QVERIFY(WriteFile(Graphics("Materials/m.jpg"), 1));
    QVERIFY(WriteFile(FProject + "/PlanRoom/plan.dwg", 1));
    QVERIFY(WriteFile(FShared + "/plan.dwg", 1));

    auto window = Window();
    window->cbShowDups->setChecked(show);
    window->cbDeleteDups->setChecked(armed);
    window->DuplicateCount = 3;
    window->ProgressBar1->setMaximum(10);
    window->ProgressBar1->setValue(7);
    const int repaints = window->MemoSum->RepaintCount();
    window->ScanDuplicates();

    QStringList expected = {Rule, "{k}** SCAN 3  ** Files duplicated with \\Shared", Rule, "",
                            "{k}a) Catalog @ \\Graphics"};
    if (show)
        expected << "{b}\t\tDuplicate: dup.jpg";
    if (armed)
        expected << "{k}\t\t>DELETED";
    expected << "{k}\t4 files  found in " + Graphics()
             << "{k}\tContains 1 duplicates from " + FShared;
    if (armed)
        expected << "{k}\t>>DELETED Duplicates.";
    expected << "" << "{k}b) Logos @ \\Graphics\\Logos";
    if (show)
        expected << "{b}\t\tDuplicate: .hidden.png";
    if (armed)
        expected << "{k}\t\t>DELETED";
    expected << "{k}\t2 files  found in " + Graphics("Logos")
             << "{k}\tContains 1 duplicates from " + N(FShared + "/Logos");
    if (armed)
        expected << "{k}\t>>DELETED Duplicates.";
    expected << ""
             << "{k}c) Materials @ \\Graphics\\Materials"
             << "{k}\t1 files  found in " + Graphics("Materials")
             << "{k}\tNo duplicates."
             << ""
             << "{k}d) PlanRoom @ \\PlanRoom"
             << "{k}\tNA"
             << ""
             << "";
    QCOMPARE(Lines(*window), expected);
    // Deleted duplicates still count.
    QCOMPARE(window->DuplicateCount, 5);
    QCOMPARE(QFileInfo::exists(Graphics("dup.jpg")), !armed);
    QCOMPARE(QFileInfo::exists(Graphics("Logos/.hidden.png")), !armed);
    QCOMPARE(ReadFile(FShared + "/DUP.JPG"), QByteArray(10, 'p'));
    QVERIFY(QFileInfo::exists(FShared + "/Logos/.hidden.png"));
    for (const char* kept : {"only.jpg", "logo-only.png", "dirname.jpg", "Logos/keep.png"})
        QVERIFY2(QFileInfo::exists(Graphics(kept)), qPrintable(QString(kept)));
    QVERIFY(QFileInfo::exists(FProject + "/PlanRoom/plan.dwg"));
    QVERIFY(QDir(FBackup).isEmpty());
    QCOMPARE(window->ProgressBar1->value(), 0);
    QCOMPARE(window->StatusText(0), QStringLiteral("SCAN3"));
    QCOMPARE(window->StatusText(1), "Sweeping " + Graphics("Materials"));
    QCOMPARE(window->MemoSum->RepaintCount(), repaints + 1);

    if (armed) {
        // The next run finds nothing more to delete.
        auto next = Window();
        next->cbDeleteDups->setChecked(true);
        next->ScanDuplicates();
        const QStringList lines = Lines(*next);
        QCOMPARE(lines.count("{k}\tNo duplicates."), 3);
        QVERIFY(!lines.contains("{k}\t>>DELETED Duplicates."));
        QCOMPARE(next->DuplicateCount, 0);
    }
}

void TestSweeperScan13::duplicateScanMissingFolders() {
    // A missing project folder is reported and the scan goes on; a missing Shared folder is
    // not reported, nothing being found in it.
    QVERIFY(QDir(FShared).removeRecursively());
    QVERIFY(WriteFile(Graphics("a.jpg"), 1));
    QVERIFY(WriteFile(Graphics("Materials/m.jpg"), 1));
    auto window = Window();
    window->ScanDuplicates();
    const QStringList lines = Lines(*window);
    const int logos = lines.indexOf("{k}b) Logos @ \\Graphics\\Logos");
    QVERIFY(logos > 0);
    QCOMPARE(lines.mid(logos - 4, 12),
             (QStringList{"{k}a) Catalog @ \\Graphics", "{k}\t1 files  found in " + Graphics(),
                          "{k}\tNo duplicates.", "", "{k}b) Logos @ \\Graphics\\Logos",
                          "{k}\tFolder Missing", "", "{k}c) Materials @ \\Graphics\\Materials",
                          "{k}\t1 files  found in " + Graphics("Materials"), "{k}\tNo duplicates.",
                          "", "{k}d) PlanRoom @ \\PlanRoom"}));
    QCOMPARE(window->DuplicateCount, 0);
}

void TestSweeperScan13::duplicateNeedsARealFileInShared() {
#ifdef Q_OS_WIN
    QSKIP("Symbolic links need rights that a test cannot assume here.");
#else
    // Shared holds only a link whose picture is gone, and a pipe: neither is a copy of the
    // project's picture, so deleting the project's file as a duplicate would lose the only one.
    QVERIFY(WriteFile(Graphics("Logos/logo.png"), 7, 'l'));
    QVERIFY(WriteFile(Graphics("Materials/tile.jpg"), 9, 't'));
    QVERIFY(QDir().mkpath(FShared + "/Logos"));
    QVERIFY(QDir().mkpath(FShared + "/Materials"));
    QVERIFY(QFile::link(FShared + "/Logos/gone.png", FShared + "/Logos/logo.png"));
    QVERIFY(!QFileInfo(FShared + "/Logos/logo.png").isFile());
    QCOMPARE(::mkfifo(QFile::encodeName(FShared + "/Materials/tile.jpg").constData(), 0600), 0);
    auto window = Window();
    window->cbDeleteDups->setChecked(true);
    window->ScanDuplicates();
    const QStringList lines = Lines(*window);
    QVERIFY(!lines.contains("{k}\t\t>DELETED"));
    QCOMPARE(lines.count("{k}\tNo duplicates."), 3);
    QCOMPARE(window->DuplicateCount, 0);
    QCOMPARE(ReadFile(Graphics("Logos/logo.png")), QByteArray(7, 'l'));
    QCOMPARE(ReadFile(Graphics("Materials/tile.jpg")), QByteArray(9, 't'));
#endif
}

void TestSweeperScan13::sharedFolderReachedThroughTheProjectIsNeverEmptied() {
#ifdef Q_OS_WIN
    QSKIP("Symbolic links need rights that a test cannot assume here.");
#else
    // The project's Logos folder is Shared's own, reached through a link: each logo is found
    // "in both", but the project's file is the Shared file, so deleting it would empty Shared.
    QVERIFY(WriteFile(FShared + "/Logos/logo.png", 7, 'l'));
    QVERIFY(QDir().mkpath(Graphics()));
    QVERIFY(QFile::link(FShared + "/Logos", Graphics("Logos")));
    auto window = Window();
    window->cbDeleteDups->setChecked(true);
    window->ScanDuplicates();
    const QStringList lines = Lines(*window);
    const int logos = lines.indexOf("{k}b) Logos @ \\Graphics\\Logos");
    QVERIFY(logos > 0);
    QCOMPARE(lines.mid(logos + 1, 5),
             (QStringList{"{b}\t\tDuplicate: logo.png",
                          "{k}\t1 files  found in " + Graphics("Logos"),
                          "{k}\tContains 1 duplicates from " + N(FShared + "/Logos"),
                          "{k}\t>>NOT DELETED, the folder leads outside the project to: " +
                              N(QFileInfo(FShared + "/Logos").canonicalFilePath()),
                          ""}));
    QCOMPARE(ReadFile(FShared + "/Logos/logo.png"), QByteArray(7, 'l'));
    QCOMPARE(window->DuplicateCount, 1);
#endif
}

void TestSweeperScan13::largeFoldersAndTables() {
    // Several thousand pictures against a table of many rows: each file costs a filter change
    // and a count on the open result. The times are printed, not held against a limit.
    const int files = 4000;
    const int rows = 40000;
    QVERIFY(QDir().mkpath(Graphics()));
    QVERIFY(QDir().mkpath(FShared));
    QStringList names;
    for (int i = 0; i < rows; ++i)
        names << QStringLiteral("Pic%1.jpg").arg(i * 2, 6, 10, QLatin1Char('0'));
    WriteProducts(FProject, names);
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("pic%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        QVERIFY(WriteFile(Graphics(name), 1));
        if (i % 4 == 0)
            QVERIFY(WriteFile(FShared + "/" + name.toUpper(), 1));
    }
    auto window = Window();
    window->cbShowOrphans->setChecked(false);
    QElapsedTimer timer;
    timer.start();
    window->ScanOrphans();
    const qint64 scan1 = timer.restart();
    window->cbShowDups->setChecked(false);
    window->ScanDuplicates();
    const qint64 scan3 = timer.elapsed();
    qInfo("SCAN1: %d files against %d rows in %lld ms; SCAN3: %d files in %lld ms", files, rows,
          scan1, files, scan3);
    // Odd numbers are named by no row.
    QCOMPARE(window->OrphanCount, files / 2);
    QCOMPARE(window->DuplicateCount, files / 4);
}

void TestSweeperScan13::armedActionsOverThreeRunsOfTheDemoProject() {
    const QString data = N(FTemp->filePath(QStringLiteral("demo")));
    const QString exe = N(FTemp->filePath(QStringLiteral("exe")));
    QVERIFY(QDir().mkpath(exe));
    kv::demo::Options options;
    options.products = 5;
    options.pictureSize = 8;
    kv::demo::MakeDataFolder(data, options);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    const QString project = N(data + "/Projects/HARBOUR");
    const QString shared = N(data + "/Shared");
    const QString backup = N(exe + "/DeletedProjects/Graphics");

    // First run: the orphans and duplicates are reported and the two actions offered.
    ScanWindow window({exe, {}});
    window.FormActivate();
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));
    QCOMPARE(window.ProjectPath, project);
    QStringList lines = Lines(window);
    const QStringList orphans = {"Orphan Sketch.png", "orphan-logo.png", "orphan-old.jpg",
                                 "orphan-plan.dwg", "orphan-tile.jpg"};
    const QStringList dups = {"dup-frame.jpg", "dup-logo.png", "dup-stone.jpg"};
    QCOMPARE(After(lines, "{K}\t\tNOT Used: "), orphans);
    QCOMPARE(After(lines, "{b}\t\tDuplicate: "), dups);
    QCOMPARE(window.OrphanCount, 5);
    QCOMPARE(window.DuplicateCount, 3);
    QVERIFY(window.cbRemoveOrphans->isEnabled());
    QVERIFY(window.cbDeleteDups->isEnabled());
    QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("{k}DONE."));

    // Second run, both armed: orphans moved into the backup folder, duplicates deleted.
    window.cbRemoveOrphans->setChecked(true);
    window.cbDeleteDups->setChecked(true);
    window.btnGoClick();
    lines = Lines(window);
    QCOMPARE(After(lines, "{K}\t\tNOT Used: "), orphans);
    QCOMPARE(lines.count("{k}\t\t>DELETED"), 3);
    QCOMPARE(lines.count("{k}\t>>DELETED Duplicates."), 3);
    QCOMPARE(lines.count("{k}\t2 Orphans deleted and backed up to: " + backup), 1);
    QCOMPARE(lines.count("{k}\t1 Orphans deleted and backed up to: " + backup), 3);
    QCOMPARE(window.OrphanCount, 0);
    QCOMPARE(window.DuplicateCount, 3);
    QStringList backedUp = QDir(backup).entryList(QDir::Files);
    backedUp.sort();
    QCOMPARE(backedUp, orphans);
    QVERIFY(!QFileInfo::exists(project + "/Graphics/orphan-old.jpg"));
    QVERIFY(!QFileInfo::exists(project + "/PlanRoom/orphan-plan.dwg"));
    QVERIFY(!QFileInfo::exists(project + "/Graphics/Logos/dup-logo.png"));
    QVERIFY(QFileInfo::exists(shared + "/Logos/dup-logo.png"));
    QVERIFY(QFileInfo::exists(project + "/Graphics/door01.jpg"));
    QVERIFY(!window.cbRemoveOrphans->isChecked());
    QVERIFY(!window.cbRemoveOrphans->isEnabled());
    QVERIFY(!window.cbDeleteDups->isChecked());

    // Third run: nothing left of either.
    window.btnGoClick();
    lines = Lines(window);
    QVERIFY(After(lines, "{K}\t\tNOT Used: ").isEmpty());
    QCOMPARE(lines.count("{k}\tAll files used."), 4);
    QCOMPARE(lines.count("{k}\tNo duplicates."), 3);
    QCOMPARE(window.OrphanCount, 0);
    QCOMPARE(window.DuplicateCount, 0);
    QVERIFY(FBoxes.messages.isEmpty());
}

QTEST_MAIN(TestSweeperScan13)
#include "test_sweeper_scan13.moc"
