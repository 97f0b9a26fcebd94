// The sweeper's project change and refresh run, driven as the user drives them: choosing a
// project, editing the box's text, clicking "Refresh"; with the run's phases stood in for.
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QtTest>

using kvtest::PhaseWindow;

class TestSweeperRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noSelectionEmptiesThePagesAndKeepsTheProjectFolder();
    void editingTheTextLeavesNoSelection();
    void projectWithoutProductTable();
    void productTableFoundWhateverItsLetterCase();
    void shortNameLeadingOutsideProjectsIsNoProject();
    void graphicsFolderMadeBeforeTheFirstScan();
    void choosingAProjectSelectsRootAgain();
    void runWritesHeaderAndClosingLinesInOrder();
    void runEndsWithStatusDoneAndBoxesFromTheCounters_data();
    void runEndsWithStatusDoneAndBoxesFromTheCounters();
    void projectChangeClearsArmedActions();
    void refreshDuringARunIsIgnored();
    void errorInAPhaseEndsTheRunAndResumesThePage();
    void setStatusIgnoresPanelsThatDoNotExist();
    void summaryPageTakesTheFocusAtTheEnd();

private:
    // A data folder with one project folder per short name; each gets a Product table file
    // when asked.
    void MakeProject(const QString& shortName, bool withProductTable);
    void OfferProjects(TMainFrm& window, const QStringList& longNames,
                       const QStringList& shortNames);
    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperRun::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperRun::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    QDir().mkpath(FData);
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
}

void TestSweeperRun::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

void TestSweeperRun::MakeProject(const QString& shortName, bool withProductTable) {
    const QString folder = FData + QStringLiteral("/Projects/") + shortName;
    QVERIFY(QDir().mkpath(folder));
    if (withProductTable)
        QVERIFY(kvtest::TouchFile(folder + QStringLiteral("/Product.db")));
}

void TestSweeperRun::OfferProjects(TMainFrm& window, const QStringList& longNames,
                                   const QStringList& shortNames) {
    const QSignalBlocker blocker(window.comboProjects);
    window.comboProjects->clear();
    window.comboProjects->addItems(longNames);
    window.comboProjects->setCurrentIndex(-1);
    *window.FShortNames = shortNames;
}

void TestSweeperRun::noSelectionEmptiesThePagesAndKeepsTheProjectFolder() {
    PhaseWindow window({FTemp->path(), {}});
    QCOMPARE(window.DataPath, FData);
    OfferProjects(window, {"Alpha"}, {"ALPHA"});
    for (ReportPage* page :
         {window.MemoSum, window.MemoCat, window.MemoLogo, window.MemoMat, window.MemoPlan})
        page->Line(QStringLiteral("old text"));
    window.ProjectPath = QStringLiteral("kept");
    window.btnGo->setEnabled(true);
    window.cbShowOrphans->setChecked(false);

    window.comboProjectsChange();

    for (ReportPage* page :
         {window.MemoSum, window.MemoCat, window.MemoLogo, window.MemoMat, window.MemoPlan})
        QCOMPARE(page->toPlainText(), QString());
    QCOMPARE(window.ProjectPath, QStringLiteral("kept"));
    QVERIFY(!window.btnGo->isEnabled());
    QVERIFY(window.cbShowOrphans->isChecked());
    QVERIFY(window.calls.isEmpty());
    QVERIFY(!window.cbRemoveOrphans->isEnabled());
}

void TestSweeperRun::editingTheTextLeavesNoSelection() {
    MakeProject(QStringLiteral("ALPHA"), true);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Alpha"}, {"ALPHA"});
    window.comboProjects->setCurrentIndex(0); // the user's choice runs the project change
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
    QVERIFY(window.btnGo->isEnabled());

    QTest::keyClicks(window.comboProjects->lineEdit(), QStringLiteral("x"));

    QCOMPARE(window.comboProjects->currentIndex(), -1);
    QCOMPARE(window.comboProjects->currentText(), QStringLiteral("Alphax"));
    QCOMPARE(window.MemoSum->toPlainText(), QString());
    QVERIFY(!window.btnGo->isEnabled());
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
}

