// The sweeper's start-up: the window's components, its folders from the product's settings,
// the network control directory, the project list, the command-line choice and the layout.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

using kvtest::PhaseWindow;

namespace {

// A widget the window shows, with the part of it the user can see in the window's coordinates:
// its own rectangle cut down by every widget it lies in.
struct ShownWidget {
    QWidget* widget;
    QRect rect;
};

QList<ShownWidget> ShownWidgets(QWidget& window) {
    QList<ShownWidget> shown;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(&window))
            continue;
        QRect rect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        for (QWidget* p = widget->parentWidget(); p && p != &window; p = p->parentWidget())
            rect &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
        if (!rect.isEmpty())
            shown.append({widget, rect});
    }
    return shown;
}

// Two widgets may share pixels when one lies in the other, and a splitter's handle reaches a
// pixel or two under the panes beside it, where it draws nothing, to be easier to grab.
bool MayShare(const QWidget* a, const QWidget* b) {
    if (a->isAncestorOf(b) || b->isAncestorOf(a))
        return true;
    const bool handle =
        qobject_cast<const QSplitterHandle*>(a) || qobject_cast<const QSplitterHandle*>(b);
    return handle && a->parentWidget() == b->parentWidget();
}

QString Describe(const QWidget* widget) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        text = group->title();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text);
}

} // namespace

class TestSweeperStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void componentsAsTheUserSeesThem();
    void noSettingsGiveTheProgramsFolder();
    void settingsReadAsFolders_data();
    void settingsReadAsFolders();
    void projectListMissing();
    void allProjectsReserved();
    void projectListWithoutShortNames();
    void firstProjectChosenAndSweptWithoutArgument();
    void commandLineChoice_data();
    void commandLineChoice();
    void laterActivationsOnlyShowTheDataFolder();
    void netFileDirFailureIsShownAndStartGoesOn();
    void netFileDirEqualButForCaseIsLeftAlone();
    void dataFolderGoneBeforeActivationIsMadeAgain();
    void resizeFigures_data();
    void resizeFigures();
    void resizeLaysOutTheWindow();
    void noControlCoversAnotherAtAnySize();

private:
    QString MakeDemoData();
    QScopedPointer<QTemporaryDir> FTemp;
    QString FExe;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperStartup::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperStartup::init() {
    FTemp.reset(new QTemporaryDir);
    FExe = kvtest::Native(FTemp->filePath(QStringLiteral("bin")));
    QDir().mkpath(FExe);
    kvtest::ClearProductSettings();
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
    kv::Session.Close();
    kv::Session.NetFileDirCheck = nullptr;
    kv::Session.SetNetFileDir(QString());
}

void TestSweeperStartup::cleanup() {
    kv::setMessageBoxes(nullptr);
    kv::Session.NetFileDirCheck = nullptr;
    kvtest::ClearProductSettings();
}

QString TestSweeperStartup::MakeDemoData() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    kv::demo::Options options;
    options.products = 5;
    options.pictureSize = 8;
    kv::demo::MakeDataFolder(data, options);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    return data;
}

