// The picture colour code of the four listing pages and the listing frame they share.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QComboBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QtTest>

Q_DECLARE_METATYPE(TListPage)

namespace {

const QString Rule(40, QLatin1Char('='));

QString Letter(const QColor& c) {
    if (c == ReportColour::Black)
        return QStringLiteral("black");
    if (c == ReportColour::Green)
        return QStringLiteral("green");
    if (c == ReportColour::Blue)
        return QStringLiteral("blue");
    if (c == ReportColour::Red)
        return QStringLiteral("red");
    return c.name();
}

} // namespace

class TestSweeperListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void colourCode_data();
    void colourCode();
    void colourCodeListsEachFolderOnce();
    void frameWithoutProjectLeavesThePageAndOpensNothing();
    void frameWritesHeaderLegendHeadingAndDone_data();
    void frameWritesHeaderLegendHeadingAndDone();
    void bodyFailingOnItsThirdRowKeepsItsLines();
    void queriesOpenedByTheBodyAreClosed();
    void selfGuardedBodyErrorGoesOnToTheRun();
    void resetListQueriesForgetsStatementsAndParameters();

private:
    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    QString FProject;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperListing::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperListing::init() {
    FTemp.reset(new QTemporaryDir);
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    FProject = kvtest::Native(FData + QStringLiteral("/Projects/P1"));
    QDir().mkpath(FProject);
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
}

void TestSweeperListing::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

void TestSweeperListing::colourCode_data() {
    QTest::addColumn<TListPage>("page");
    QTest::addColumn<QStringList>("files"); // relative to the data folder; "/" ends a folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");

    struct PageFolders {
        const char* tag;
        TListPage page;
        QString project;
        QString shared;
    };
    const PageFolders pages[] = {
        {"Catalog", TListPage::Catalog, "Projects/P1/Graphics/", "Shared/"},
        {"Logo", TListPage::Logo, "Projects/P1/Graphics/Logos/", "Shared/Logos/"},
        {"Material", TListPage::Material, "Projects/P1/Graphics/Materials/", "Shared/Materials/"},
        {"PlanRoom", TListPage::PlanRoom, "Projects/P1/PlanRoom/", "Shared/"},
    };
    for (const PageFolders& p : pages) {
        const bool plan = p.page == TListPage::PlanRoom;
        auto row = [&](const char* what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(p.tag, what)));
        };
        *row("in both") << p.page << QStringList{p.project + "a.jpg", p.shared + "a.jpg"} << "a.jpg"
                        << (plan ? "black" : "blue");
        *row("project only") << p.page << QStringList{p.project + "a.jpg"} << "a.jpg"
                             << "black";
        *row("Shared only") << p.page << QStringList{p.shared + "a.jpg"} << "a.jpg"
                            << (plan ? "red" : "green");
        *row("neither") << p.page << QStringList{p.project + "b.jpg", p.shared + "c.jpg"} << "a.jpg"
                        << "red";
        *row("folders of that name are no files")
            << p.page << QStringList{p.project + "a.jpg/", p.shared + "a.jpg/"} << "a.jpg"
            << "red";
        *row("letter case differs")
            << p.page << QStringList{p.project + "Sink36.JPG", p.shared + "SINK36.jpg"}
            << "sink36.jpg" << (plan ? "black" : "blue");
        *row("a name reaching outside the folder names no file")
            << p.page << QStringList{p.project + "x.jpg", "Projects/P1/a.jpg", "a.jpg"}
            << "../a.jpg"
            << "red";
    }
    QTest::newRow("Logo: a logo in the root of Shared only is absent from Shared")
        << TListPage::Logo << QStringList{"Shared/a.png"} << "a.png"
        << "red";
    QTest::newRow("Catalog: a picture in Shared's Logos only is absent from Shared")
        << TListPage::Catalog << QStringList{"Shared/Logos/a.png"} << "a.png"
        << "red";
    QTest::newRow("Material: project root picture is not in the material folder")
        << TListPage::Material
        << QStringList{"Projects/P1/Graphics/a.png", "Shared/Materials/a.png"} << "a.png"
        << "green";
}