void TestSweeperRun::projectWithoutProductTable() {
    MakeProject(QStringLiteral("EMPTY"), false);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Empty one"}, {"EMPTY"});
    window.MemoCat->Line(QStringLiteral("old"));
    window.PageControl1->setCurrentIndex(2);
    window.comboProjects->setCurrentIndex(0);

    QCOMPARE(kvtest::MarkedParagraphs(window.MemoSum->document()),
             (QStringList{"{k}No Product table found.", ""}));
    QCOMPARE(window.MemoCat->toPlainText(), QString());
    QCOMPARE(window.ProjectPath, QString());
    QVERIFY(!window.btnGo->isEnabled());
    QVERIFY(window.calls.isEmpty());
    QCOMPARE(window.PageControl1->currentIndex(), 2);
    QVERIFY(!QFileInfo::exists(FData + QStringLiteral("/Projects/EMPTY/Graphics")));
}

void TestSweeperRun::productTableFoundWhateverItsLetterCase() {
    const QString folder = FData + QStringLiteral("/Projects/LOWER");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(kvtest::TouchFile(folder + QStringLiteral("/product.DB")));
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Lower"}, {"LOWER"});
    window.comboProjects->setCurrentIndex(0);
    QCOMPARE(window.ProjectPath, kvtest::Native(folder));
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
}

void TestSweeperRun::shortNameLeadingOutsideProjectsIsNoProject() {
    // A Product table one level up must not make "Projects" itself, or anything beside it,
    // the project folder that the armed actions would work in.
    QVERIFY(kvtest::TouchFile(FData + QStringLiteral("/Product.db")));
    QVERIFY(kvtest::TouchFile(FData + QStringLiteral("/Projects/Product.db")));
    PhaseWindow window({FTemp->path(), {}});
    for (const QString& shortName : {QStringLiteral(".."), QStringLiteral(""),
                                     QStringLiteral("../Projects"), QStringLiteral("a\\..")}) {
        OfferProjects(window, {"Outside"}, {shortName});
        window.comboProjects->setCurrentIndex(0);
        QCOMPARE(window.ProjectPath, QString());
        QCOMPARE(window.MemoSum->toPlainText(), QStringLiteral("No Product table found.\n"));
        QVERIFY(window.calls.isEmpty());
    }
}

void TestSweeperRun::graphicsFolderMadeBeforeTheFirstScan() {
    MakeProject(QStringLiteral("NEW"), true);
    const QString graphics = FData + QStringLiteral("/Projects/NEW/Graphics");
    PhaseWindow window({FTemp->path(), {}});
    bool existedAtScan = false;
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanOrphans"))
            existedAtScan = QFileInfo(graphics).isDir();
    };
    OfferProjects(window, {"New"}, {"NEW"});
    window.comboProjects->setCurrentIndex(0);
    QVERIFY(existedAtScan);
    QCOMPARE(TMainFrm::ShellTreeRoot(window.StShellTV2), kvtest::Native(FData + "/Projects/NEW"));
    QCOMPARE(TMainFrm::ShellTreeRoot(window.StShellTV1), kvtest::Native(FData + "/Shared"));
}

void TestSweeperRun::choosingAProjectSelectsRootAgain() {
    PhaseWindow window({FTemp->path(), {}});
    window.rgRootButtons->button(2)->setChecked(true);
    window.comboProjectsChange();
    QCOMPARE(window.rgRootButtons->checkedId(), 0);
}

void TestSweeperRun::runWritesHeaderAndClosingLinesInOrder() {
    MakeProject(QStringLiteral("KIT"), true);
    PhaseWindow window({FTemp->path(), {}});
    QStringList pageAtCatalog;
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanOrphans"))
            window.MemoSum->Block([&] {
                window.MemoSum->FramedTitle(
                    QStringLiteral("** SCAN 1 ** Files not used by project"));
            });
        if (phase == QLatin1String("ListCatalog"))
            pageAtCatalog = kvtest::PlainLines(window.MemoSum->document());
    };
    OfferProjects(window, {"Kitchen Remodel"}, {"KIT"});
    window.PageControl1->setCurrentIndex(3);
    window.comboProjects->setCurrentIndex(0);

    QCOMPARE(window.calls, (QStringList{"ScanOrphans", "ScanMissing", "ScanDuplicates",
                                        "CountProjectFiles", "ScanSummary", "ListCatalog",
                                        "ListLogos", "ListMaterials", "ListPlanRoom"}));
    const QString rule(40, QLatin1Char('='));
    const QStringList expected = {"{k}Sweeping Graphics for project: Kitchen Remodel",
                                  "{k}\t" + kvtest::Native(FData + "/Projects/KIT"),
                                  "",
                                  "{k}" + rule,
                                  "{k}** SCAN 1 ** Files not used by project",
                                  "{k}" + rule,
                                  "",
                                  "",
                                  "{k}DONE.",
                                  ""};
    QCOMPARE(kvtest::MarkedParagraphs(window.MemoSum->document()), expected);
    // "DONE." stands before the listings begin.
    QCOMPARE(pageAtCatalog.value(pageAtCatalog.size() - 2), QStringLiteral("DONE."));
    QCOMPARE(window.PageControl1->currentIndex(), 0);
    for (const QTextBlock& block :
         {window.MemoSum->document()->firstBlock(), window.MemoSum->document()->lastBlock()})
        QCOMPARE(kvtest::TabStopsInPoints(block), (QList<qreal>{20, 40, 200, 360}));
}