void TestSweeperStartup::componentsAsTheUserSeesThem() {
    TMainFrm window({FExe, {}});
    QCOMPARE(window.windowTitle(), QStringLiteral("Sweep orphan project graphics"));
    QCOMPARE(window.size(), QSize(900, 800));
    QCOMPARE(window.comboProjects->currentText(), QStringLiteral("Projects"));
    QCOMPARE(window.comboProjects->count(), 0);
    QVERIFY(window.comboProjects->isEditable());
    QCOMPARE(window.comboProjects->maxVisibleItems(), 12);
    QVERIFY(!window.edtDataPath->isEnabled());
    QCOMPARE(window.btnGo->text(), QStringLiteral("Refresh"));
    QCOMPARE(window.btnPrint->text(), QStringLiteral("Print"));
    QCOMPARE(window.btnGo->size(), QSize(75, 25));
    QVERIFY(!window.btnGo->isEnabled());
    QCOMPARE(window.btnPrint->y(), 84);

    QStringList tabs;
    for (int i = 0; i < window.PageControl1->count(); ++i)
        tabs << window.PageControl1->tabText(i);
    QCOMPARE(tabs, (QStringList{"Summary", "Catalog", "Logo", "Material", "PlanRoom", "Explore"}));
    QCOMPARE(window.PageControl1->currentIndex(), 0);
    QCOMPARE(window.PageControl1->widget(4), window.tsPlanRoom);
    QVERIFY(window.MemoPlan->parentWidget() == window.tsPlanRoom);

    struct Box {
        QCheckBox* box;
        const char* caption;
        const char* hint;
        bool ticked;
        bool enabled;
    };
    const Box boxes[] = {
        {window.cbShowOrphans, "Show orphans", "", true, true},
        {window.cbRemoveOrphans, "Renove orphan graphics",
         "Move unused graphics to folder DeletedProjects", false, true},
        {window.cbShowShared, "Show shared", "", true, true},
        {window.cbDownloadFromShared, "Download from Shared",
         "Copy any linked graphics from shared back to project", false, true},
        {window.cbUploadToShared, "Upload to Shared",
         "Copy any linked graphics from project to Shared", false, true},
        {window.cbShowDups, "Show duplicates", "", true, true},
        {window.cbDeleteDups, "Delete duplicates",
         "Delete duplicate graphics from project already in \\Shared.", false, true},
        {window.cbRenameProd, "Products", "", false, true},
        {window.cbRenameMat, "Materials", "", false, false},
        {window.cbRenameLogo, "Logos", "", false, false},
        {window.cbTest, "Test", "Try before remame", true, true},
    };
    for (const Box& b : boxes) {
        QCOMPARE(b.box->text(), QString::fromUtf8(b.caption));
        QCOMPARE(b.box->toolTip(), QString::fromUtf8(b.hint));
        QCOMPARE(b.box->isChecked(), b.ticked);
        QCOMPARE(b.box->isEnabled(), b.enabled);
    }
    // The show boxes never show a hint, not even their group's.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto tipOver = [](QWidget* widget) {
        QToolTip::hideText();
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(widget, &tip);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipOver(window.cbShowOrphans), QString());
    QCOMPARE(tipOver(window.cbShowDups), QString());
    QCOMPARE(tipOver(window.cbRemoveOrphans),
             QStringLiteral("Move unused graphics to folder DeletedProjects"));
    QCOMPARE(tipOver(window.gbDups), QStringLiteral("Files duplicated in project and \\Shared"));
    QToolTip::hideText();

    const QList<QGroupBox*> groups = {window.gbOrphans, window.gbShared, window.gbDups,
                                      window.gbRename};
    const QStringList captions = {"Orphans", "Shared", "Duplicates", "Auto rename graphics"};
    const QStringList hints = {"Files not used by project", "Files from common \\Shared",
                               "Files duplicated in project and \\Shared",
                               "Rename graphics using item Path."};
    for (int i = 0; i < groups.size(); ++i) {
        QCOMPARE(groups[i]->title(), captions[i]);
        QCOMPARE(groups[i]->toolTip(), hints[i]);
        QCOMPARE(groups[i]->geometry().size(), QSize(160, 105));
        QCOMPARE(groups[i]->x(), 8 + 168 * i);
    }

    // The panels carry their design captions until a run writes its phase and step.
    QCOMPARE(window.StatusText(0), QStringLiteral("Scan"));
    QCOMPARE(window.StatusText(1), QStringLiteral("Stat"));
    QCOMPARE(window.StatusText(2), QStringLiteral("Prog"));
    QVERIFY(window.ProgressBar1->autoFillBackground()); // covers its panel's caption
    QCOMPARE(window.StatusPanels[0]->width(), 100);
    QCOMPARE(window.StatusPanels[1]->width(), 300);
    QCOMPARE(window.StatusPanels[2]->width(), 100);
    QVERIFY(window.ProgressBar1->parentWidget() == window.StatusPanels[2]);
    QCOMPARE(window.rgRootButtons->checkedId(), 0);
    QCOMPARE(window.rgRootButtons->button(2)->text(), QStringLiteral("Materials"));
    QCOMPARE(window.HeaderExplore->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Shared"));
    QCOMPARE(window.HeaderExplore->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Project"));
    QCOMPARE(window.qrySweep.FilterOptions, kv::TFilterOptions(kv::foCaseInsensitive));
}

void TestSweeperStartup::noSettingsGiveTheProgramsFolder() {
    TMainFrm window({FExe, {}});
    QCOMPARE(window.ExeDir, FExe);
    QCOMPARE(window.DataPath, FExe);
    QCOMPARE(window.InstallPath, FExe);
    QCOMPARE(window.DeletedGraphicsPath, kvtest::Native(FExe + "/DeletedProjects/Graphics"));
    QCOMPARE(window.SharedPath, kvtest::Native(FExe + "/Shared"));
    QVERIFY(QFileInfo(window.DeletedGraphicsPath).isDir());
    QVERIFY(QFileInfo(window.SharedPath).isDir());
    QCOMPARE(window.ProjectPath, QString());
    QCOMPARE(TMainFrm::ShellTreeRoot(window.StShellTV1), window.SharedPath);
    QVERIFY(window.FFirstActivate);
}

void TestSweeperStartup::settingsReadAsFolders_data() {
    QTest::addColumn<QVariant>("dataValue");
    QTest::addColumn<QString>("expected"); // "<exe>" or a path under the temporary folder
    QTest::newRow("trailing separator removed")
        << QVariant("<tmp>/Ardwell Data/") << "<tmp>/Ardwell Data";
    QTest::newRow("plain folder") << QVariant("<tmp>/Ardwell Data") << "<tmp>/Ardwell Data";
    QTest::newRow("folder that does not exist") << QVariant("<tmp>/nowhere") << "<exe>";
    QTest::newRow("empty value") << QVariant("") << "<exe>";
    QTest::newRow("a file, not a folder") << QVariant("<tmp>/file.txt") << "<exe>";
    QTest::newRow("value that is not text")
        << QVariant(QStringList{"<tmp>/Ardwell Data", "x"}) << "<exe>";
}

void TestSweeperStartup::settingsReadAsFolders() {
    QFETCH(QVariant, dataValue);
    QFETCH(QString, expected);
    const QString tmp = FTemp->path();
    QDir().mkpath(tmp + QStringLiteral("/Ardwell Data"));
    QDir().mkpath(tmp + QStringLiteral("/Install"));
    QVERIFY(kvtest::TouchFile(tmp + QStringLiteral("/file.txt")));
    auto fill = [&](QString s) { return s.replace(QStringLiteral("<tmp>"), tmp); };
    QVariant value = dataValue;
    if (value.typeId() == QMetaType::QString)
        value = fill(value.toString());
    kvtest::SetProductSetting(QStringLiteral("DataPath"), value);
    kvtest::SetProductSetting(QStringLiteral("InstallPath"), tmp + QStringLiteral("/Install/"));

    TMainFrm window({FExe, {}});
    const QString want = expected == QLatin1String("<exe>") ? FExe : kvtest::Native(fill(expected));
    QCOMPARE(window.DataPath, want);
    QCOMPARE(window.SharedPath, kvtest::Native(want + "/Shared"));
    QVERIFY(QFileInfo(window.SharedPath).isDir());
    QCOMPARE(window.InstallPath, kvtest::Native(tmp + "/Install"));
    QVERIFY(QFileInfo(kvtest::Native(tmp + "/Install/DeletedProjects/Graphics")).isDir());
    QVERIFY(FBoxes.messages.isEmpty() && FBoxes.errors.isEmpty());
}

void TestSweeperStartup::projectListMissing() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("empty data")));
    QDir().mkpath(data);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(QStringLiteral("ProjName"), Qt::CaseInsensitive),
             qPrintable(FBoxes.messages.first()));
    QCOMPARE(window.comboProjects->count(), 0);
    QCOMPARE(window.comboProjects->currentText(), QStringLiteral("Projects"));
    QCOMPARE(window.MemoSum->toPlainText(), QString());
    QVERIFY(!window.btnGo->isEnabled());
    QVERIFY(window.calls.isEmpty());
    QCOMPARE(window.edtDataPath->text(), data);
    QCOMPARE(window.StatusText(0), QStringLiteral("Scan"));
    QCOMPARE(window.StatusText(1), QStringLiteral("Stat"));
}

