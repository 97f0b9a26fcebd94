// The Material and PlanRoom listings, read back from their pages by text and colour.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QComboBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QtTest>

using kv::demo::FieldSpec;
using kv::demo::WriteParadoxTable;

namespace {

const QString Rule(40, QLatin1Char('='));

const QList<FieldSpec> ProdLibFields = {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}};
const QList<FieldSpec> ProdCatFields = {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}};
const QList<FieldSpec> MaterialFields = {
    {"Link_cat", 'I'}, {"Desct", 'A', 60}, {"MatImage1", 'A', 40}, {"MatImage2", 'A', 40}};
const QList<FieldSpec> PlanCatFields = {
    {"Link_PlanCat", 'I'}, {"Class", 'A', 1}, {"Name", 'A', 40}};
const QList<FieldSpec> PlanRoomFields = {
    {"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 5}};

// A table's text field: an empty text stands for a blank field, as the product leaves it.
QVariant Text(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The lines a listing writes below its framed legend (heading, body and "DONE."), marked.
QStringList Body(const ReportPage* page) {
    const QStringList all = kvtest::MarkedParagraphs(page->document());
    const int second = all.lastIndexOf(QStringLiteral("{k}") + Rule);
    return second < 0 ? all : all.mid(second + 2);
}

} // namespace

class TestSweeperListMatPlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noProjectLeavesBothPagesAsTheyWere();

    void materialPageOfTheDemoProject();
    void materialLine_data();
    void materialLine();
    void materialLibrariesCategoriesAndLevels();
    void materialMissingTable_data();
    void materialMissingTable();
    void materialFieldMissing();

    void planRoomPageOfTheDemoProject();
    void drawingLine_data();
    void drawingLine();
    void planRoomMissingTable_data();
    void planRoomMissingTable();

private:
    QString MakeDemo();
    void Touch(const QStringList& files);
    std::unique_ptr<TMainFrm> Window(const QString& project);

    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    QString FProject;
    QString FShared;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperListMatPlan::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperListMatPlan::init() {
    FTemp.reset(new QTemporaryDir);
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    FProject = kvtest::Native(FData + QStringLiteral("/Projects/P1"));
    FShared = kvtest::Native(FData + QStringLiteral("/Shared"));
    QDir().mkpath(FProject);
    QDir().mkpath(FShared);
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
}

void TestSweeperListMatPlan::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

// The maker's data folder with one project; returns that project's folder.
QString TestSweeperListMatPlan::MakeDemo() {
    kv::demo::Options options;
    options.projects = 1;
    options.products = 11;
    options.pictureSize = 8;
    options.overwrite = true;
    const kv::demo::Summary demo = kv::demo::MakeDataFolder(FData, options);
    return kvtest::Native(FData + QStringLiteral("/Projects/") + demo.shortNames.first());
}

// Files relative to the data folder; a trailing "/" makes a folder of that name instead.
void TestSweeperListMatPlan::Touch(const QStringList& files) {
    for (const QString& file : files) {
        const QString path = FData + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(kvtest::TouchFile(path));
    }
}

std::unique_ptr<TMainFrm> TestSweeperListMatPlan::Window(const QString& project) {
    auto window = std::make_unique<TMainFrm>(TStartInfo{FTemp->path(), {}});
    {
        const QSignalBlocker blocker(window->comboProjects);
        window->comboProjects->addItem(QStringLiteral("Harbour View Offices"));
    }
    window->ProjectPath = project;
    window->SharedPath = FShared;
    return window;
}

void TestSweeperListMatPlan::noProjectLeavesBothPagesAsTheyWere() {
    auto window = Window(QString());
    window->MemoMat->Line(QStringLiteral("materials of the last run"));
    window->MemoPlan->Line(QStringLiteral("drawings of the last run"));
    window->qryItem.SQL.Add(QStringLiteral("SELECT * FROM Client"));
    window->ListMaterials();
    window->ListPlanRoom();
    QCOMPARE(window->MemoMat->toPlainText(), QStringLiteral("materials of the last run\n"));
    QCOMPARE(window->MemoPlan->toPlainText(), QStringLiteral("drawings of the last run\n"));
    QCOMPARE(window->qryItem.SQL.Count(), 0);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListMatPlan::materialPageOfTheDemoProject() {
    const QString project = MakeDemo();
    auto window = Window(project);
    window->ListMaterials();

    const QStringList all = kvtest::MarkedParagraphs(window->MemoMat->document());
    QCOMPARE(all.mid(0, 10),
             (QStringList{"{k}Graphics for project: Harbour View Offices", "{k}\t" + project, "",
                          "{k}" + Rule, "{k}** Material ** Graphics legend.", "{g}\tSHARED",
                          "{b}\tDUPLICATED", "{r}\tMISSING", "{k}" + Rule, ""}));
    // Level 5 and level 7 libraries stay off the page; names differing from their files only
    // in letter case are found; a blank name leaves its place in the bracket empty.
    QCOMPARE(Body(window->MemoMat),
             (QStringList{"{k}Finishes", "{k}\tPaint",
                          QString::fromUtf8("{k}\t\tCrème gloss\t[, o'brien tile.jpg]"),
                          "{k}\t\tWhite emulsion\t[white.jpg, White-Detail.jpg]", "{k}\tTiles",
                          "{k}\t\tSlate tile\t[{g}shared-oak.jpg{k}, ]",
                          "{k}\t\tStone tile\t[{b}dup-stone.jpg{k}, {r}missing-stone.jpg{k}]", "",
                          "{k}Flooring", "{k}\tTimber floors", "{k}\t\tPlain board", "", "{k}DONE.",
                          ""}));
    for (QTextBlock block = window->MemoMat->document()->begin(); block.isValid();
         block = block.next())
        QCOMPARE(kvtest::TabStopsInPoints(block), (QList<qreal>{20, 40, 200, 360}));
    QVERIFY(FBoxes.messages.isEmpty());
    QCOMPARE(window->StatusText(0), QStringLiteral("MATERIAL"));
    QCOMPARE(window->StatusText(1), QStringLiteral("Flooring"));
    QCOMPARE(window->ProgressBar1->maximum(), 2);
    QCOMPARE(window->ProgressBar1->value(), 2);
    for (kv::TQuery* query : {&window->qryLv1, &window->qryLv2, &window->qryItem})
        QVERIFY(!query->Active());
    QCOMPARE(window->qryItem.SQL.Lines(),
             QStringList{"SELECT * FROM Material WHERE Link_cat=:Cat ORDER BY Desct"});
}

void TestSweeperListMatPlan::materialLine_data() {
    QTest::addColumn<QString>("image1");
    QTest::addColumn<QString>("image2");
    QTest::addColumn<QString>("line");

    // blue: in both material folders; black: in the project's only; green: in Shared's only;
    // red: in neither.
    const struct {
        const char* tag;
        QString name;
        QString marked;
    } cases[] = {
        {"blue", "both.jpg", "{b}both.jpg{k}"},
        {"black", "proj.jpg", "proj.jpg"},
        {"green", "shared.jpg", "{g}shared.jpg{k}"},
        {"red", "none.jpg", "{r}none.jpg{k}"},
    };
    for (const auto& c : cases) {
        QTest::newRow(qPrintable(QStringLiteral("first only, %1").arg(c.tag)))
            << c.name << QString() << "{k}\t\tStone\t[" + c.marked + ", ]";
        QTest::newRow(qPrintable(QStringLiteral("second only, %1").arg(c.tag)))
            << QString() << c.name << "{k}\t\tStone\t[, " + c.marked + "]";
    }
    QTest::newRow("two names, two colours") << "shared.jpg"
                                            << "both.jpg"
                                            << "{k}\t\tStone\t[{g}shared.jpg{k}, {b}both.jpg{k}]";
    QTest::newRow("two names, the first missing") << "none.jpg"
                                                  << "proj.jpg"
                                                  << "{k}\t\tStone\t[{r}none.jpg{k}, proj.jpg]";
    QTest::newRow("no pictures: no bracket") << QString() << QString() << "{k}\t\tStone";
    QTest::newRow("letter case differs in both folders")
        << "BOTH.JPG"
        << "Shared.Jpg"
        << "{k}\t\tStone\t[{b}BOTH.JPG{k}, {g}Shared.Jpg{k}]";
    QTest::newRow("in the root of Shared only: absent from Shared")
        << "root.jpg" << QString() << "{k}\t\tStone\t[{r}root.jpg{k}, ]";
    QTest::newRow("in the project's Graphics only: absent from the project")
        << "graphics.jpg" << QString() << "{k}\t\tStone\t[{r}graphics.jpg{k}, ]";
    QTest::newRow("folders of that name are no files")
        << "folder.jpg" << QString() << "{k}\t\tStone\t[{r}folder.jpg{k}, ]";
    QTest::newRow("a name reaching outside the folder names no file")
        << "../Materials/shared.jpg"
        << "..\\..\\Graphics\\graphics.jpg"
        << "{k}\t\tStone\t[{r}../Materials/shared.jpg{k}, {r}..\\..\\Graphics\\graphics.jpg{k}]";
}

void TestSweeperListMatPlan::materialLine() {
    QFETCH(QString, image1);
    QFETCH(QString, image2);
    QFETCH(QString, line);
    Touch({"Projects/P1/Graphics/Materials/both.jpg", "Shared/Materials/both.jpg",
           "Projects/P1/Graphics/Materials/proj.jpg", "Shared/Materials/shared.jpg",
           "Shared/root.jpg", "Projects/P1/Graphics/graphics.jpg",
           "Projects/P1/Graphics/Materials/folder.jpg/", "Shared/Materials/folder.jpg/"});
    WriteParadoxTable(FProject + "/Prod_lib.db", ProdLibFields, {{1, 6, "Stones"}});
    WriteParadoxTable(FProject + "/Prod_cat.db", ProdCatFields, {{10, 1, "Granite"}});
    WriteParadoxTable(FProject + "/Material.db", MaterialFields,
                      {{10, "Stone", Text(image1), Text(image2)}});
    auto window = Window(FProject);
    window->ListMaterials();
    QCOMPARE(Body(window->MemoMat),
             (QStringList{"{k}Stones", "{k}\tGranite", line, "", "{k}DONE.", ""}));
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListMatPlan::materialLibrariesCategoriesAndLevels() {
    WriteParadoxTable(FProject + "/Prod_lib.db", ProdLibFields,
                      {{1, 5, "Doors"},
                       {2, 6, "Stones"},
                       {3, 6, "bare library"},
                       {4, 7, "Archive"},
                       {5, 0, "No level"}});
    WriteParadoxTable(FProject + "/Prod_cat.db", ProdCatFields,
                      {{10, 2, "Granite"},
                       {11, 2, "basalt"},
                       {12, 1, "Internal doors"},
                       {13, 4, "Old stock"},
                       {14, 5, "Loose"}});
    WriteParadoxTable(FProject + "/Material.db", MaterialFields,
                      {{10, "Grey granite", QVariant(), QVariant()},
                       {10, "black granite", QVariant(), QVariant()},
                       {12, "Door stone", QVariant(), QVariant()},
                       {13, "Archived stone", QVariant(), QVariant()},
                       {14, "Loose stone", QVariant(), QVariant()}});
    auto window = Window(FProject);
    QList<int> positions;
    connect(window->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
        if (value > 0)
            positions << value;
    });
    window->ListMaterials();
    // A library without categories has its empty line at once; a category without materials
    // is followed by the next category.
    QCOMPARE(Body(window->MemoMat),
             (QStringList{"{k}bare library", "", "{k}Stones", "{k}\tbasalt", "{k}\tGranite",
                          "{k}\t\tblack granite", "{k}\t\tGrey granite", "", "{k}DONE.", ""}));
    QCOMPARE(positions, (QList<int>{1, 2}));
    QCOMPARE(window->StatusText(1), QStringLiteral("Stones"));
}

void TestSweeperListMatPlan::materialMissingTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("body");
    QTest::newRow("Material") << "Material.db"
                              << QStringList{"{k}bare library", "",         "{k}Stones",
                                             "{k}\tGranite",    "{k}DONE.", ""};
    QTest::newRow("Prod_cat") << "Prod_cat.db" << QStringList{"{k}bare library", "{k}DONE.", ""};
    QTest::newRow("Prod_lib") << "Prod_lib.db" << QStringList{"{k}DONE.", ""};
}

void TestSweeperListMatPlan::materialMissingTable() {
    QFETCH(QString, table);
    QFETCH(QStringList, body);
    WriteParadoxTable(FProject + "/Prod_lib.db", ProdLibFields,
                      {{2, 6, "Stones"}, {3, 6, "bare library"}});
    WriteParadoxTable(FProject + "/Prod_cat.db", ProdCatFields,
                      {{10, 2, "Granite"}, {11, 2, "Slate"}});
    WriteParadoxTable(FProject + "/Material.db", MaterialFields,
                      {{10, "Grey granite", "grey.jpg", QVariant()}});
    QVERIFY(QFile::remove(FProject + QLatin1Char('/') + table));
    auto window = Window(FProject);
    window->ListMaterials();
    QCOMPARE(Body(window->MemoMat), body);
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(table), qPrintable(FBoxes.messages.first()));
    QVERIFY(FBoxes.errors.isEmpty());
    for (kv::TQuery* query : {&window->qryLv1, &window->qryLv2, &window->qryItem})
        QVERIFY(!query->Active());
    QVERIFY(window->MemoMat->updatesEnabled());
}

void TestSweeperListMatPlan::materialFieldMissing() {
    WriteParadoxTable(FProject + "/Prod_lib.db", ProdLibFields, {{2, 6, "Stones"}});
    WriteParadoxTable(FProject + "/Prod_cat.db", ProdCatFields,
                      {{10, 2, "Granite"}, {11, 2, "Slate"}});
    WriteParadoxTable(FProject + "/Material.db",
                      {{"Link_cat", 'I'}, {"Desct", 'A', 60}, {"MatImage1", 'A', 40}},
                      {{10, "Grey granite", "grey.jpg"}});
    auto window = Window(FProject);
    window->ListMaterials();
    QCOMPARE(Body(window->MemoMat), (QStringList{"{k}Stones", "{k}\tGranite", "{k}DONE.", ""}));
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(QStringLiteral("MatImage2")),
             qPrintable(FBoxes.messages.first()));
    QVERIFY(!window->qryItem.Active());
}

