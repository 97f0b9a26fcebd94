// SCAN2 (linked pictures missing from the project or found only in "Shared", with the armed
// copies between the two), the file totals of the picture folders and the summary block.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QtTest>

namespace {

using kv::demo::FieldSpec;
using Rows = QList<QVariantList>;

const QString Rule(40, QLatin1Char('='));

QVariant Blank() {
    return QVariant();
}

QString NativeJoin(const QString& folder, const QString& relative) {
    return kvtest::Native(folder + QLatin1Char('/') + relative);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Every file below a folder, relative to it, with its content, to show that nothing changed.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return files;
}

// The table rows the tests give: (item, picture name).
using Links = QList<QPair<QString, QVariant>>;

} // namespace

Q_DECLARE_METATYPE(Links)

class TestSweeperScan2 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogRows_data();
    void catalogRows();
    void materialsLookTwiceImage2OnlyInTheSecondPass();
    void planRoomNamesTheDrawingByNameAndExtension();
    void missingFolderStillSweptAndDownloadWritesNoLine();
    void openErrorEndsOnlyItsSection();
    void hiddenSharedRowsStillCountAndDownload();
    void copies_data();
    void copies();
    void downloadOfOneFileForTwoItemsCopiesOnce();
    void unsafeNamesAreNeverCopied();
    void wholeDemoProject();
    void manyPicturesAndRows();

    void totals();
    void totalsOfAnEmptyProject();
    void summaryLines_data();
    void summaryLines();

private:
    void MakeFolders();
    void WriteProducts(const Links& links);
    void WriteEmptyTables(bool product = true, bool client = true, bool material = true,
                          bool planRoom = true);
    void Prepare(TMainFrm& window);
    QStringList Paragraphs(TMainFrm& window) const;
    // The section's lines, from its heading to the empty line that ends it.
    QStringList Section(TMainFrm& window, const QString& heading) const;

    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    QString FProject;
    QString FShared;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperScan2::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperScan2::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    FProject = NativeJoin(FData, QStringLiteral("Projects/P1"));
    FShared = NativeJoin(FData, QStringLiteral("Shared"));
    QDir().mkpath(FProject);
    kvtest::BeginWindowTest(FBoxes);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
}

void TestSweeperScan2::cleanup() {
    kvtest::EndWindowTest();
}

void TestSweeperScan2::MakeFolders() {
    for (const char* folder : {"Graphics/Logos", "Graphics/Materials", "PlanRoom"})
        QVERIFY(QDir().mkpath(FProject + QLatin1Char('/') + QLatin1String(folder)));
    for (const char* folder : {"Logos", "Materials"})
        QVERIFY(QDir().mkpath(FShared + QLatin1Char('/') + QLatin1String(folder)));
}

void TestSweeperScan2::WriteProducts(const Links& links) {
    Rows rows;
    int id = 0;
    for (const auto& link : links)
        rows.append({++id, 10, link.first, link.second});
    kv::demo::WriteParadoxTable(NativeJoin(FProject, QStringLiteral("Product.db")),
                                {{QStringLiteral("Link_prod"), 'I'},
                                 {QStringLiteral("Link_cat"), 'I'},
                                 {QStringLiteral("Desct"), 'A', 60},
                                 {QStringLiteral("SectionName"), 'A', 60}},
                                rows);
}

void TestSweeperScan2::WriteEmptyTables(bool product, bool client, bool material, bool planRoom) {
    if (product)
        WriteProducts({});
    if (client)
        kv::demo::WriteParadoxTable(NativeJoin(FProject, QStringLiteral("Client.db")),
                                    {{QStringLiteral("LinkClientType"), 'I'},
                                     {QStringLiteral("Name"), 'A', 40},
                                     {QStringLiteral("LogoImage"), 'A', 40}},
                                    {});
    if (material)
        kv::demo::WriteParadoxTable(NativeJoin(FProject, QStringLiteral("Material.db")),
                                    {{QStringLiteral("Link_cat"), 'I'},
                                     {QStringLiteral("Desct"), 'A', 60},
                                     {QStringLiteral("MatImage1"), 'A', 40},
                                     {QStringLiteral("MatImage2"), 'A', 40}},
                                    {});
    if (planRoom)
        kv::demo::WriteParadoxTable(NativeJoin(FProject, QStringLiteral("PlanRoom.db")),
                                    {{QStringLiteral("Link_PlanCat"), 'I'},
                                     {QStringLiteral("TabCaption"), 'A', 40},
                                     {QStringLiteral("DrwName"), 'A', 40},
                                     {QStringLiteral("DrwExt"), 'A', 5}},
                                    {});
}