void TestSweeperStartup::allProjectsReserved() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    QDir().mkpath(data + QStringLiteral("/System"));
    kv::demo::WriteParadoxTable(data + QStringLiteral("/System/ProjName.db"),
                                {{QStringLiteral("LongName"), 'A', 60},
                                 {QStringLiteral("ShortName"), 'A', 20},
                                 {QStringLiteral("ReservedLibrary"), 'S'}},
                                {{QStringLiteral("Library A"), QStringLiteral("LIBA"), 1},
                                 {QStringLiteral("Library B"), QStringLiteral("LIBB"), 1}});
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QVERIFY(FBoxes.messages.isEmpty());
    QCOMPARE(window.comboProjects->count(), 0);
    QCOMPARE(window.comboProjects->currentIndex(), -1);
    QVERIFY(window.FShortNames->isEmpty());
    QVERIFY(window.calls.isEmpty());
    QVERIFY(!window.btnGo->isEnabled());
}

void TestSweeperStartup::projectListWithoutShortNames() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    QDir().mkpath(data + QStringLiteral("/System"));
    QDir().mkpath(data + QStringLiteral("/Projects/Alpha"));
    QVERIFY(kvtest::TouchFile(data + QStringLiteral("/Projects/Alpha/Product.db")));
    kv::demo::WriteParadoxTable(
        data + QStringLiteral("/System/ProjName.db"),
        {{QStringLiteral("LongName"), 'A', 60}, {QStringLiteral("ReservedLibrary"), 'S'}},
        {{QStringLiteral("Alpha"), 0}, {QStringLiteral("Beta"), 0}});
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(QStringLiteral("ShortName"), Qt::CaseInsensitive),
             qPrintable(FBoxes.messages.first()));
    QCOMPARE(window.comboProjects->count(), window.FShortNames->size());
    QCOMPARE(window.comboProjects->currentIndex(), -1);
    QVERIFY(window.calls.isEmpty());
    QVERIFY(!window.btnGo->isEnabled());
}