void TestSweeperListMatPlan::planRoomPageOfTheDemoProject() {
    const QString project = MakeDemo();
    auto window = Window(project);
    QList<int> positions;
    connect(window->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
        if (value > 0)
            positions << value;
    });
    window->ListPlanRoom();

    const QStringList all = kvtest::MarkedParagraphs(window->MemoPlan->document());
    QCOMPARE(all.mid(0, 8),
             (QStringList{"{k}Graphics for project: Harbour View Offices", "{k}\t" + project, "",
                          "{k}" + Rule, "{k}** PlanRoom ** Graphics legend.", "{r}\tMISSING",
                          "{k}" + Rule, ""}));
    // Class "X" stays off the page; a drawing only in Shared is red; letter case is ignored;
    // a drawing without a file name has no bracket.
    QCOMPARE(Body(window->MemoPlan),
             (QStringList{"{k}\t**DRAWINGS**", "{k}elevations",
                          "{k}\tNorth elevation\t\t[{r}north.dwg{k}]",
                          "{k}\tSouth elevation\t\t[{r}shared-plan.dwg{k}]", "", "{k}Ground floor",
                          QString::fromUtf8("{k}\tFaçade detail\t\t[FACADE.DWG]"),
                          "{k}\tGround floor plan\t\t[gf-plan.dwg]", "", "{k}\t**PDF**",
                          "{k}Specifications", "{k}\tBlank drawing",
                          "{k}\tDoor schedule\t\t[schedule.pdf]", "", "{k}DONE.", ""}));
    for (QTextBlock block = window->MemoPlan->document()->begin(); block.isValid();
         block = block.next())
        QCOMPARE(kvtest::TabStopsInPoints(block), (QList<qreal>{20, 220, 360, 400}));
    QVERIFY(FBoxes.messages.isEmpty());
    QCOMPARE(window->StatusText(0), QStringLiteral("PLANROOM"));
    QCOMPARE(window->StatusText(1), QStringLiteral("Specifications"));
    // The PDF pass starts the bar again at 1, its maximum the number of PDF categories.
    QCOMPARE(positions, (QList<int>{1, 2, 1}));
    QCOMPARE(window->ProgressBar1->maximum(), 1);
    QVERIFY(!window->qryLv1.Active());
    QVERIFY(!window->qryItem.Active());
    QCOMPARE(window->qryLv1.SQL.Lines(),
             QStringList{"SELECT * FROM Plan_Cat WHERE Class=\"P\" ORDER BY Name"});
    QCOMPARE(window->qryLv2.SQL.Count(), 0);
}