void TestSweeperListing::colourCode() {
    QFETCH(TListPage, page);
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QString, colour);
    for (const QString& file : files) {
        const QString path = FData + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(kvtest::TouchFile(path));
    }
    const TPictureFolders folders =
        PictureFolders(page, FProject, kvtest::Native(FData + QStringLiteral("/Shared")));
    const PictureColourCode code(folders);
    QCOMPARE(Letter(code.Colour(name)), colour);
}

void TestSweeperListing::colourCodeListsEachFolderOnce() {
    const QString graphics = FProject + QStringLiteral("/Graphics");
    QVERIFY(kvtest::TouchFile(graphics + QStringLiteral("/a.jpg")));
    PictureColourCode code(PictureFolders(TListPage::Catalog, FProject, FData + "/Shared"));
    // A file made after the folder was listed is found only once the listing records it.
    QVERIFY(kvtest::TouchFile(graphics + QStringLiteral("/new.jpg")));
    QCOMPARE(Letter(code.Colour(QStringLiteral("new.jpg"))), QStringLiteral("red"));
    code.Project().Insert(QStringLiteral("NEW.jpg"));
    QCOMPARE(Letter(code.Colour(QStringLiteral("new.jpg"))), QStringLiteral("black"));
    QCOMPARE(kvtest::Native(code.Project().Folder()), kvtest::Native(graphics));
}