void TestSweeperStartup::firstProjectChosenAndSweptWithoutArgument() {
    const QString data = MakeDemoData();
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));
    QStringList entries;
    for (int i = 0; i < window.comboProjects->count(); ++i)
        entries << window.comboProjects->itemText(i);
    // In the order of their long names, letter case ignored; the reserved library left out.
    QCOMPARE(entries, (QStringList{"Harbour View Offices", QString::fromUtf8("Maison Zoë Café"),
                                   "riverside school"}));
    QCOMPARE(*window.FShortNames, (QStringList{"HARBOUR", "CAFE", "RIVER"}));
    QCOMPARE(window.comboProjects->currentIndex(), 0);
    QCOMPARE(window.ProjectPath, kvtest::Native(data + "/Projects/HARBOUR"));
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
    QCOMPARE(window.StatusText(0), QStringLiteral("DONE"));
    const QStringList lines = kvtest::PlainLines(window.MemoSum->document());
    QCOMPARE(lines.first(), QStringLiteral("Sweeping Graphics for project: Harbour View Offices"));
    QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("DONE."));
    QCOMPARE(kv::Session.NetFileDir(), data);
}

void TestSweeperStartup::commandLineChoice_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("selected");
    QTest::newRow("long name in other letter case") << "RIVERSIDE SCHOOL" << 2;
    QTest::newRow("accented long name, other case") << QString::fromUtf8("maison zoë café") << 1;
    QTest::newRow("a short name matches nothing") << "HARBOUR" << -1;
    QTest::newRow("the beginning of a long name matches nothing") << "Harbour View" << -1;
    QTest::newRow("the reserved library is not offered") << "Master Library" << -1;
}

void TestSweeperStartup::commandLineChoice() {
    QFETCH(QString, argument);
    QFETCH(int, selected);
    MakeDemoData();
    PhaseWindow window({FExe, {argument, QStringLiteral("ignored")}});
    window.FormActivate();
    QCOMPARE(window.comboProjects->currentIndex(), selected);
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), selected >= 0 ? 1 : 0);
    QCOMPARE(window.btnGo->isEnabled(), selected >= 0);
    if (selected < 0) {
        QCOMPARE(window.ProjectPath, QString());
        QCOMPARE(window.MemoSum->toPlainText(), QString());
    }
}

void TestSweeperStartup::laterActivationsOnlyShowTheDataFolder() {
    const QString data = MakeDemoData();
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QVERIFY(!window.FFirstActivate);
    window.edtDataPath->clear();
    window.FormActivate();
    QCOMPARE(window.edtDataPath->text(), data);
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
    QCOMPARE(window.comboProjects->count(), 3);
}

void TestSweeperStartup::netFileDirFailureIsShownAndStartGoesOn() {
    MakeDemoData();
    kv::Session.NetFileDirCheck = [](const QString&) {
        throw kv::Error(QStringLiteral("The directory is locked by another user."));
    };
    PhaseWindow window({FExe, {}});
    window.FormActivate();
    QCOMPARE(FBoxes.messages,
             QStringList{"NetFileDir - failed\r\nThe directory is locked by another user."});
    QCOMPARE(window.comboProjects->count(), 3);
    QCOMPARE(window.calls.count(QStringLiteral("ScanOrphans")), 1);
}

void TestSweeperStartup::netFileDirEqualButForCaseIsLeftAlone() {
    const QString data = MakeDemoData();
    // Another folder whose name differs only in letter case, already the engine's directory.
    const QString upper = kvtest::Native(FTemp->filePath(QStringLiteral("DATA")));
    QDir().mkpath(upper);
    kv::Session.SetNetFileDir(upper);
    kv::Session.Open();
    PhaseWindow window({FExe, {}});
    window.ApplyNetFileDir();
    QCOMPARE(kv::Session.NetFileDir(), upper);
    QVERIFY(kv::Session.Active());
    QCOMPARE(window.DataPath, data);
}