void TestSweeperRun::runEndsWithStatusDoneAndBoxesFromTheCounters_data() {
    QTest::addColumn<int>("orphans");
    QTest::addColumn<int>("shared");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("duplicates");
    // Enabled after the run: remove, download, upload, delete, test, products.
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("nothing found")
        << 0 << 0 << 0 << 0 << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("orphans left") << 3 << 0 << 3 << 0
                                  << QList<bool>{true, false, true, false, true, true};
    QTest::newRow("shared only, no files")
        << 0 << 2 << 0 << 0 << QList<bool>{false, true, false, false, false, false};
    QTest::newRow("every file a duplicate")
        << 0 << 0 << 5 << 5 << QList<bool>{false, false, false, true, true, true};
    QTest::newRow("some duplicates")
        << 0 << 0 << 5 << 2 << QList<bool>{false, false, true, true, true, true};
    QTest::newRow("counts compared with their sign")
        << -1 << -1 << -1 << 0 << QList<bool>{false, false, true, false, false, false};
}

void TestSweeperRun::runEndsWithStatusDoneAndBoxesFromTheCounters() {
    QFETCH(int, orphans);
    QFETCH(int, shared);
    QFETCH(int, files);
    QFETCH(int, duplicates);
    QFETCH(QList<bool>, enabled);
    MakeProject(QStringLiteral("P1"), true);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Project one"}, {"P1"});
    window.comboProjects->setCurrentIndex(0);

    // The user arms everything the first run allowed, then refreshes.
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanOrphans")) {
            window.OrphanCount += orphans;
            window.SetStatus(0, QStringLiteral("SCAN1"));
            window.SetStatus(1, QStringLiteral("Sweeping \\Graphics"));
            window.ProgressBar1->setValue(7);
        }
        if (phase == QLatin1String("ScanMissing"))
            window.SharedCount += shared;
        if (phase == QLatin1String("ScanDuplicates"))
            window.DuplicateCount += duplicates;
        if (phase == QLatin1String("CountProjectFiles"))
            window.TotalFileCount = files;
    };
    for (QCheckBox* box : {window.cbRemoveOrphans, window.cbDownloadFromShared,
                           window.cbUploadToShared, window.cbDeleteDups, window.cbRenameProd}) {
        box->setEnabled(true);
        box->setChecked(true);
    }
    window.cbTest->setEnabled(true);
    window.cbTest->setChecked(false);
    window.btnGo->click();

    QCOMPARE(window.StatusText(0), QStringLiteral("DONE"));
    QCOMPARE(window.StatusText(1), QString());
    QCOMPARE(window.ProgressBar1->value(), 0);
    const QList<QCheckBox*> actions = {window.cbRemoveOrphans,  window.cbDownloadFromShared,
                                       window.cbUploadToShared, window.cbDeleteDups,
                                       window.cbTest,           window.cbRenameProd};
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isEnabled(), enabled[i]);
        QCOMPARE(actions[i]->isChecked(), actions[i] == window.cbTest);
    }
    QVERIFY(!window.cbRenameMat->isEnabled());
    QVERIFY(!window.cbRenameLogo->isEnabled());
    QVERIFY(window.comboProjects->isEnabled());
    QVERIFY(window.btnGo->isEnabled());
}

void TestSweeperRun::projectChangeClearsArmedActions() {
    MakeProject(QStringLiteral("P1"), true);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Project one"}, {"P1"});
    bool armedDuringRun = true;
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanOrphans"))
            armedDuringRun = window.cbRemoveOrphans->isChecked() || !window.cbTest->isChecked();
    };
    window.cbRemoveOrphans->setEnabled(true);
    window.cbRemoveOrphans->setChecked(true);
    window.cbTest->setChecked(false);
    window.comboProjects->setCurrentIndex(0);
    QVERIFY(!armedDuringRun);
}