void TestSweeperListing::frameWithoutProjectLeavesThePageAndOpensNothing() {
    TMainFrm window({FTemp->path(), {}});
    const QString status = window.StatusText(0);
    window.MemoLogo->Line(QStringLiteral("kept as it was"));
    window.qryLv1.SQL.Add(QStringLiteral("SELECT * FROM Prod_lib"));
    window.qryItem.ParamByName(QStringLiteral("Cat")).AsInteger = 3;
    bool bodyRan = false;
    window.ListingFrame({TListPage::Logo,
                         {{&window.qryLv1, QStringLiteral("SELECT * FROM Cl_Type.db")}},
                         QString()},
                        [&](PictureColourCode&) { bodyRan = true; });
    QVERIFY(!bodyRan);
    QCOMPARE(window.MemoLogo->toPlainText(), QStringLiteral("kept as it was\n"));
    QCOMPARE(window.qryLv1.SQL.Count(), 0);
    QCOMPARE(window.qryItem.Params.Count(), 0);
    QVERIFY(!window.qryLv1.Active());
    QCOMPARE(window.qryLv1.DatabaseName, QString());
    QCOMPARE(window.StatusText(0), status);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListing::frameWritesHeaderLegendHeadingAndDone_data() {
    QTest::addColumn<TListPage>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<qreal>>("stops");
    const QStringList full = {"{k}** %1 ** Graphics legend.", "{g}\tSHARED", "{b}\tDUPLICATED",
                              "{r}\tMISSING"};
    auto legend = [&](const QString& name) {
        QStringList lines = full;
        lines[0] = lines[0].arg(name);
        return lines;
    };
    const QList<qreal> wide = {20, 40, 200, 360};
    QTest::newRow("Catalog") << TListPage::Catalog << "\t**PRODUCTS**" << legend("Catalog")
                             << "CATALOG" << wide;
    QTest::newRow("Logo") << TListPage::Logo << "" << legend("Logo") << "LOGO" << wide;
    QTest::newRow("Material") << TListPage::Material << "" << legend("Material") << "MATERIAL"
                              << wide;
    QTest::newRow("PlanRoom") << TListPage::PlanRoom << "\t**DRAWINGS**"
                              << QStringList{"{k}** PlanRoom ** Graphics legend.", "{r}\tMISSING"}
                              << "PLANROOM" << QList<qreal>{20, 220, 360, 400};
}

void TestSweeperListing::frameWritesHeaderLegendHeadingAndDone() {
    QFETCH(TListPage, page);
    QFETCH(QString, heading);
    QFETCH(QStringList, legend);
    QFETCH(QString, status);
    QFETCH(QList<qreal>, stops);
    TMainFrm window({FTemp->path(), {}});
    {
        const QSignalBlocker blocker(window.comboProjects);
        window.comboProjects->addItem(QStringLiteral("Kitchen Remodel"));
    }
    window.ProjectPath = FProject;
    ReportPage* target = window.ListingPage(page);
    target->Line(QStringLiteral("last run's listing"));
    const int repaints = target->RepaintCount();
    window.ListingFrame({page, {{&window.qryLv1, QStringLiteral("SELECT 1")}}, heading},
                        [](PictureColourCode&) {});

    QStringList expected = {"{k}Graphics for project: Kitchen Remodel", "{k}\t" + FProject, "",
                            "{k}" + Rule};
    expected += legend;
    expected += QStringList{"{k}" + Rule, ""};
    if (!heading.isEmpty())
        expected << "{k}" + heading;
    expected += QStringList{"{k}DONE.", ""};
    QCOMPARE(kvtest::MarkedParagraphs(target->document()), expected);
    for (QTextBlock block = target->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(kvtest::TabStopsInPoints(block), stops);
    QCOMPARE(window.StatusText(0), status);
    QCOMPARE(target->RepaintCount(), repaints + 1);
    QCOMPARE(window.qryLv1.DatabaseName, FProject);
    QCOMPARE(window.qryLv1.SQL.Lines(), QStringList{"SELECT 1"});
}

void TestSweeperListing::bodyFailingOnItsThirdRowKeepsItsLines() {
    TMainFrm window({FTemp->path(), {}});
    window.ProjectPath = FProject;
    const QString graphics = FProject + QStringLiteral("/Graphics/Logos");
    QVERIFY(kvtest::TouchFile(graphics + QStringLiteral("/logo1.png")));
    window.ListingFrame(
        {TListPage::Logo,
         {{&window.qryLv1, QStringLiteral("x")}, {&window.qryItem, QStringLiteral("y")}},
         QString()},
        [&](PictureColourCode& colours) {
            window.ProgressBar1->setMaximum(5);
            for (int row = 1; row <= 5; ++row) {
                window.ProgressBar1->setValue(row);
                window.MemoLogo->Line(QStringLiteral("Type %1").arg(row));
                window.MemoLogo->Run(QStringLiteral("\tClient %1\t[").arg(row));
                if (row == 3)
                    throw kv::Error(QStringLiteral("Field LogoImage not found in Client."));
                const QString logo = QStringLiteral("logo%1.png").arg(row);
                window.MemoLogo->ColourRun(logo, colours.Colour(logo));
                window.MemoLogo->Run(QStringLiteral("]\r\n"));
                window.MemoLogo->Line(QString());
            }
        });

    QCOMPARE(FBoxes.messages, QStringList{"Field LogoImage not found in Client."});
    QVERIFY(FBoxes.errors.isEmpty());
    const QStringList all = kvtest::MarkedParagraphs(window.MemoLogo->document());
    const QStringList tail = all.mid(all.size() - 10);
    QCOMPARE(tail, (QStringList{"{k}Type 1", "{k}\tClient 1\t[logo1.png]", "", "{k}Type 2",
                                "{k}\tClient 2\t[{r}logo2.png{k}]", "", "{k}Type 3",
                                "{k}\tClient 3\t[", "{k}DONE.", ""}));
    QVERIFY(window.MemoLogo->updatesEnabled());
    QCOMPARE(window.MemoLogo->UpdateDepth(), 0);
}

void TestSweeperListing::queriesOpenedByTheBodyAreClosed() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("demo")));
    kv::demo::Options options;
    options.projects = 1;
    options.products = 3;
    options.pictureSize = 8;
    const kv::demo::Summary demo = kv::demo::MakeDataFolder(data, options);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    TMainFrm window({FTemp->path(), {}});
    window.ProjectPath = kvtest::Native(data + "/Projects/" + demo.shortNames.first());
    int typesListed = 0;
    window.ListingFrame(
        {TListPage::Logo,
         {{&window.qryLv1, QStringLiteral("SELECT * FROM Cl_Type.db ORDER BY ClientTypeDesc")},
          {&window.qryItem,
           QStringLiteral("SELECT * FROM Client.db WHERE LinkClientType=:CT ORDER BY Name")}},
         QString()},
        [&](PictureColourCode&) {
            window.qryLv1.Open();
            const int types = window.qryLv1.RecordCount();
            QVERIFY(types > 0);
            for (int i = 0; i < types; ++i) {
                window.MemoLogo->Line(
                    window.qryLv1.FieldByName(QStringLiteral("ClientTypeDesc")).AsString());
                window.qryItem.Close();
                window.qryItem.ParamByName(QStringLiteral("CT")).AsInteger =
                    window.qryLv1.FieldByName(QStringLiteral("LinkClientType")).AsInteger();
                window.qryItem.Open();
                ++typesListed;
                // A field the table lacks ends the body with the data layer's own message.
                window.qryItem.FieldByName(QStringLiteral("NoSuchField")).AsString();
            }
        });
    QCOMPARE(typesListed, 1);
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(QStringLiteral("NoSuchField")),
             qPrintable(FBoxes.messages.first()));
    QVERIFY(!window.qryLv1.Active());
    QVERIFY(!window.qryItem.Active());
    const QStringList lines = kvtest::PlainLines(window.MemoLogo->document());
    QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("DONE."));
}