// What the run has done before its scans.
void TestSweeperScan2::Prepare(TMainFrm& window) {
    window.ProjectPath = FProject;
    window.SharedPath = FShared;
    window.qrySweep.Close();
    window.qrySweep.DatabaseName = FProject;
    window.MemoSum->SetUp({20, 40, 200, 360});
    window.cbShowShared->setChecked(true);
}

QStringList TestSweeperScan2::Paragraphs(TMainFrm& window) const {
    return kvtest::MarkedParagraphs(window.MemoSum->document());
}

QStringList TestSweeperScan2::Section(TMainFrm& window, const QString& heading) const {
    const QStringList all = Paragraphs(window);
    const int start = all.indexOf(QStringLiteral("{k}") + heading);
    if (start < 0)
        return {QStringLiteral("<no heading>")};
    QStringList lines;
    for (int i = start; i < all.size(); ++i) {
        lines << all[i];
        if (all[i].isEmpty())
            break;
    }
    return lines;
}

// One Catalog check run: its row lines (in any order, as the grouping gives them), its
// result lines and the three counters.
void TestSweeperScan2::catalogRows_data() {
    QTest::addColumn<Links>("links");
    QTest::addColumn<QStringList>("projectFiles");
    QTest::addColumn<QStringList>("sharedFiles");
    QTest::addColumn<QStringList>("rowLines");
    QTest::addColumn<int>("links_");
    QTest::addColumn<int>("shared");
    QTest::addColumn<int>("missing");

    const QString g = QStringLiteral("{g}\t\t");
    const QString r = QStringLiteral("{r}\t\t");
    QTest::newRow("only in Shared: green")
        << Links{{"Sash window", "handle.jpg"}} << QStringList{} << QStringList{"handle.jpg"}
        << QStringList{g + "handle.jpg SHARED by Sash window"} << 1 << 1 << 0;
    QTest::newRow("nowhere: red") << Links{{"Stable door", "gone.jpg"}} << QStringList{}
                                  << QStringList{}
                                  << QStringList{r + "gone.jpg MISSING from Stable door"} << 1 << 0
                                  << 1;
    QTest::newRow("in the project: no line")
        << Links{{"Flush door", "door.jpg"}} << QStringList{"door.jpg"} << QStringList{}
        << QStringList{} << 1 << 0 << 0;
    QTest::newRow("in both: no line, no count")
        << Links{{"Flush door", "door.jpg"}} << QStringList{"door.jpg"} << QStringList{"door.jpg"}
        << QStringList{} << 1 << 0 << 0;
    QTest::newRow("other letter case counts as present")
        << Links{{"Flush door", "Door02.JPG"}, {"Sash", "HANDLE.jpg"}} << QStringList{"door02.jpg"}
        << QStringList{"handle.JPG"} << QStringList{g + "HANDLE.jpg SHARED by Sash"} << 2 << 1 << 0;
    QTest::newRow("same picture and item twice: one row")
        << Links{{"Panel door", "gone.jpg"}, {"Panel door", "gone.jpg"}} << QStringList{}
        << QStringList{} << QStringList{r + "gone.jpg MISSING from Panel door"} << 1 << 0 << 1;
    QTest::newRow("one picture, two items: two rows")
        << Links{{"Panel door", "gone.jpg"}, {"Garden door", "gone.jpg"}} << QStringList{}
        << QStringList{}
        << QStringList{r + "gone.jpg MISSING from Garden door",
                       r + "gone.jpg MISSING from Panel door"}
        << 2 << 0 << 2;
    QTest::newRow("blank names left out")
        << Links{{"Bay window", Blank()}, {"Bow window", Blank()}} << QStringList{} << QStringList{}
        << QStringList{} << 0 << 0 << 0;
    QTest::newRow("a folder bearing the name is no file")
        << Links{{"Oak door", "oak.jpg"}} << QStringList{"oak.jpg/"} << QStringList{"oak.jpg/"}
        << QStringList{r + "oak.jpg MISSING from Oak door"} << 1 << 0 << 1;
    QTest::newRow("a name with a single quote")
        << Links{{"Porte d'entrée", "bird's eye.png"}} << QStringList{}
        << QStringList{"bird's eye.png"}
        << QStringList{g + "bird's eye.png SHARED by Porte d'entrée"} << 1 << 1 << 0;
}