void TestSweeperRun::refreshDuringARunIsIgnored() {
    MakeProject(QStringLiteral("P1"), true);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Project one"}, {"P1"});
    bool comboDisabledDuringRun = false;
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanMissing")) {
            comboDisabledDuringRun =
                !window.comboProjects->isEnabled() && window.btnGo->isEnabled();
            QVERIFY(window.Running());
            window.btnGo->click(); // what a click handled while the queue runs does
        }
    };
    window.comboProjects->setCurrentIndex(0);
    QVERIFY(comboDisabledDuringRun);
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
    QCOMPARE(window.calls.count(QStringLiteral("ListPlanRoom")), 1);
    QCOMPARE(window.MemoSum->toPlainText().count(QStringLiteral("Sweeping Graphics")), 1);
    QVERIFY(!window.Running());

    window.btnGo->click(); // once the run is over, "Refresh" runs again
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 2);
}

void TestSweeperRun::errorInAPhaseEndsTheRunAndResumesThePage() {
    MakeProject(QStringLiteral("P1"), true);
    PhaseWindow window({FTemp->path(), {}});
    OfferProjects(window, {"Project one"}, {"P1"});
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanDuplicates")) {
            window.SetStatus(0, QStringLiteral("SCAN3"));
            window.MemoSum->BeginUpdate();
            window.MemoSum->Line(QStringLiteral("partial"));
            throw kv::Error(QStringLiteral("The page refused a line."));
        }
    };
    window.comboProjects->setCurrentIndex(0);

    QCOMPARE(FBoxes.errors, QStringList{"The page refused a line."});
    QVERIFY(!window.calls.contains(QStringLiteral("CountProjectFiles")));
    QVERIFY(window.MemoSum->updatesEnabled());
    QCOMPARE(window.MemoSum->UpdateDepth(), 0);
    QVERIFY(window.MemoSum->toPlainText().endsWith(QStringLiteral("partial\n")));
    QCOMPARE(window.StatusText(0), QStringLiteral("SCAN3"));
    QVERIFY(!window.comboProjects->isEnabled());
    QVERIFY(window.btnGo->isEnabled());
    QVERIFY(!window.Running());

    // A later run that completes gives the project box back.
    window.onPhase = nullptr;
    window.btnGo->click();
    QVERIFY(window.comboProjects->isEnabled());
    QCOMPARE(window.StatusText(0), QStringLiteral("DONE"));
}

void TestSweeperRun::setStatusIgnoresPanelsThatDoNotExist() {
    PhaseWindow window({FTemp->path(), {}});
    window.SetStatus(1, QStringLiteral("step"));
    window.SetStatus(3, QStringLiteral("nowhere"));
    window.SetStatus(-1, QStringLiteral("nowhere"));
    QCOMPARE(window.StatusText(1), QStringLiteral("step"));
    QCOMPARE(window.StatusText(0), QStringLiteral("Scan"));
    QCOMPARE(window.StatusText(2), QStringLiteral("Prog"));
}

void TestSweeperRun::summaryPageTakesTheFocusAtTheEnd() {
    MakeProject(QStringLiteral("P1"), true);
    PhaseWindow window({FTemp->path(), {}});
    window.FFirstActivate = false; // the start-up work is not what this test is about
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        QSKIP("This platform does not activate windows.");
    OfferProjects(window, {"Project one"}, {"P1"});
    window.comboProjects->setFocus();
    window.comboProjects->setCurrentIndex(0);
    QCOMPARE(QApplication::focusWidget(), window.MemoSum);

    // With another page brought to the front while the run lets the queue run, the hidden
    // Summary page cannot take the focus; the run still ends as every run does.
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ListCatalog"))
            window.PageControl1->setCurrentIndex(2);
    };
    window.btnGo->setFocus();
    window.btnGo->click();
    QVERIFY(QApplication::focusWidget() != window.MemoSum);
    QVERIFY(window.comboProjects->isEnabled());
    QCOMPARE(window.StatusText(0), QStringLiteral("DONE"));
}

QTEST_MAIN(TestSweeperRun)
#include "test_sweeper_run.moc"