void TestSweeperListing::selfGuardedBodyErrorGoesOnToTheRun() {
    TMainFrm window({FTemp->path(), {}});
    window.ProjectPath = FProject;
    bool passedOn = false;
    try {
        window.ListingFrame(
            {TListPage::PlanRoom,
             {{&window.qryLv1, QStringLiteral("x")}},
             QStringLiteral("\t**DRAWINGS**"),
             false},
            [&](PictureColourCode&) {
                window.ListingGuard([] { throw kv::Error(QStringLiteral("pass one")); });
                window.MemoPlan->Line(QStringLiteral("\t**PDF**"));
                window.ListingGuard([] { throw kv::Error(QStringLiteral("pass two")); });
                throw kv::Error(QStringLiteral("outside the passes"));
            });
    } catch (const kv::Error& e) {
        passedOn = e.message() == QLatin1String("outside the passes");
    }
    QVERIFY(passedOn);
    QCOMPARE(FBoxes.messages, (QStringList{"pass one", "pass two"}));
    QVERIFY(window.MemoPlan->updatesEnabled());
    QVERIFY(window.MemoPlan->toPlainText().endsWith(QStringLiteral("\t**DRAWINGS**\n\t**PDF**\n")));
}

void TestSweeperListing::resetListQueriesForgetsStatementsAndParameters() {
    TMainFrm window({FTemp->path(), {}});
    for (kv::TQuery* query : {&window.qryLv1, &window.qryLv2, &window.qryItem}) {
        query->SQL.Add(QStringLiteral("SELECT * FROM Prod_cat WHERE Link_lib=:Lib"));
        query->ParamByName(QStringLiteral("Lib")).AsInteger = 5;
    }
    window.qrySweep.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    window.ResetListQueries();
    for (kv::TQuery* query : {&window.qryLv1, &window.qryLv2, &window.qryItem}) {
        QCOMPARE(query->SQL.Count(), 0);
        QCOMPARE(query->Params.Count(), 0);
    }
    QCOMPARE(window.qrySweep.SQL.Count(), 1);
}

QTEST_MAIN(TestSweeperListing)
#include "test_sweeper_listing.moc"