void TestSweeperStartup::dataFolderGoneBeforeActivationIsMadeAgain() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    QDir().mkpath(data);
    kvtest::SetProductSetting(QStringLiteral("DataPath"), data);
    kv::Session.Open();
    PhaseWindow window({FExe, {}});
    QCOMPARE(window.DataPath, data);
    QVERIFY(QDir(data).removeRecursively());
    window.ApplyNetFileDir();
    QVERIFY(QFileInfo(data).isDir());
    QCOMPARE(kv::Session.NetFileDir(), data);
    QVERIFY(!kv::Session.Active()); // closed before the directory changed
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperStartup::resizeFigures_data() {
    QTest::addColumn<QList<int>>("in");  // pnlEdit, edt left, pnlButtons, print w, go w, explore
    QTest::addColumn<QList<int>>("out"); // edit w, print left, go left, left pane, tree
    QTest::newRow("the window as designed")
        << QList<int>{882, 64, 884, 75, 75, 874} << QList<int>{810, 801, 718, 437, 87};
    QTest::newRow("odd widths drop the remainder")
        << QList<int>{200, 64, 300, 75, 75, 99} << QList<int>{128, 217, 134, 49, 9};
    QTest::newRow("narrower than the controls")
        << QList<int>{50, 64, 100, 75, 75, 9} << QList<int>{-22, 17, -66, 4, 0};
}

void TestSweeperStartup::resizeFigures() {
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    const TResizeFigures f = ResizeFigures(in[0], in[1], in[2], in[3], in[4], in[5]);
    QCOMPARE((QList<int>{f.EditWidth, f.PrintLeft, f.GoLeft, f.ExploreLHWidth, f.ShellTreeWidth}),
             out);
}

void TestSweeperStartup::resizeLaysOutTheWindow() {
    TMainFrm window({FExe, {}});
    window.PageControl1->setCurrentWidget(window.tsExplore);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(900, 800), QSize(1100, 700)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(window.edtDataPath->width(), window.pnlEdit->width() - 64 - 8);
        QCOMPARE(window.comboProjects->width(), window.edtDataPath->width());
        QCOMPARE(window.btnPrint->x(), window.pnlButtons->width() - 75 - 8);
        QCOMPARE(window.btnGo->x(), window.btnPrint->x() - 75 - 8);
        QCOMPARE(window.pnlExploreLH->width(), window.pnlUnderExplore->width() / 2);
        QCOMPARE(window.StShellTV1->width(), window.pnlExploreLH->width() / 5);
        QCOMPARE(window.StShellTV2->width(), window.StShellTV1->width());
        QCOMPARE(window.HeaderExplore->sectionSize(0), window.pnlExploreLH->width());
        QCOMPARE(window.HeaderExplore->sectionSize(1), window.pnlExploreRH->width());
    }
}

// Made as narrow and as low as it goes, and at a few sizes between, the window shows no control
// over another: no two widgets share a pixel the user sees, but where one lies in the other.
void TestSweeperStartup::noControlCoversAnotherAtAnySize() {
    TMainFrm window({FExe, {}});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1, 1);
    QCoreApplication::processEvents();
    const QSize least = window.size();
    QVERIFY2(least.width() < 900 && least.height() < 800,
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    for (const QSize size : {least, least + QSize(1, 0), QSize(least.width(), 800),
                             QSize(900, least.height()), QSize(900, 800), QSize(1400, 900)}) {
        for (int page : {0, 5}) { // a report page, and the Explore page
            window.PageControl1->setCurrentIndex(page);
            window.resize(size);
            QCoreApplication::processEvents();
            QCOMPARE(window.size(), size);
            const QList<ShownWidget> shown = ShownWidgets(window);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                for (qsizetype j = i + 1; j < shown.size(); ++j) {
                    const ShownWidget& a = shown.at(i);
                    const ShownWidget& b = shown.at(j);
                    QVERIFY2(MayShare(a.widget, b.widget) || !a.rect.intersects(b.rect),
                             qPrintable(QStringLiteral("%1 x %2, page %3: %4 and %5")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(page)
                                            .arg(Describe(a.widget), Describe(b.widget))));
                }
            }
        }
        // The buttons and the last group stand whole inside their panel.
        const QRect panel = window.pnlButtons->rect();
        for (QWidget* control :
             {static_cast<QWidget*>(window.btnGo), static_cast<QWidget*>(window.btnPrint),
              static_cast<QWidget*>(window.gbRename)})
            QVERIFY2(panel.contains(control->geometry()), qPrintable(Describe(control)));
    }
}

QTEST_MAIN(TestSweeperStartup)
#include "test_sweeper_startup.moc"