void TestSweeperScan2::catalogRows() {
    QFETCH(Links, links);
    QFETCH(QStringList, projectFiles);
    QFETCH(QStringList, sharedFiles);
    QFETCH(QStringList, rowLines);
    QFETCH(int, links_);
    QFETCH(int, shared);
    QFETCH(int, missing);

    MakeFolders();
    WriteEmptyTables(false);
    WriteProducts(links);
    const auto make = [](const QString& folder, const QString& name) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + name));
        else
            QVERIFY(WriteFile(folder + QLatin1Char('/') + name, "x"));
    };
    for (const QString& name : projectFiles)
        make(FProject + QStringLiteral("/Graphics"), name);
    for (const QString& name : sharedFiles)
        make(FShared, name);

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.LinkCount = 100; // the scan adds to what the counters hold
    const int repaints = window.MemoSum->RepaintCount();
    window.ScanMissing();
    QCOMPARE(window.MemoSum->RepaintCount(), repaints + 1);

    QStringList section = Section(window, QStringLiteral("a) Catalog @ \\Graphics"));
    QVERIFY(section.size() >= 3);
    QCOMPARE(section.takeFirst(), QStringLiteral("{k}a) Catalog @ \\Graphics"));
    QCOMPARE(section.takeLast(), QString());
    QStringList rows = section.mid(0, rowLines.size());
    rows.sort();
    QCOMPARE(rows, rowLines);
    QStringList results{QStringLiteral("{k}\t%1 items found with linked images.").arg(links_)};
    if (shared > 0)
        results << QStringLiteral("{k}\tIncludes %1 Shared graphics @ %2").arg(shared).arg(FShared);
    results << (missing > 0 ? QStringLiteral("{k}\tIncludes %1 Missing graphics.").arg(missing)
                            : QStringLiteral("{k}\tNone missing."));
    QCOMPARE(section.mid(rowLines.size()), results);
    QCOMPARE(window.LinkCount, 100 + links_);
    QCOMPARE(window.SharedCount, shared);
    QCOMPARE(window.MissingCount, missing);
    QVERIFY(!window.qrySweep.Active());
    QCOMPARE(window.StatusText(0), QStringLiteral("SCAN2"));
    QCOMPARE(window.StatusText(1), QStringLiteral("Sweeping all PlanRoom"));
    QCOMPARE(window.MemoSum->UpdateDepth(), 0);
    QCOMPARE(window.MemoSum->CurrentFormat().foreground().color(), ReportColour::Black);
}