void TestSweeperListMatPlan::drawingLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("line");
    QTest::newRow("present: black") << "plan"
                                    << "dwg"
                                    << "{k}\tSheet\t\t[plan.dwg]";
    QTest::newRow("letter case differs: black") << "PLAN"
                                                << "Dwg"
                                                << "{k}\tSheet\t\t[PLAN.Dwg]";
    QTest::newRow("missing: red") << "gone"
                                  << "pdf"
                                  << "{k}\tSheet\t\t[{r}gone.pdf{k}]";
    QTest::newRow("in Shared only: red") << "shared"
                                         << "dwg"
                                         << "{k}\tSheet\t\t[{r}shared.dwg{k}]";
    QTest::newRow("a folder of that name is no file") << "folder"
                                                      << "dwg"
                                                      << "{k}\tSheet\t\t[{r}folder.dwg{k}]";
    QTest::newRow("a name reaching outside the folder names no file")
        << "../Graphics/outside"
        << "dwg"
        << "{k}\tSheet\t\t[{r}../Graphics/outside.dwg{k}]";
    QTest::newRow("name and extension blank: no bracket") << QString() << QString() << "{k}\tSheet";
    // Joining a blank field gives a blank file name, so the drawing shows no bracket.
    QTest::newRow("extension blank") << "plan" << QString() << "{k}\tSheet";
    QTest::newRow("name blank") << QString() << "dwg"
                                << "{k}\tSheet";
}

