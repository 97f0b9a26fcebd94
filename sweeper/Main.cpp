#include "Main.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "ShellListView.h"
#include "ShellTreeView.h"
#include "WindowPlacement.h"

namespace {

QCheckBox* MakeCheckBox(QGroupBox* group, const QString& caption, const QString& hint, bool ticked,
                        int left, int top, int width) {
    auto* box = new QCheckBox(caption, group);
    box->setGeometry(left, top, width, 17);
    box->setChecked(ticked);
    box->setToolTip(hint);
    return box;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& caption, const QString& hint, int left) {
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(left, 8, 160, 105);
    group->setToolTip(hint);
    return group;
}

ReportPage* MakeReportPage(QTabWidget* pages, QWidget*& sheet, const QString& caption) {
    sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportPage(sheet);
    layout->addWidget(page);
    pages->addTab(sheet, caption);
    return page;
}

QLabel* MakeStatusPanel(QStatusBar* bar, const QString& caption, int width) {
    auto* panel = new QLabel(caption, bar);
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

TStartInfo TStartInfo::FromApplication() {
    TStartInfo start;
    start.ExeDir = QCoreApplication::applicationDirPath();
    start.Arguments = QCoreApplication::arguments().mid(1);
    return start;
}

TMainFrm::TMainFrm(QWidget* parent) : TMainFrm(TStartInfo::FromApplication(), parent) {}

TMainFrm::TMainFrm(const TStartInfo& start, QWidget* parent) : QMainWindow(parent), FStart(start) {
    CreateComponents();
    FormCreate();
}

TMainFrm::~TMainFrm() {
    FormDestroy();
}

void TMainFrm::CreateComponents() {
    setWindowTitle(QStringLiteral("Sweep orphan project graphics"));
    // The captions are sized for MS Sans Serif; where it is missing, a font of the same
    // widths keeps them inside their group boxes.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    kv::PlaceOnScreen(this, QSize(900, 800));

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    // The upper part: the data folder, the project box and the pages.
    pnlUnder = new QWidget(central);
    auto* underLayout = new QVBoxLayout(pnlUnder);
    underLayout->setContentsMargins(0, 0, 0, 0);
    underLayout->setSpacing(0);
    centralLayout->addWidget(pnlUnder, 1);

    pnlEdit = new QWidget(pnlUnder);
    pnlEdit->setFixedHeight(80);
    underLayout->addWidget(pnlEdit);
    lblDataPath = new QLabel(QStringLiteral("DataPath"), pnlEdit);
    lblDataPath->setGeometry(8, 12, 54, 16);
    edtDataPath = new QLineEdit(pnlEdit);
    edtDataPath->setGeometry(64, 8, 810, 21);
    edtDataPath->setEnabled(false);
    lblProjCombo = new QLabel(QStringLiteral("Project"), pnlEdit);
    lblProjCombo->setGeometry(8, 44, 54, 16);
    comboProjects = new QComboBox(pnlEdit);
    comboProjects->setGeometry(64, 40, 810, 21);
    comboProjects->setEditable(true);
    comboProjects->setInsertPolicy(QComboBox::NoInsert);
    comboProjects->setMaxVisibleItems(12);
    comboProjects->setEditText(QStringLiteral("Projects"));

    PageControl1 = new QTabWidget(pnlUnder);
    underLayout->addWidget(PageControl1, 1);
    MemoSum = MakeReportPage(PageControl1, tsSummary, QStringLiteral("Summary"));
    MemoCat = MakeReportPage(PageControl1, tsCatalog, QStringLiteral("Catalog"));
    MemoLogo = MakeReportPage(PageControl1, tsLogo, QStringLiteral("Logo"));
    MemoMat = MakeReportPage(PageControl1, tsMaterial, QStringLiteral("Material"));
    MemoPlan = MakeReportPage(PageControl1, tsPlanRoom, QStringLiteral("PlanRoom"));

    // The Explore page.
    tsExplore = new QWidget;
    auto* exploreLayout = new QVBoxLayout(tsExplore);
    exploreLayout->setContentsMargins(0, 0, 0, 0);
    exploreLayout->setSpacing(0);
    PageControl1->addTab(tsExplore, QStringLiteral("Explore"));
    pnlExplHeader = new QWidget(tsExplore);
    pnlExplHeader->setFixedHeight(41);
    exploreLayout->addWidget(pnlExplHeader);
    auto* headerLayout = new QHBoxLayout(pnlExplHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    rgRoot = new QGroupBox(pnlExplHeader);
    headerLayout->addWidget(rgRoot);
    auto* rootLayout = new QGridLayout(rgRoot);
    rootLayout->setContentsMargins(8, 2, 8, 2);
    rgRootButtons = new QButtonGroup(rgRoot);
    const QStringList roots = {QStringLiteral("Root"), QStringLiteral("Logos"),
                               QStringLiteral("Materials")};
    for (int i = 0; i < roots.size(); ++i) {
        auto* button = new QRadioButton(roots[i], rgRoot);
        rgRootButtons->addButton(button, i);
        rootLayout->addWidget(button, 0, i);
    }
    rgRootButtons->button(0)->setChecked(true);

    pnlUnderExplore = new QWidget(tsExplore);
    exploreLayout->addWidget(pnlUnderExplore, 1);
    auto* underExploreLayout = new QVBoxLayout(pnlUnderExplore);
    underExploreLayout->setContentsMargins(0, 0, 0, 0);
    underExploreLayout->setSpacing(0);
    HeaderExploreModel = new QStandardItemModel(0, 2, this);
    HeaderExploreModel->setHorizontalHeaderLabels(
        {QStringLiteral("Shared"), QStringLiteral("Project")});
    HeaderExplore = new QHeaderView(Qt::Horizontal, pnlUnderExplore);
    HeaderExplore->setModel(HeaderExploreModel);
    HeaderExplore->setFixedHeight(17);
    HeaderExplore->setSectionResizeMode(QHeaderView::Fixed);
    HeaderExplore->setStretchLastSection(false);
    HeaderExplore->resizeSection(0, 200);
    HeaderExplore->resizeSection(1, 50);
    underExploreLayout->addWidget(HeaderExplore);

    SplitterMid = new QSplitter(Qt::Horizontal, pnlUnderExplore);
    SplitterMid->setHandleWidth(6);
    underExploreLayout->addWidget(SplitterMid, 1);
    auto makeSide = [this](QWidget*& pane, QSplitter*& splitter, kv::shell::ShellTreeView*& tree,
                           kv::shell::ShellListView*& list) {
        pane = new QWidget(SplitterMid);
        pane->setMinimumWidth(0);
        auto* layout = new QHBoxLayout(pane);
        layout->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(Qt::Horizontal, pane);
        splitter->setHandleWidth(3);
        layout->addWidget(splitter);
        tree = new kv::shell::ShellTreeView(splitter);
        tree->setMinimumWidth(0);
        list = new kv::shell::ShellListView(splitter);
        list->setMinimumWidth(0);
        tree->SetListView(list);
        SplitterMid->addWidget(pane);
    };
    makeSide(pnlExploreLH, SplitterLH, StShellTV1, StShellLV1);
    makeSide(pnlExploreRH, Splitter2, StShellTV2, StShellLV2);
    SplitterMid->setSizes({360, 500});
    SplitterLH->setSizes({180, 180});
    Splitter2->setSizes({180, 320});

    // The lower part: the option groups and the two buttons.
    pnlButtons = new QWidget(central);
    pnlButtons->setFixedHeight(120);
    centralLayout->addWidget(pnlButtons);
    btnGo = new QPushButton(QStringLiteral("Refresh"), pnlButtons);
    btnGo->setGeometry(718, 84, 75, 25);
    btnGo->setEnabled(false); // no project yet
    btnPrint = new QPushButton(QStringLiteral("Print"), pnlButtons);
    btnPrint->setGeometry(801, 84, 75, 25);

    gbOrphans = MakeGroup(pnlButtons, QStringLiteral("Orphans"),
                          QStringLiteral("Files not used by project"), 8);
    cbShowOrphans =
        MakeCheckBox(gbOrphans, QStringLiteral("Show orphans"), QString(), true, 8, 20, 144);
    cbRemoveOrphans = MakeCheckBox(gbOrphans, QStringLiteral("Renove orphan graphics"),
                                   QStringLiteral("Move unused graphics to folder DeletedProjects"),
                                   false, 8, 42, 144);
    gbShared = MakeGroup(pnlButtons, QStringLiteral("Shared"),
                         QStringLiteral("Files from common \\Shared"), 176);
    cbShowShared =
        MakeCheckBox(gbShared, QStringLiteral("Show shared"), QString(), true, 8, 20, 144);
    cbDownloadFromShared = MakeCheckBox(
        gbShared, QStringLiteral("Download from Shared"),
        QStringLiteral("Copy any linked graphics from shared back to project"), false, 8, 42, 144);
    cbUploadToShared = MakeCheckBox(
        gbShared, QStringLiteral("Upload to Shared"),
        QStringLiteral("Copy any linked graphics from project to Shared"), false, 8, 64, 144);
    gbDups = MakeGroup(pnlButtons, QStringLiteral("Duplicates"),
                       QStringLiteral("Files duplicated in project and \\Shared"), 344);
    cbShowDups =
        MakeCheckBox(gbDups, QStringLiteral("Show duplicates"), QString(), true, 8, 20, 144);
    cbDeleteDups =
        MakeCheckBox(gbDups, QStringLiteral("Delete duplicates"),
                     QStringLiteral("Delete duplicate graphics from project already in \\Shared."),
                     false, 8, 42, 144);
    gbRename = MakeGroup(pnlButtons, QStringLiteral("Auto rename graphics"),
                         QStringLiteral("Rename graphics using item Path."), 512);
    cbRenameProd = MakeCheckBox(gbRename, QStringLiteral("Products"), QString(), false, 8, 20, 84);
    cbTest = MakeCheckBox(gbRename, QStringLiteral("Test"), QStringLiteral("Try before remame"),
                          true, 96, 20, 56);
    cbRenameMat = MakeCheckBox(gbRename, QStringLiteral("Materials"), QString(), false, 8, 42, 144);
    cbRenameMat->setEnabled(false);
    cbRenameLogo = MakeCheckBox(gbRename, QStringLiteral("Logos"), QString(), false, 8, 64, 144);
    cbRenameLogo->setEnabled(false);
    // The two buttons keep to the right edge: the panel is never so narrow that they would
    // cover the last group, which sets how narrow the window may be made.
    pnlButtons->setMinimumWidth(gbRename->geometry().right() + 1 + 8 + btnGo->width() + 8 +
                                btnPrint->width() + 8);
    // The show boxes never show a hint, not even their group's.
    for (QCheckBox* box : {cbShowOrphans, cbShowShared, cbShowDups})
        box->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);
    // The captions show until the first run blanks them, so a start that sweeps nothing still
    // tells the user what each panel is for.
    StatusPanels[0] = MakeStatusPanel(StatusBar1, QStringLiteral("Scan"), 100);
    StatusPanels[1] = MakeStatusPanel(StatusBar1, QStringLiteral("Stat"), 300);
    StatusPanels[2] = MakeStatusPanel(StatusBar1, QStringLiteral("Prog"), 100);
    auto* progressLayout = new QHBoxLayout(StatusPanels[2]);
    progressLayout->setContentsMargins(1, 1, 1, 1);
    ProgressBar1 = new TStatusProgressBar(StatusPanels[2]);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // Opaque, so the panel's own caption stays hidden behind the bar it hosts.
    ProgressBar1->setAutoFillBackground(true);
    progressLayout->addWidget(ProgressBar1);

    PrintDialog1 = new QPrintDialog(this);
    PrintDialog1->setOption(QAbstractPrintDialog::PrintPageRange, false);
    PrintDialog1->setOption(QAbstractPrintDialog::PrintSelection, false);

    for (kv::TQuery* query : {&qrySweep, &qryLv1, &qryLv2, &qryItem})
        query->FilterOptions = kv::foCaseInsensitive;

    // The layout of the panels follows the window's own resize; the panels learn their new
    // widths after the window's resize event, so their own resizes run the handler again.
    for (QWidget* panel : {pnlEdit, pnlButtons, pnlUnderExplore})
        panel->installEventFilter(this);

    connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
    connect(comboProjects, &QComboBox::currentIndexChanged, this,
            [this] { comboProjectsChange(); });
    connect(comboProjects->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { UserEditedProjectText(text); });
    connect(rgRootButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgRootClick();
    });
    ConnectExplore();
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip &&
        (watched == cbShowOrphans || watched == cbShowShared || watched == cbShowDups))
        return true;
    if (event->type() == QEvent::Resize &&
        (watched == pnlEdit || watched == pnlButtons || watched == pnlUnderExplore))
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

QList<ReportPage*> TMainFrm::ReportPages() const {
    return {MemoSum, MemoCat, MemoLogo, MemoMat, MemoPlan};
}

QString TMainFrm::ShellTreeRoot(const kv::shell::ShellTreeView* tree) {
    return tree->RootFolder();
}

void TMainFrm::SetShellTreeRoot(kv::shell::ShellTreeView* tree, const QString& folder) {
    tree->SetRootFolder(folder);
}