void TestSweeperScan2::materialsLookTwiceImage2OnlyInTheSecondPass() {
    MakeFolders();
    WriteEmptyTables(true, true, false, true);
    kv::demo::WriteParadoxTable(
        NativeJoin(FProject, QStringLiteral("Material.db")),
        {{QStringLiteral("Link_cat"), 'I'},
         {QStringLiteral("Desct"), 'A', 60},
         {QStringLiteral("MatImage1"), 'A', 40},
         {QStringLiteral("MatImage2"), 'A', 40}},
        {{30, QStringLiteral("Crème gloss"), Blank(), QStringLiteral("gloss.jpg")},
         {30, QStringLiteral("Plain board"), Blank(), Blank()},
         {31, QStringLiteral("Slate"), QStringLiteral("slate.jpg"), QStringLiteral("slate.jpg")}});
    QVERIFY(WriteFile(FShared + QStringLiteral("/Materials/slate.jpg"), "s"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.ScanMissing();
    const QString shared = NativeJoin(FShared, QStringLiteral("Materials"));
    QCOMPARE(Section(window, QStringLiteral("c) Materials @ \\Graphics\\Materials")),
             (QStringList{QStringLiteral("{k}c) Materials @ \\Graphics\\Materials"),
                          QStringLiteral("{k}\tIMAGE1"),
                          QStringLiteral("{g}\t\tslate.jpg SHARED by Slate"),
                          QStringLiteral("{k}\t1 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") + shared,
                          QStringLiteral("{k}\tNone missing."), QString()}));
    // The section's empty line ends the first run's block; the image 2 run follows it.
    const QStringList all = Paragraphs(window);
    const int image2 = all.indexOf(QStringLiteral("{k}\tIMAGE2"));
    QVERIFY(image2 > 0);
    QCOMPARE(all.mid(image2 - 1, 7),
             (QStringList{QString(), QStringLiteral("{k}\tIMAGE2"),
                          QStringLiteral("{r}\t\tgloss.jpg MISSING from Crème gloss"),
                          QStringLiteral("{g}\t\tslate.jpg SHARED by Slate"),
                          QStringLiteral("{k}\t2 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") + shared,
                          QStringLiteral("{k}\tIncludes 1 Missing graphics.")}));
    QCOMPARE(window.LinkCount, 3);
    QCOMPARE(window.SharedCount, 2);
    QCOMPARE(window.MissingCount, 1);
}

void TestSweeperScan2::planRoomNamesTheDrawingByNameAndExtension() {
    MakeFolders();
    WriteEmptyTables(true, true, true, false);
    kv::demo::WriteParadoxTable(
        NativeJoin(FProject, QStringLiteral("PlanRoom.db")),
        {{QStringLiteral("Link_PlanCat"), 'I'},
         {QStringLiteral("TabCaption"), 'A', 40},
         {QStringLiteral("DrwName"), 'A', 40},
         {QStringLiteral("DrwExt"), 'A', 5}},
        {{1, QStringLiteral("South"), QStringLiteral("south"), QStringLiteral("dwg")},
         {1, QStringLiteral("Blank drawing"), Blank(), Blank()},
         {1, QStringLiteral("Façade"), QStringLiteral("FACADE"), QStringLiteral("DWG")},
         {3, QStringLiteral("North"), QStringLiteral("north"), QStringLiteral("dwg")},
         {3, QStringLiteral("schedule"), QStringLiteral("schedule"), QStringLiteral("pdf")}});
    QVERIFY(WriteFile(FProject + QStringLiteral("/PlanRoom/facade.dwg"), "d"));
    QVERIFY(WriteFile(FProject + QStringLiteral("/PlanRoom/schedule.pdf"), "p"));
    QVERIFY(WriteFile(FShared + QStringLiteral("/north.dwg"), "n"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.ScanMissing();
    // Ordered by caption; the blank drawing names no file and is missing.
    QCOMPARE(Section(window, QStringLiteral("d) PlanRoom @ \\PlanRoom")),
             (QStringList{QStringLiteral("{k}d) PlanRoom @ \\PlanRoom"),
                          QStringLiteral("{r}\t\t MISSING from Blank drawing"),
                          QStringLiteral("{g}\t\tnorth.dwg SHARED by North"),
                          QStringLiteral("{r}\t\tsouth.dwg MISSING from South"),
                          QStringLiteral("{k}\t5 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") + FShared,
                          QStringLiteral("{k}\tIncludes 2 Missing graphics."), QString()}));
}

void TestSweeperScan2::missingFolderStillSweptAndDownloadWritesNoLine() {
    QVERIFY(QDir().mkpath(FProject + QStringLiteral("/Graphics/Materials")));
    QVERIFY(QDir().mkpath(FProject + QStringLiteral("/PlanRoom")));
    QVERIFY(QDir().mkpath(FShared + QStringLiteral("/Logos")));
    WriteEmptyTables(true, false, true, true);
    kv::demo::WriteParadoxTable(NativeJoin(FProject, QStringLiteral("Client.db")),
                                {{QStringLiteral("LinkClientType"), 'I'},
                                 {QStringLiteral("Name"), 'A', 40},
                                 {QStringLiteral("LogoImage"), 'A', 40}},
                                {{1, QStringLiteral("Builders Ltd"), QStringLiteral("logo.png")},
                                 {1, QStringLiteral("Mr Smith"), QStringLiteral("none.png")}});
    QVERIFY(WriteFile(FShared + QStringLiteral("/Logos/logo.png"), "l"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.cbDownloadFromShared->setChecked(true);
    window.ScanMissing();
    QStringList section = Section(window, QStringLiteral("b) Logos @ \\Graphics\\Logos"));
    const QStringList head = section.mid(0, 2);
    QCOMPARE(head, (QStringList{QStringLiteral("{k}b) Logos @ \\Graphics\\Logos"),
                                QStringLiteral("{k}\tFolder Missing")}));
    QStringList rows = section.mid(2, 2);
    rows.sort();
    QCOMPARE(rows, (QStringList{QStringLiteral("{g}\t\tlogo.png SHARED by Builders Ltd"),
                                QStringLiteral("{r}\t\tnone.png MISSING from Mr Smith")}));
    QCOMPARE(section.mid(4),
             (QStringList{QStringLiteral("{k}\t2 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") +
                              NativeJoin(FShared, QStringLiteral("Logos")),
                          QStringLiteral("{k}\tIncludes 1 Missing graphics."), QString()}));
    QVERIFY(!QFileInfo::exists(FProject + QStringLiteral("/Graphics/Logos")));
    QCOMPARE(window.SharedCount, 1);
    QCOMPARE(window.MissingCount, 1);
    // The other sections' folders are there: no "Folder Missing" of theirs.
    QCOMPARE(Paragraphs(window).count(QStringLiteral("{k}\tFolder Missing")), 1);
}

void TestSweeperScan2::openErrorEndsOnlyItsSection() {
    MakeFolders();
    WriteEmptyTables(true, true, false, true);
    QVERIFY(WriteFile(FProject + QStringLiteral("/PlanRoom.db"), "not a table"));
    WriteProducts({{"Door", "gone.jpg"}});

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.ScanMissing();
    const QStringList materials =
        Section(window, QStringLiteral("c) Materials @ \\Graphics\\Materials"));
    QCOMPARE(materials.size(), 3);
    QVERIFY2(materials[1].startsWith(QStringLiteral("{k}Open Error: ")) &&
                 materials[1].size() > QStringLiteral("{k}Open Error: ").size(),
             qPrintable(materials[1]));
    QCOMPARE(materials[2], QString());
    const QStringList planRoom = Section(window, QStringLiteral("d) PlanRoom @ \\PlanRoom"));
    QCOMPARE(planRoom.size(), 3);
    QVERIFY(planRoom[1].startsWith(QStringLiteral("{k}Open Error: ")));
    // The sections before went their way; the failed ones added nothing.
    QCOMPARE(Section(window, QStringLiteral("b) Logos @ \\Graphics\\Logos")),
             (QStringList{QStringLiteral("{k}b) Logos @ \\Graphics\\Logos"),
                          QStringLiteral("{k}\t0 items found with linked images."),
                          QStringLiteral("{k}\tNone missing."), QString()}));
    QCOMPARE(window.LinkCount, 1);
    QCOMPARE(window.MissingCount, 1);
    QVERIFY(FBoxes.errors.isEmpty() && FBoxes.messages.isEmpty());
    // The block ends with the page's title first and the last section's empty line.
    const QStringList all = Paragraphs(window);
    QCOMPARE(all.mid(0, 4),
             (QStringList{QStringLiteral("{k}") + Rule,
                          QStringLiteral("{k}** SCAN 2 ** Files missing from project"),
                          QStringLiteral("{k}") + Rule, QString()}));
    QVERIFY(!window.qrySweep.Active());
}

void TestSweeperScan2::hiddenSharedRowsStillCountAndDownload() {
    MakeFolders();
    WriteEmptyTables(false);
    WriteProducts({{"Sash", "handle.jpg"}});
    QVERIFY(WriteFile(FShared + QStringLiteral("/handle.jpg"), "h"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.cbShowShared->setChecked(false);
    window.cbDownloadFromShared->setChecked(true);
    window.ScanMissing();
    const QString target = NativeJoin(FProject, QStringLiteral("Graphics/handle.jpg"));
    QCOMPARE(Section(window, QStringLiteral("a) Catalog @ \\Graphics")),
             (QStringList{QStringLiteral("{k}a) Catalog @ \\Graphics"),
                          QStringLiteral("{k}\t\t>COPIED shared to: ") + target,
                          QStringLiteral("{k}\t1 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") + FShared,
                          QStringLiteral("{k}\tNone missing."), QString()}));
    QCOMPARE(ReadFile(target), QByteArray("h"));
    QCOMPARE(window.SharedCount, 1);
}

// The armed copies of one Catalog row: (table name, files in the project and in Shared,
// boxes) -> the row's lines and the files afterwards.
void TestSweeperScan2::copies_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("projectFile"); // as the project folder spells it; "" none
    QTest::addColumn<QString>("sharedFile");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QStringList>("lines");    // %P project folder, %S Shared folder
    QTest::addColumn<QString>("projectAfter"); // the file the project then holds, "" none
    QTest::addColumn<QString>("sharedAfter");

    QTest::newRow("upload") << "door.jpg"
                            << "door.jpg"
                            << "" << true << false
                            << QStringList{"{k}\t\t>COPIED %P/door.jpg to: \\Shared"} << "door.jpg"
                            << "door.jpg";
    QTest::newRow("upload takes the file as the folder spells it")
        << "Door.JPG"
        << "door.jpg"
        << "" << true << false << QStringList{"{k}\t\t>COPIED %P/Door.JPG to: \\Shared"}
        << "door.jpg"
        << "Door.JPG";
    QTest::newRow("upload not armed") << "door.jpg"
                                      << "door.jpg"
                                      << "" << false << true << QStringList{} << "door.jpg"
                                      << "";
    QTest::newRow("upload: Shared has it in other case")
        << "door.jpg"
        << "door.jpg"
        << "DOOR.JPG" << true << true << QStringList{} << "door.jpg"
        << "DOOR.JPG";
    QTest::newRow("upload: a folder in Shared bears the name")
        << "door.jpg"
        << "door.jpg"
        << "door.jpg/" << true << false << QStringList{} << "door.jpg"
        << "door.jpg/";
    QTest::newRow("download") << "handle.jpg"
                              << ""
                              << "handle.jpg" << false << true
                              << QStringList{"{g}\t\thandle.jpg SHARED by Item",
                                             "{k}\t\t>COPIED shared to: %P/handle.jpg"}
                              << "handle.jpg"
                              << "handle.jpg";
    QTest::newRow("download takes the file as Shared spells it")
        << "Handle.jpg"
        << ""
        << "HANDLE.JPG" << true << true
        << QStringList{"{g}\t\tHandle.jpg SHARED by Item",
                       "{k}\t\t>COPIED shared to: %P/Handle.jpg"}
        << "Handle.jpg"
        << "HANDLE.JPG";
    QTest::newRow("download not armed")
        << "handle.jpg"
        << ""
        << "handle.jpg" << true << false << QStringList{"{g}\t\thandle.jpg SHARED by Item"} << ""
        << "handle.jpg";
    QTest::newRow("download: a folder in the project bears the name")
        << "handle.jpg"
        << "handle.jpg/"
        << "handle.jpg" << false << true << QStringList{"{g}\t\thandle.jpg SHARED by Item"}
        << "handle.jpg/"
        << "handle.jpg";
}

void TestSweeperScan2::copies() {
    QFETCH(QString, name);
    QFETCH(QString, projectFile);
    QFETCH(QString, sharedFile);
    QFETCH(bool, upload);
    QFETCH(bool, download);
    QFETCH(QStringList, lines);
    QFETCH(QString, projectAfter);
    QFETCH(QString, sharedAfter);

    MakeFolders();
    WriteEmptyTables(false);
    WriteProducts({{"Item", name}});
    const QString graphics = FProject + QStringLiteral("/Graphics");
    const auto make = [](const QString& folder, const QString& file, const QByteArray& bytes) {
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + file));
        else if (!file.isEmpty())
            QVERIFY(WriteFile(folder + QLatin1Char('/') + file, bytes));
    };
    make(graphics, projectFile, "project");
    make(FShared, sharedFile, "shared");
    const QByteArray content = projectFile.isEmpty() ? "shared" : "project";

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.cbUploadToShared->setChecked(upload);
    window.cbDownloadFromShared->setChecked(download);
    window.ScanMissing();

    QStringList expected;
    for (QString line : lines)
        expected << line.replace(QStringLiteral("%P/"),
                                 kvtest::Native(graphics) + QDir::separator());
    const QStringList section = Section(window, QStringLiteral("a) Catalog @ \\Graphics"));
    QCOMPARE(section.mid(1, expected.size()), expected);
    QVERIFY(section.value(1 + expected.size()).startsWith(QStringLiteral("{k}\t1 items")));

    // What each folder holds afterwards: the one file (or folder) of that name, untouched
    // unless it is the copy.
    const auto holds = [](const QString& folder) {
        QStringList names;
        for (const QFileInfo& info :
             QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            names << info.fileName() + (info.isDir() ? QStringLiteral("/") : QString());
        names.removeAll(QStringLiteral("Logos/"));
        names.removeAll(QStringLiteral("Materials/"));
        return names.join(QLatin1Char(','));
    };
    QCOMPARE(holds(graphics), projectAfter);
    QCOMPARE(holds(FShared), sharedAfter);
    if (!projectAfter.endsWith(QLatin1Char('/')) && !projectAfter.isEmpty())
        QCOMPARE(ReadFile(graphics + QLatin1Char('/') + projectAfter),
                 projectFile.isEmpty() ? QByteArray("shared") : QByteArray("project"));
    if (!sharedAfter.endsWith(QLatin1Char('/')) && !sharedAfter.isEmpty())
        QCOMPARE(ReadFile(FShared + QLatin1Char('/') + sharedAfter),
                 sharedFile.isEmpty() ? QByteArray("project") : QByteArray("shared"));
    Q_UNUSED(content);
}

void TestSweeperScan2::downloadOfOneFileForTwoItemsCopiesOnce() {
    MakeFolders();
    WriteEmptyTables(false);
    WriteProducts({{"Garden door", "handle.jpg"}, {"Sash", "handle.jpg"}});
    QVERIFY(WriteFile(FShared + QStringLiteral("/handle.jpg"), "h"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.cbDownloadFromShared->setChecked(true);
    window.ScanMissing();
    const QStringList section = Section(window, QStringLiteral("a) Catalog @ \\Graphics"));
    QVERIFY2(section.size() == 7, qPrintable(section.join(QLatin1Char('|'))));
    QVERIFY(section[1].startsWith(QStringLiteral("{g}\t\thandle.jpg SHARED by ")));
    QCOMPARE(section[2], QStringLiteral("{k}\t\t>COPIED shared to: ") +
                             NativeJoin(FProject, QStringLiteral("Graphics/handle.jpg")));
    QCOMPARE(section.mid(3),
             (QStringList{QStringLiteral("{k}\t2 items found with linked images."),
                          QStringLiteral("{k}\tIncludes 1 Shared graphics @ ") + FShared,
                          QStringLiteral("{k}\tNone missing."), QString()}));
    QCOMPARE(window.LinkCount, 2);
    QCOMPARE(window.SharedCount, 1);
}

// A name from a table that reaches outside its folder names no file: it is missing, and with
// both copies armed nothing anywhere is written.
void TestSweeperScan2::unsafeNamesAreNeverCopied() {
    MakeFolders();
    WriteEmptyTables(false);
    WriteProducts({{"Up", "../outside.jpg"},
                   {"Up back", "..\\outside.jpg"},
                   {"Dots", ".."},
                   {"Drive", "C:outside.jpg"},
                   {"Deep", "Logos/logo.png"}});
    // Each name would find a file if it were joined to the folders as it stands.
    QVERIFY(WriteFile(FProject + QStringLiteral("/outside.jpg"), "p"));
    QVERIFY(WriteFile(FData + QStringLiteral("/outside.jpg"), "d"));
    QVERIFY(WriteFile(FProject + QStringLiteral("/Graphics/Logos/logo.png"), "l"));
    QVERIFY(WriteFile(FShared + QStringLiteral("/Logos/logo.png"), "s"));
    const QMap<QString, QByteArray> before = Snapshot(FTemp->path());

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.cbUploadToShared->setChecked(true);
    window.cbDownloadFromShared->setChecked(true);
    window.ScanMissing();
    QStringList section = Section(window, QStringLiteral("a) Catalog @ \\Graphics"));
    QCOMPARE(section.size(), 5 + 4);
    QStringList rows = section.mid(1, 5);
    rows.sort();
    QStringList expected{QStringLiteral("{r}\t\t.. MISSING from Dots"),
                         QStringLiteral("{r}\t\t../outside.jpg MISSING from Up"),
                         QStringLiteral("{r}\t\tC:outside.jpg MISSING from Drive"),
                         QStringLiteral("{r}\t\tLogos/logo.png MISSING from Deep"),
                         QStringLiteral("{r}\t\t..\\outside.jpg MISSING from Up back")};
    expected.sort();
    QCOMPARE(rows, expected);
    QCOMPARE(window.MissingCount, 5);
    QCOMPARE(Snapshot(FTemp->path()), before);
}

// The demo project holds every case at once, accents and quotes included.
void TestSweeperScan2::wholeDemoProject() {
    kv::demo::Options options;
    options.projects = 1;
    options.products = 11; // the fixed cases only
    options.reservedLibrary = false;
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("demo")));
    FShared = NativeJoin(FData, QStringLiteral("Shared"));
    const kv::demo::Summary demo = kv::demo::MakeDataFolder(FData, options);
    FProject = NativeJoin(FData, QStringLiteral("Projects/") + demo.shortNames.first());

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.ScanMissing();
    const QStringList all = Paragraphs(window);
    for (const QString& line : {QStringLiteral("{r}\t\tmissing-door.jpg MISSING from Stable door"),
                                QStringLiteral("{g}\t\tshared-handle.jpg SHARED by Sash window"),
                                QStringLiteral("{g}\t\tshared-logo.png SHARED by Builders Ltd"),
                                QStringLiteral("{r}\t\tmissing-logo.png MISSING from Mr Smith"),
                                QStringLiteral("{g}\t\tshared-oak.jpg SHARED by Slate tile"),
                                QStringLiteral("{r}\t\tmissing-stone.jpg MISSING from Stone tile"),
                                QStringLiteral("{g}\t\tshared-plan.dwg SHARED by South elevation"),
                                QStringLiteral("{r}\t\tnorth.dwg MISSING from North elevation"),
                                QStringLiteral("{r}\t\t MISSING from Blank drawing"),
                                QStringLiteral("{k}\t9 items found with linked images.")})
        QVERIFY2(all.contains(line), qPrintable(line));
    QCOMPARE(all.filter(QStringLiteral("{g}")).size(), 4);
    QCOMPARE(all.filter(QStringLiteral("{r}")).size(), 5);
    QCOMPARE(window.LinkCount, 27);
    QCOMPARE(window.SharedCount, 4);
    QCOMPARE(window.MissingCount, 5);
    QCOMPARE(all.filter(QStringLiteral("Open Error")), QStringList());
}

// Thousands of pictures and many rows: each folder is listed once per section, so the check
// stays linear.
void TestSweeperScan2::manyPicturesAndRows() {
    MakeFolders();
    WriteEmptyTables(false);
    Links links;
    const int rows = 20000;
    for (int i = 0; i < rows; ++i)
        links.append({QStringLiteral("Product %1").arg(i), QStringLiteral("p%1.jpg").arg(i)});
    WriteProducts(links);
    for (int i = 0; i < rows; i += 4)
        QVERIFY(WriteFile(FProject + QStringLiteral("/Graphics/P%1.JPG").arg(i), "x"));
    for (int i = 1; i < rows; i += 4)
        QVERIFY(WriteFile(FShared + QStringLiteral("/p%1.jpg").arg(i), "x"));

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    QElapsedTimer timer;
    timer.start();
    window.ScanMissing();
    qInfo("SCAN2 of %d rows against %d pictures: %lld ms", rows, rows / 2, timer.elapsed());
    QCOMPARE(window.LinkCount, rows);
    QCOMPARE(window.SharedCount, rows / 4);
    QCOMPARE(window.MissingCount, rows / 2);
    QCOMPARE(window.ProgressBar1->maximum(), 0); // the last run (PlanRoom) has no rows
}

void TestSweeperScan2::totals() {
    const QString g = FProject + QStringLiteral("/Graphics");
    QVERIFY(WriteFile(g + QStringLiteral("/a.jpg"), QByteArray(100, 'a')));
    QVERIFY(WriteFile(g + QStringLiteral("/b.png"), QByteArray(2000, 'b')));
    QVERIFY(WriteFile(g + QStringLiteral("/.hidden.jpg"), QByteArray(50, 'h')));
    QVERIFY(WriteFile(g + QStringLiteral("/Old/c.jpg"), QByteArray(7, 'c'))); // sub-folder
    QVERIFY(WriteFile(g + QStringLiteral("/Materials/m.jpg"), QByteArray(1000, 'm')));
    QVERIFY(WriteFile(g + QStringLiteral("/Materials/Sub/s.jpg"), QByteArray(9, 's')));
    QVERIFY(WriteFile(FProject + QStringLiteral("/PlanRoom/p.dwg"), QByteArray(5000, 'p')));
    QVERIFY(WriteFile(FProject + QStringLiteral("/Product.db"), QByteArray(300, 't')));
    // No Logos folder: the other two are counted all the same.

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.TotalFileCount = 77;
    window.TotalFileSize = 77;
    window.CountProjectFiles();
    QCOMPARE(window.TotalFileCount, 4);
    QCOMPARE(window.TotalFileSize, 3150);

    qint32 count = 0;
    qint32 size = 0;
    AddFolderStats(NativeJoin(FProject, QStringLiteral("Graphics/Logos")), count, size);
    QCOMPARE(count, 0);
    QCOMPARE(size, 0);
    // Beyond the 32-bit range the size stays at its largest value rather than turning negative.
    size = std::numeric_limits<qint32>::max() - 10;
    AddFolderStats(NativeJoin(FProject, QStringLiteral("Graphics")), count, size);
    QCOMPARE(count, 3);
    QCOMPARE(size, std::numeric_limits<qint32>::max());
}

void TestSweeperScan2::totalsOfAnEmptyProject() {
    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.CountProjectFiles();
    QCOMPARE(window.TotalFileCount, 0);
    QCOMPARE(window.TotalFileSize, 0);
}

void TestSweeperScan2::summaryLines_data() {
    QTest::addColumn<QList<int>>("counters"); // size, count, links, missing, orphans, shared, dups
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("nothing") << QList<int>{0, 0, 0, 0, 0, 0, 0} << QStringLiteral(" bytes");
    QTest::newRow("some") << QList<int>{1536, 12, 27, 5, 3, 4, 2} << SizeText(1536);
    QTest::newRow("megabytes") << QList<int>{2000000, 1, 1, 0, 0, 0, 0} << SizeText(2000000);
}

void TestSweeperScan2::summaryLines() {
    QFETCH(QList<int>, counters);
    QFETCH(QString, sizeText);

    TMainFrm window({FTemp->path(), {}});
    Prepare(window);
    window.MemoSum->Line(QStringLiteral("before"));
    window.ProgressBar1->setMaximum(10);
    window.ProgressBar1->setValue(5);
    window.SetStatus(1, QStringLiteral("step"));
    window.TotalFileSize = counters[0];
    window.TotalFileCount = counters[1];
    window.LinkCount = counters[2];
    window.MissingCount = counters[3];
    window.OrphanCount = counters[4];
    window.SharedCount = counters[5];
    window.DuplicateCount = counters[6];
    const int repaints = window.MemoSum->RepaintCount();
    window.ScanSummary();

    const QString k = QStringLiteral("{k}");
    const auto n = [&](int i) { return QString::number(counters[i]); };
    QCOMPARE(
        Paragraphs(window),
        (QStringList{k + "before", k + Rule, k + "** SCAN Summary", k + Rule, QString(),
                     k + "File count\t" + n(1), k + "File size\t" + sizeText,
                     k + "Link count\t" + n(2) + "\t: Links may reference identical files.",
                     QString(), k + "Orphans\t" + n(4) + "\t: Files not used and may be deleted.",
                     k + "Missing\t" + n(3),
                     k + "Shared\t" + n(5) +
                         "\t: Files not with project but located in folder \\Shared. Minimizes "
                         "project size.",
                     k + "Duplicates\t" + n(6) +
                         "\t: Files located in both project and folder "
                         "\\Shared.",
                     QString(), QString()}));
    QCOMPARE(window.StatusText(0), QStringLiteral("SCANSUM"));
    QCOMPARE(window.StatusText(1), QString());
    QCOMPARE(window.ProgressBar1->value(), 0);
    QCOMPARE(window.MemoSum->RepaintCount(), repaints + 1);
}

QTEST_MAIN(TestSweeperScan2)
#include "test_sweeper_scan2.moc"