void TestSweeperListMatPlan::drawingLine() {
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, line);
    Touch({"Projects/P1/PlanRoom/plan.dwg", "Shared/shared.dwg", "Projects/P1/PlanRoom/folder.dwg/",
           "Projects/P1/Graphics/outside.dwg"});
    WriteParadoxTable(FProject + "/Plan_Cat.db", PlanCatFields,
                      {{1, "D", "Ground"}, {2, "D", "Empty category"}, {3, "X", "Other class"}});
    WriteParadoxTable(FProject + "/PlanRoom.db", PlanRoomFields,
                      {{1, "Sheet", Text(name), Text(ext)}, {3, "Other", "plan", "dwg"}});
    auto window = Window(FProject);
    window->ListPlanRoom();
    QCOMPARE(Body(window->MemoPlan),
             (QStringList{"{k}\t**DRAWINGS**", "{k}Empty category", "", "{k}Ground", line, "",
                          "{k}\t**PDF**", "{k}DONE.", ""}));
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListMatPlan::planRoomMissingTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("body");
    QTest::newRow("Plan_Cat") << "Plan_Cat.db"
                              << QStringList{"{k}\t**DRAWINGS**", "{k}\t**PDF**", "{k}DONE.", ""};
    QTest::newRow("PlanRoom") << "PlanRoom.db"
                              << QStringList{"{k}\t**DRAWINGS**", "{k}elevations", "{k}\t**PDF**",
                                             "{k}Specifications", "{k}DONE.",      ""};
}

void TestSweeperListMatPlan::planRoomMissingTable() {
    QFETCH(QString, table);
    QFETCH(QStringList, body);
    const QString project = MakeDemo();
    QVERIFY(QFile::remove(project + QLatin1Char('/') + table));
    auto window = Window(project);
    window->ListPlanRoom();
    QCOMPARE(Body(window->MemoPlan), body);
    // One box per pass, each with the data layer's message alone.
    QCOMPARE(FBoxes.messages.size(), 2);
    for (const QString& message : FBoxes.messages)
        QVERIFY2(message.contains(table), qPrintable(message));
    QVERIFY(FBoxes.errors.isEmpty());
    QVERIFY(!window->qryLv1.Active());
    QVERIFY(!window->qryItem.Active());
    QVERIFY(window->MemoPlan->updatesEnabled());
}

QTEST_MAIN(TestSweeperListMatPlan)
#include "test_sweeper_list_mat_plan.moc"
