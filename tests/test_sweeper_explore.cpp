// The Explore page driven as the user drives it: choosing the folder pair, the trees going to
// folders, the lists and the header strip following them, renaming and dropping files, the
// refresh that ends a run; and printing the report page in view into a PDF file.
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

using kv::shell::ShellListView;
using kv::shell::ShellTreeView;
using kvtest::Native;
using kvtest::PhaseWindow;

namespace {

bool WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString HeaderText(const TMainFrm& window, int section) {
    return window.HeaderExplore->model()->headerData(section, Qt::Horizontal).toString();
}

// A drag entering the widget and dropped at the point, as the user's mouse brings it; tells
// whether the widget took the drop, and what it told the drag's source it did.
bool DropOn(QWidget* viewport, const QPoint& at, const QMimeData& mime, Qt::DropAction action,
            Qt::DropAction* performed = nullptr) {
    // A file drag offers both copy and move; shift makes it a move.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys =
        action == Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, keys);
    if (drop.proposedAction() != action)
        return false;
    QApplication::sendEvent(viewport, &drop);
    if (performed)
        *performed = drop.dropAction();
    return drop.isAccepted();
}

QStringList Names(const ShellListView& list) {
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names << list.Entry(row).Name;
    return names;
}

// Output of a poppler tool on the file, or a null text when the tool is not installed.
QString PopplerText(const QString& tool, const QString& pdf) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.start(program, tool == QLatin1String("pdftotext")
                               ? QStringList{pdf, QStringLiteral("-")}
                               : QStringList{pdf});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A Catalog page of many sheets: product lines numbered in order, every seventh a paragraph long
// enough to take several lines on paper, its words numbered too, and the legend in colour.
void WriteLongCatalog(ReportPage& page, int products) {
    page.SetUp({20, 40, 200, 360});
    page.Block([&] {
        page.FramedTitle(QStringLiteral("** Catalog ** Graphics legend."),
                         {{QStringLiteral("\tSHARED"), ReportColour::Green},
                          {QStringLiteral("\tMISSING"), ReportColour::Red}});
        for (int i = 0; i < products; ++i) {
            if (i % 7 == 3) {
                QString words;
                for (int w = 0; w < 60; ++w)
                    words += QStringLiteral(" w%1x%2").arg(i).arg(w);
                page.Line(QStringLiteral("\t\tlong%1").arg(i) + words);
            } else {
                page.RunsLine({{QStringLiteral("\t\tProduct%1").arg(i)},
                               {QStringLiteral("\t[")},
                               {QStringLiteral("p%1.jpg").arg(i), ReportColour::Blue},
                               {QStringLiteral("]")}});
            }
        }
        page.Line(QStringLiteral("DONE."));
    });
}

// What a click on Print shows while the job runs: the progress dialog's texts in the order they
// came, and whether the window was repainted meanwhile. The user clicks Cancel, as a user does,
// once the dialog reads cancelAt.
struct PrintWatch {
    QStringList labels;
    int paints = 0;
    bool cancelled = false;
    bool dialogClosedAfter = false;
};

class PaintCount : public QObject {
public:
    int* paints = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++*paints;
        return false;
    }
};

// Looks at the window once each time the message queue runs, as the job lets it run between
// sheets: a call that posts itself again is handled once a turn of the queue.
class QueueWatcher : public QObject {
public:
    std::function<void()> look;
    bool stopped = false;
    void Post() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (stopped)
                    return;
                look();
                Post();
            },
            Qt::QueuedConnection);
    }
};

PrintWatch PrintWatched(TMainFrm& window, const QString& cancelAt = QString()) {
    PrintWatch watch;
    PaintCount counter;
    counter.paints = &watch.paints;
    QueueWatcher watcher;
    watcher.look = [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible())
            return;
        if (watch.labels.isEmpty()) {
            // Something of the window to draw again, as when the print dialog closes over it.
            window.StatusBar1->installEventFilter(&counter);
            window.StatusBar1->update();
        }
        if (watch.labels.value(watch.labels.size() - 1) != dialog->labelText())
            watch.labels << dialog->labelText();
        if (!watch.cancelled && dialog->labelText() == cancelAt) {
            auto* cancel = dialog->findChild<QPushButton*>();
            QVERIFY(cancel && cancel->text() == QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            watch.cancelled = true;
        }
    };
    watcher.Post();
    window.btnPrint->click();
    watcher.stopped = true;
    const auto* dialog = window.findChild<QProgressDialog*>();
    watch.dialogClosedAfter = !dialog || !dialog->isVisible();
    return watch;
}

// The window shown with a long Catalog page in view, its print dialog confirmed with a PDF file.
void ShowCatalogToPrint(TMainFrm& window, int products, const QString& pdf) {
    window.resize(900, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WriteLongCatalog(*window.MemoCat, products);
    window.ExecutePrintDialog = [&window, pdf] {
        window.PrintDialog1->printer()->setOutputFormat(QPrinter::PdfFormat);
        window.PrintDialog1->printer()->setOutputFileName(pdf);
        return true;
    };
    window.PageControl1->setCurrentIndex(1);
}

QStringList SheetLabels(int sheets) {
    QStringList labels;
    for (int i = 1; i <= sheets; ++i)
        labels << QStringLiteral("Printing page %1").arg(i);
    return labels;
}

} // namespace

class TestSweeperExplore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rootChoiceSwitchesBothTrees_data();
    void rootChoiceSwitchesBothTrees();
    void noProjectLeavesTheProjectSideAlone();
    void treesOfBothSidesAreSetAlike();
    void goToFolder_data();
    void goToFolder();
    void goToOutsideTheRootShowsTheMessageAndSkipsTheProjectSide();
    void listShowsTheSelectedFoldersFilesAndTheHeaderTheirCount();
    void changeTakenInByTheListKeepsTheHeaderUntilTheRunRefreshes();
    void userNavigationInTheTreeFillsTheList();
    void treeShowsFoldersOnlyInNameOrder();
    void treeTakesInFoldersMadeAndRemovedOutside();
    void renameAFolderInTheTree_data();
    void renameAFolderInTheTree();
    void renameInPlace_data();
    void renameInPlace();
    void dropIntoTheList_data();
    void dropIntoTheList();
    void dropOfNamesDifferingInCaseBringsInOne();
    void dropOnATreeFolder();
    void copyAndPasteBetweenTheSides();
    void deleteGoesToTheTrashOnlyWhenConfirmed();
    void trashKeepsTheFile();
    void trashPlaces_data();
    void trashPlaces();
    void doubleClickOpensTheFile();
    void movingTheMiddleSplitterKeepsTheHeaderOverTheSides();
    void printsThePageInViewIntoAPdf_data();
    void printsThePageInViewIntoAPdf();
    void printingNothing_data();
    void printingNothing();
    void printFailureReachesTheErrorBox();
    void printsEverySheetOfALongPageShowingEach();
    void cancelledPrintingLeavesNoFile();

private:
    // Shared with Logos, a project "P" with its Graphics folder; the window's trees rooted as
    // the project change roots them.
    void MakeFolders(bool sharedMaterials, bool projectLogos);
    void RootTrees(TMainFrm& window);
    QScopedPointer<QTemporaryDir> FTemp;
    QString FData, FShared, FProject, FGraphics;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperExplore::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
    // The trash the delete uses lies in the test's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(settings.path() + QStringLiteral("/xdgdata")));
}

void TestSweeperExplore::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    FData = Native(FTemp->filePath(QStringLiteral("data")));
    FShared = FData + QDir::separator() + QStringLiteral("Shared");
    FProject = FData + Native(QStringLiteral("/Projects/P"));
    FGraphics = FProject + QDir::separator() + QStringLiteral("Graphics");
    QDir().mkpath(FData);
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
}

void TestSweeperExplore::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

void TestSweeperExplore::MakeFolders(bool sharedMaterials, bool projectLogos) {
    QVERIFY(QDir().mkpath(FShared + QStringLiteral("/Logos")));
    if (sharedMaterials)
        QVERIFY(QDir().mkpath(FShared + QStringLiteral("/Materials")));
    QVERIFY(QDir().mkpath(FGraphics + QStringLiteral("/Materials")));
    if (projectLogos)
        QVERIFY(QDir().mkpath(FGraphics + QStringLiteral("/Logos")));
}

void TestSweeperExplore::RootTrees(TMainFrm& window) {
    window.ProjectPath = FProject;
    window.SetShellTreeRoot(window.StShellTV1, window.SharedPath);
    window.SetShellTreeRoot(window.StShellTV2, window.ProjectPath);
}

void TestSweeperExplore::rootChoiceSwitchesBothTrees_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("sharedMaterials");
    QTest::addColumn<bool>("projectLogos");
    QTest::addColumn<QString>("shared");  // under Shared; "=" stays where it was
    QTest::addColumn<QString>("project"); // under the project's Graphics
    QTest::newRow("root") << 0 << true << true << ""
                          << "";
    QTest::newRow("logos on both sides") << 1 << true << true << "Logos"
                                         << "Logos";
    QTest::newRow("project without logos shows Graphics") << 1 << true << false << "Logos"
                                                          << "";
    QTest::newRow("materials") << 2 << true << true << "Materials"
                               << "Materials";
    QTest::newRow("no shared materials: shared tree stays") << 2 << false << true << "="
                                                            << "Materials";
}

void TestSweeperExplore::rootChoiceSwitchesBothTrees() {
    QFETCH(int, item);
    QFETCH(bool, sharedMaterials);
    QFETCH(bool, projectLogos);
    QFETCH(QString, shared);
    QFETCH(QString, project);
    MakeFolders(sharedMaterials, projectLogos);
    PhaseWindow window({FTemp->path(), {}});
    RootTrees(window);
    // Start from the pair "Root" gives, then the user picks the item.
    window.rgRootClick();
    QCOMPARE(window.StShellTV1->SelectedFolder(), FShared);
    if (item != 0) {
        window.rgRootButtons->button(item)->click();
        QCOMPARE(window.rgRootButtons->checkedId(), item);
    } else {
        window.rgRootClick();
    }
    const auto under = [](const QString& folder, const QString& sub) {
        return sub.isEmpty() ? folder : folder + QDir::separator() + sub;
    };
    QCOMPARE(window.StShellTV1->SelectedFolder(),
             shared == QLatin1String("=") ? FShared : under(FShared, shared));
    QCOMPARE(window.StShellTV2->SelectedFolder(), under(FGraphics, project));
    QCOMPARE(window.StShellTV2->StartInFolder(), under(FGraphics, project));
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));
    QVERIFY(FBoxes.errors.isEmpty());
}

void TestSweeperExplore::noProjectLeavesTheProjectSideAlone() {
    MakeFolders(true, true);
    // A "Graphics" folder at the top of the file system must not be what the project side
    // shows; without a project the side is simply left as it is.
    PhaseWindow window({FTemp->path(), {}});
    QCOMPARE(window.ProjectPath, QString());
    window.rgRootButtons->button(1)->click();
    QCOMPARE(window.StShellTV1->SelectedFolder(), FShared + Native(QStringLiteral("/Logos")));
    QCOMPARE(window.StShellTV2->SelectedFolder(), QString());
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperExplore::treesOfBothSidesAreSetAlike() {
    PhaseWindow window({FTemp->path(), {}});
    for (const ShellTreeView* tree : {window.StShellTV1, window.StShellTV2}) {
        // The top folder stands alone, open, without a button to fold it away.
        QVERIFY(!tree->rootIsDecorated());
        QCOMPARE(tree->autoExpandDelay(), 2000);
        QCOMPARE(tree->palette().color(QPalette::Base), QColor(0xC0, 0xDC, 0xC0));
    }
}

void TestSweeperExplore::goToFolder_data() {
    QTest::addColumn<QString>("path");  // relative to the temporary folder
    QTest::addColumn<QString>("error"); // empty: the go-to succeeds
    QTest::newRow("the root itself") << "root"
                                     << "";
    QTest::newRow("a folder under the root") << "root/a/b"
                                             << "";
    QTest::newRow("outside the root") << "other"
                                      << "does not lie under";
    QTest::newRow("dot-dot leading out") << "root/a/../../other"
                                         << "does not lie under";
    QTest::newRow("a sibling sharing the root's name as prefix") << "rootx"
                                                                 << "does not lie under";
    QTest::newRow("missing folder") << "root/missing"
                                    << "Cannot find the folder";
    QTest::newRow("a file") << "root/file.jpg"
                            << "Cannot find the folder";
}

void TestSweeperExplore::goToFolder() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    const QString base = FTemp->path();
    for (const char* folder : {"root/a/b", "other", "rootx"})
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(folder)));
    QVERIFY(WriteFile(base + QStringLiteral("/root/file.jpg"), "x"));
    ShellTreeView tree;
    ShellListView list;
    tree.SetListView(&list);
    tree.SetRootFolder(Native(base + QStringLiteral("/root")));
    tree.GoToFolder(Native(base + QStringLiteral("/root/a")));
    const QString target = Native(base + QLatin1Char('/') + path);
    if (error.isEmpty()) {
        tree.GoToFolder(target);
        QCOMPARE(tree.SelectedFolder(), Native(QDir::cleanPath(base + QLatin1Char('/') + path)));
        QCOMPARE(list.Folder(), tree.SelectedFolder());
        return;
    }
    try {
        tree.GoToFolder(target);
        QFAIL("the go-to was not refused");
    } catch (const kv::Error& e) {
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        QVERIFY2(e.message().contains(target), qPrintable(e.message()));
    }
    // A refused go-to leaves the tree and its list where they were.
    QCOMPARE(tree.SelectedFolder(), Native(base + QStringLiteral("/root/a")));
    QCOMPARE(list.Folder(), tree.SelectedFolder());
}

void TestSweeperExplore::goToOutsideTheRootShowsTheMessageAndSkipsTheProjectSide() {
    MakeFolders(true, true);
    QVERIFY(QDir().mkpath(FData + QStringLiteral("/Elsewhere")));
    PhaseWindow window({FTemp->path(), {}});
    window.resize(900, 800);
    RootTrees(window);
    window.SetShellTreeRoot(window.StShellTV1, FData + Native(QStringLiteral("/Elsewhere")));
    window.rgRootClick();
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(QStringLiteral("does not lie under")),
             qPrintable(FBoxes.messages.first()));
    QVERIFY(FBoxes.errors.isEmpty());
    QCOMPARE(window.StShellTV1->SelectedFolder(), QString());
    QCOMPARE(window.StShellTV2->SelectedFolder(), QString());
    QCOMPARE(window.HeaderExplore->sectionSize(0), window.pnlExploreLH->width());
    QCOMPARE(window.HeaderExplore->sectionSize(1), window.pnlExploreRH->width());
}

void TestSweeperExplore::listShowsTheSelectedFoldersFilesAndTheHeaderTheirCount() {
    MakeFolders(true, true); // Shared: two subfolders
    for (const char* name : {"b.jpg", "A.png", "c.bmp"})
        QVERIFY(WriteFile(FShared + QLatin1Char('/') + QLatin1String(name), "x"));
    QVERIFY(WriteFile(FGraphics + QStringLiteral("/one.jpg"), "x"));
    PhaseWindow window({FTemp->path(), {}});
    QCOMPARE(HeaderText(window, 0), QStringLiteral("Shared"));
    RootTrees(window);
    window.rgRootClick();
    QCOMPARE(Names(*window.StShellLV1), (QStringList{"A.png", "b.jpg", "c.bmp"}));
    for (int row = 0; row < window.StShellLV1->Count(); ++row)
        QVERIFY(!window.StShellLV1->Entry(row).Folder);
    QCOMPARE(HeaderText(window, 0), FShared + QStringLiteral("[3 items]"));
    // The project's Graphics folder holds one file beside its two subfolders.
    QCOMPARE(Names(*window.StShellLV2), QStringList{"one.jpg"});
    QCOMPARE(HeaderText(window, 1), FGraphics + QStringLiteral("[1 items]"));

    window.rgRootButtons->button(1)->click();
    QCOMPARE(window.StShellLV1->Count(), 0);
    QCOMPARE(HeaderText(window, 0), FShared + Native(QStringLiteral("/Logos")) + "[0 items]");
}

void TestSweeperExplore::changeTakenInByTheListKeepsTheHeaderUntilTheRunRefreshes() {
    QVERIFY(QDir().mkpath(FShared));
    QVERIFY(kvtest::TouchFile(FProject + QStringLiteral("/Product.db")));
    QVERIFY(WriteFile(FProject + QStringLiteral("/Graphics/old.jpg"), "x"));
    PhaseWindow window({FTemp->path(), {}});
    {
        const QSignalBlocker blocker(window.comboProjects);
        window.comboProjects->addItem(QStringLiteral("Project"));
        window.comboProjects->setCurrentIndex(-1);
        *window.FShortNames = QStringList{QStringLiteral("P")};
    }
    window.onPhase = [&](const QString& phase) {
        if (phase == QLatin1String("ScanOrphans"))
            QVERIFY(WriteFile(FGraphics + QStringLiteral("/new.jpg"), "x"));
    };
    window.comboProjects->setCurrentIndex(0); // the project change and its run
    QCOMPARE(window.StShellTV2->SelectedFolder(), FGraphics);
    // The run ends by filling the lists anew, so the file its phase made is counted.
    QCOMPARE(Names(*window.StShellLV2), (QStringList{"new.jpg", "old.jpg"}));
    QCOMPARE(HeaderText(window, 1), FGraphics + QStringLiteral("[2 items]"));
    QCOMPARE(HeaderText(window, 0), FShared + QStringLiteral("[0 items]"));

    // A file coming in while the folder is shown joins the list by itself; that is no fill,
    // so the header keeps the count of the last one until the next run refreshes.
    window.onPhase = nullptr;
    QVERIFY(WriteFile(FGraphics + QStringLiteral("/third.jpg"), "x"));
    QTRY_COMPARE_WITH_TIMEOUT(window.StShellLV2->Count(), 3, 20000);
    QCOMPARE(HeaderText(window, 1), FGraphics + QStringLiteral("[2 items]"));
    window.btnGo->click();
    QCOMPARE(HeaderText(window, 1), FGraphics + QStringLiteral("[3 items]"));
}

void TestSweeperExplore::userNavigationInTheTreeFillsTheList() {
    MakeFolders(true, true);
    QVERIFY(WriteFile(FShared + QStringLiteral("/Logos/logo.png"), "x"));
    PhaseWindow window({FTemp->path(), {}});
    RootTrees(window);
    window.rgRootClick();
    ShellTreeView* tree = window.StShellTV1;
    // The user clicks "Logos" under the top node.
    const QModelIndex logos = tree->IndexOf(FShared + Native(QStringLiteral("/Logos")));
    QVERIFY(logos.isValid());
    QCOMPARE(logos.data().toString(), QStringLiteral("Logos"));
    QCOMPARE(logos.parent(), tree->IndexOf(FShared));
    tree->setCurrentIndex(logos);
    QCOMPARE(tree->SelectedFolder(), FShared + Native(QStringLiteral("/Logos")));
    QCOMPARE(Names(*window.StShellLV1), QStringList{"logo.png"});
    QCOMPARE(HeaderText(window, 0), FShared + Native(QStringLiteral("/Logos")) + "[1 items]");
}

// The names under a node of the tree, in the order shown.
QStringList TreeNames(const ShellTreeView& tree, const QModelIndex& parent) {
    QStringList names;
    for (int row = 0; row < tree.model()->rowCount(parent); ++row)
        names << tree.model()->index(row, 0, parent).data().toString();
    return names;
}

void TestSweeperExplore::treeShowsFoldersOnlyInNameOrder() {
    const QString root = Native(FTemp->filePath(QStringLiteral("root")));
    for (const char* folder : {"c", "A", "b", ".hidden", "b/inner"})
        QVERIFY(QDir().mkpath(root + QDir::separator() + QLatin1String(folder)));
    for (const char* file : {"0.jpg", "b/pic.jpg", "zz.png"})
        QVERIFY(WriteFile(root + QDir::separator() + Native(QLatin1String(file)), "x"));
    ShellTreeView tree;
    tree.SetRootFolder(root);
    const QModelIndex top = tree.IndexOf(root);
    QVERIFY(top.isValid());
    QCOMPARE(top.data().toString(), QStringLiteral("root"));
    QVERIFY(tree.isExpanded(top));
    QCOMPARE(tree.model()->rowCount(QModelIndex()), 1);
    // By name, letter case aside; no files, no hidden folders.
    QCOMPARE(TreeNames(tree, top), (QStringList{"A", "b", "c"}));
    const QModelIndex b = tree.IndexOf(root + Native(QStringLiteral("/b")));
    QCOMPARE(b.parent(), top);
    QCOMPARE(tree.FolderOf(b), root + Native(QStringLiteral("/b")));
    QCOMPARE(tree.IndexOf(root + Native(QStringLiteral("/b/inner"))).parent(), b);
    QCOMPARE(TreeNames(tree, b), QStringList{"inner"});
    QVERIFY(!tree.IndexOf(root + Native(QStringLiteral("/zz.png"))).isValid());
    QVERIFY(!tree.IndexOf(FTemp->path()).isValid());
}

void TestSweeperExplore::treeTakesInFoldersMadeAndRemovedOutside() {
    const QString root = Native(FTemp->filePath(QStringLiteral("root")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/b/kept")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/d")));
    ShellTreeView tree;
    tree.SetRootFolder(root);
    tree.GoToFolder(root + Native(QStringLiteral("/b/kept")));
    const QModelIndex top = tree.IndexOf(root);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/c")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a")));
    QVERIFY(QDir(root).rmdir(QStringLiteral("d")));
    QTRY_COMPARE_WITH_TIMEOUT(TreeNames(tree, top), (QStringList{"a", "b", "c"}), 20000);
    // The folders that stayed keep their nodes: the selection is where it was.
    QCOMPARE(tree.FolderOf(tree.currentIndex()), root + Native(QStringLiteral("/b/kept")));
}

void TestSweeperExplore::renameAFolderInTheTree_data() {
    QTest::addColumn<QString>("folder"); // under the root
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("selected"); // where the selection is afterwards
    QTest::newRow("the selected folder's parent") << "a"
                                                  << "z"
                                                  << "z/b";
    QTest::newRow("the selected folder") << "a/b"
                                         << "c"
                                         << "a/c";
    QTest::newRow("the top folder") << ""
                                    << "moved"
                                    << "a/b";
    QTest::newRow("dot-dot path") << "a"
                                  << "../out"
                                  << "a/b";
    QTest::newRow("a sibling's name") << "a"
                                      << "other"
                                      << "a/b";
}

void TestSweeperExplore::renameAFolderInTheTree() {
    QFETCH(QString, folder);
    QFETCH(QString, to);
    QFETCH(QString, selected);
    const QString root = Native(FTemp->filePath(QStringLiteral("root")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/other")));
    QVERIFY(WriteFile(root + QStringLiteral("/a/b/pic.jpg"), "p"));
    ShellTreeView tree;
    ShellListView list;
    tree.SetListView(&list);
    tree.SetRootFolder(root);
    tree.GoToFolder(root + Native(QStringLiteral("/a/b")));
    // The top folder never opens for editing; the folders under it do.
    QVERIFY(!(tree.model()->flags(tree.IndexOf(root)) & Qt::ItemIsEditable));
    QVERIFY(tree.model()->flags(tree.IndexOf(root + Native(QStringLiteral("/a")))) &
            Qt::ItemIsEditable);
    const QString path = folder.isEmpty() ? root : root + QDir::separator() + Native(folder);
    const bool expected = selected != QLatin1String("a/b") || folder == QLatin1String("a/b");
    QCOMPARE(tree.RenameFolder(path, to), expected);
    QCOMPARE(FBoxes.errors.size(), expected ? 0 : 1);
    const QString now = root + QDir::separator() + Native(selected);
    QVERIFY(QFileInfo(now + QStringLiteral("/pic.jpg")).isFile());
    QCOMPARE(tree.SelectedFolder(), now);
    QCOMPARE(list.Folder(), now);
    QCOMPARE(list.Count(), 1);
    QVERIFY(QFileInfo(root).isDir());
    QVERIFY(!QFileInfo::exists(FTemp->filePath(QStringLiteral("out"))));
}

void TestSweeperExplore::renameInPlace_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("plain name") << "a.jpg"
                                << "new.jpg" << true;
    QTest::newRow("letter case only") << "a.jpg"
                                      << "A.JPG" << true;
    QTest::newRow("dot-dot path") << "a.jpg"
                                  << "../a.jpg" << false;
    QTest::newRow("subfolder") << "a.jpg"
                               << "sub/a.jpg" << false;
    QTest::newRow("backslash") << "a.jpg"
                               << "sub\\a.jpg" << false;
    QTest::newRow("drive prefix") << "a.jpg"
                                  << "C:a.jpg" << false;
    QTest::newRow("dot-dot") << "a.jpg"
                             << ".." << false;
    QTest::newRow("empty") << "a.jpg"
                           << "" << false;
    QTest::newRow("name of another file") << "a.jpg"
                                          << "b.jpg" << false;
    QTest::newRow("another file's name in other case") << "a.jpg"
                                                       << "B.JPG" << false;
    // Names Windows takes for a device or shortens: the file would not stay in the folder
    // under the name the user sees.
    QTest::newRow("a device name") << "a.jpg"
                                   << "nul.jpg" << false;
    QTest::newRow("a device name alone") << "a.jpg"
                                         << "AUX" << false;
    QTest::newRow("a port name") << "a.jpg"
                                 << "Com1.png" << false;
    QTest::newRow("a trailing dot") << "a.jpg"
                                    << "new.jpg." << false;
    QTest::newRow("a trailing blank") << "a.jpg"
                                      << "new.jpg " << false;
    QTest::newRow("a name that only begins like a device") << "a.jpg"
                                                           << "console.jpg" << true;
#ifndef Q_OS_WIN
    QTest::newRow("a device name made good") << "nul.jpg"
                                             << "null.jpg" << true;
#endif
}

void TestSweeperExplore::renameInPlace() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, renamed);
    const QString folder = Native(FTemp->filePath(QStringLiteral("pics")));
    QVERIFY(WriteFile(folder + QLatin1Char('/') + from, "aaa"));
    QVERIFY(WriteFile(folder + QStringLiteral("/b.jpg"), "bbb"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    ShellListView list;
    list.show();
    list.ShowFolder(folder);
    const int row = list.RowOf(from);
    QVERIFY(row >= 0);
    // The user edits the name in place and presses Enter.
    list.setCurrentIndex(list.model()->index(row, 0));
    list.edit(list.model()->index(row, 0));
    auto* editor = list.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(to);
    QTest::keyClick(editor, Qt::Key_Return);
    const QPointer<QLineEdit> closing(editor);
    QTRY_VERIFY(closing.isNull());

    const QStringList onDisk = QDir(folder).entryList(QDir::Files, QDir::Name);
    if (renamed) {
        QCOMPARE(QSet<QString>(onDisk.begin(), onDisk.end()), (QSet<QString>{"b.jpg", to}));
    } else {
        QCOMPARE(onDisk, (QStringList{from, "b.jpg"}));
        QCOMPARE(FBoxes.errors.size(), 1);
        QCOMPARE(ReadFile(folder + QStringLiteral("/b.jpg")), QByteArray("bbb"));
        QVERIFY(!QFileInfo::exists(FTemp->filePath(QStringLiteral("a.jpg"))));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sub/a.jpg")));
    }
    QCOMPARE(ReadFile(folder + QLatin1Char('/') + (renamed ? to : from)), QByteArray("aaa"));
    QCOMPARE(list.Entry(row).Name, renamed ? to : from);
}

void TestSweeperExplore::dropIntoTheList_data() {
    QTest::addColumn<QString>("source"); // in the "in" folder
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("arrives"); // a new file in the shown folder
    QTest::newRow("copy") << "new.jpg" << false << true;
    QTest::newRow("move") << "new.jpg" << true << true;
    QTest::newRow("name taken: no overwrite") << "taken.jpg" << false << false;
    QTest::newRow("name taken in other case") << "TAKEN.JPG" << true << false;
    QTest::newRow("a folder") << "folder" << false << false;
#ifndef Q_OS_WIN
    // Names another program may carry in: they would lead out of the folder on Windows.
    QTest::newRow("a name with a backslash") << "..\\up.jpg" << false << false;
    QTest::newRow("a name with a drive prefix") << "C:up.jpg" << true << false;
    QTest::newRow("a device name") << "nul.jpg" << true << false;
#endif
}

void TestSweeperExplore::dropIntoTheList() {
    QFETCH(QString, source);
    QFETCH(bool, move);
    QFETCH(bool, arrives);
    const QString in = Native(FTemp->filePath(QStringLiteral("in")));
    const QString shown = Native(FTemp->filePath(QStringLiteral("shown")));
    QVERIFY(WriteFile(in + QStringLiteral("/new.jpg"), "dropped"));
    QVERIFY(WriteFile(in + QStringLiteral("/taken.jpg"), "dropped"));
    QVERIFY(WriteFile(in + QStringLiteral("/TAKEN.JPG"), "dropped"));
    QVERIFY(QDir().mkpath(in + QStringLiteral("/folder")));
#ifndef Q_OS_WIN
    QVERIFY(WriteFile(in + QStringLiteral("/..\\up.jpg"), "dropped"));
    QVERIFY(WriteFile(in + QStringLiteral("/C:up.jpg"), "dropped"));
    QVERIFY(WriteFile(in + QStringLiteral("/nul.jpg"), "dropped"));
#endif
    QVERIFY(WriteFile(shown + QStringLiteral("/taken.jpg"), "kept"));
    ShellListView list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.ShowFolder(shown);
    QSignalSpy fills(&list, &ShellListView::ListFilled);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(in + QLatin1Char('/') + source)});
    const Qt::DropAction action = move ? Qt::MoveAction : Qt::CopyAction;
    Qt::DropAction performed = Qt::IgnoreAction;
    QVERIFY(DropOn(list.viewport(), QPoint(20, 20), mime, action, &performed));
    // A source told "moved" may delete its own copy: that must never be one left behind.
    if (!arrives)
        QVERIFY(performed != Qt::MoveAction);

    const QString target = shown + QLatin1Char('/') + source;
    if (arrives) {
        QCOMPARE(ReadFile(target), QByteArray("dropped"));
        QCOMPARE(QFileInfo::exists(in + QLatin1Char('/') + source), !move);
        QVERIFY(list.RowOf(source) >= 0);
        QVERIFY(FBoxes.messages.isEmpty());
    } else {
        QCOMPARE(ReadFile(shown + QStringLiteral("/taken.jpg")), QByteArray("kept"));
        QVERIFY(QFileInfo::exists(in + QLatin1Char('/') + source));
        QCOMPARE(QDir(shown).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"taken.jpg"});
        QCOMPARE(FBoxes.messages.size(), 1);
        QVERIFY2(FBoxes.messages.first().contains(source), qPrintable(FBoxes.messages.first()));
        QVERIFY(!QFileInfo::exists(FTemp->filePath(QStringLiteral("up.jpg"))));
    }
    // The list takes the drop in by itself: no fill.
    QCOMPARE(fills.count(), 0);
}

void TestSweeperExplore::dropOfNamesDifferingInCaseBringsInOne() {
#ifdef Q_OS_WIN
    QSKIP("one folder cannot hold both names here");
#endif
    const QString in = Native(FTemp->filePath(QStringLiteral("in")));
    const QString shown = Native(FTemp->filePath(QStringLiteral("shown")));
    QVERIFY(WriteFile(in + QStringLiteral("/door.jpg"), "lower"));
    QVERIFY(WriteFile(in + QStringLiteral("/DOOR.JPG"), "upper"));
    QVERIFY(QDir().mkpath(shown));
    const QStringList moved = {in + QStringLiteral("/door.jpg"), in + QStringLiteral("/DOOR.JPG")};
    const kv::shell::TransferResult result = kv::shell::TransferInto(shown, moved, true);
    QCOMPARE(result.done.size(), 1);
    QCOMPARE(result.refused.size(), 1);
    QCOMPARE(QDir(shown).entryList(QDir::Files), QStringList{"door.jpg"});
    QCOMPARE(ReadFile(shown + QStringLiteral("/door.jpg")), QByteArray("lower"));
    // The refused one stays where it was.
    QCOMPARE(ReadFile(in + QStringLiteral("/DOOR.JPG")), QByteArray("upper"));
}

void TestSweeperExplore::dropOnATreeFolder() {
    const QString root = Native(FTemp->filePath(QStringLiteral("root")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    QVERIFY(WriteFile(FTemp->filePath(QStringLiteral("pic.jpg")), "p"));
    ShellTreeView tree;
    tree.resize(300, 300);
    tree.show();
    tree.SetRootFolder(root);
    tree.GoToFolder(root);
    tree.expand(tree.currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(tree.model()->rowCount(tree.currentIndex()) == 1, 20000);
    const QModelIndex sub = tree.model()->index(0, 0, tree.currentIndex());
    tree.scrollTo(sub);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(FTemp->filePath(QStringLiteral("pic.jpg")))});
    QVERIFY(DropOn(tree.viewport(), tree.visualRect(sub).center(), mime, Qt::CopyAction));
    QCOMPARE(ReadFile(root + QStringLiteral("/sub/pic.jpg")), QByteArray("p"));
    QVERIFY(QFileInfo::exists(FTemp->filePath(QStringLiteral("pic.jpg"))));

    // Moving it there again finds the name taken: the file stays, and the source is not told
    // it was moved, so it keeps its own copy.
    Qt::DropAction performed = Qt::IgnoreAction;
    QVERIFY(
        DropOn(tree.viewport(), tree.visualRect(sub).center(), mime, Qt::MoveAction, &performed));
    QVERIFY(performed != Qt::MoveAction);
    QVERIFY(QFileInfo::exists(FTemp->filePath(QStringLiteral("pic.jpg"))));
    QCOMPARE(FBoxes.messages.size(), 1);
}

void TestSweeperExplore::copyAndPasteBetweenTheSides() {
    MakeFolders(true, true);
    QVERIFY(WriteFile(FShared + QStringLiteral("/logo.png"), "shared"));
    QVERIFY(WriteFile(FShared + QStringLiteral("/both.png"), "shared"));
    QVERIFY(WriteFile(FGraphics + QStringLiteral("/both.png"), "project"));
    PhaseWindow window({FTemp->path(), {}});
    RootTrees(window);
    window.rgRootClick();
    window.StShellLV1->selectAll();
    window.StShellLV1->actCopy->trigger();
    window.StShellLV2->actPaste->trigger();
    QCOMPARE(ReadFile(FGraphics + QStringLiteral("/logo.png")), QByteArray("shared"));
    QCOMPARE(ReadFile(FGraphics + QStringLiteral("/both.png")), QByteArray("project"));
    QCOMPARE(FBoxes.messages.size(), 1);
    QCOMPARE(Names(*window.StShellLV2), (QStringList{"both.png", "logo.png"}));
    QCOMPARE(ReadFile(FShared + QStringLiteral("/logo.png")), QByteArray("shared"));
}

void TestSweeperExplore::deleteGoesToTheTrashOnlyWhenConfirmed() {
    const QString folder = Native(FTemp->filePath(QStringLiteral("pics")));
    QVERIFY(WriteFile(folder + QStringLiteral("/gone.jpg"), "g"));
    ShellListView list;
    list.ShowFolder(folder);
    list.setCurrentIndex(list.model()->index(list.RowOf(QStringLiteral("gone.jpg")), 0));
    FBoxes.answer = QMessageBox::No;
    list.actDelete->trigger();
    QCOMPARE(FBoxes.questions.size(), 1);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/gone.jpg")));

    FBoxes.answer = QMessageBox::Yes;
    list.actDelete->trigger();
    if (!FBoxes.messages.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no trash here: ") + FBoxes.messages.first()));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/gone.jpg")));
    QCOMPARE(list.Count(), 0);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperExplore::trashKeepsTheFile() {
    const QString file = FTemp->filePath(QStringLiteral("kept in trash.jpg"));
    QVERIFY(WriteFile(file, "trash me"));
    QStringList trashed;
    const QStringList stayed = kv::shell::MoveToTrash({Native(file)}, &trashed);
    QVERIFY2(stayed.isEmpty(), qPrintable(stayed.join('\n')));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(trashed.size(), 1);
    // Kept in a trash folder, not deleted for good, and not dropped in the working folder.
    QVERIFY2(QFileInfo(trashed.first()).isAbsolute(), qPrintable(trashed.first()));
    QVERIFY2(trashed.first().contains(QStringLiteral("Trash")), qPrintable(trashed.first()));
    QCOMPARE(ReadFile(trashed.first()), QByteArray("trash me"));
    QFile::remove(trashed.first());
}

void TestSweeperExplore::trashPlaces_data() {
    QTest::addColumn<QString>("place"); // where the system said it put a trashed file
    QTest::addColumn<bool>("trash");
    QTest::newRow("home trash") << "/home/u/.local/share/Trash/files/a.jpg" << true;
    QTest::newRow("a volume's trash") << "/mnt/d/.Trash-1000/files/a.jpg" << true;
    QTest::newRow("recycle bin") << "C:/$Recycle.Bin/S-1-5-21-1-2-3-1001/$RX1Y2Z3.jpg" << true;
    QTest::newRow("recycle bin, native") << "D:\\$RECYCLE.BIN\\S-1-5-21\\$RA.jpg" << true;
    QTest::newRow("relative") << "files/a.jpg" << false;
    QTest::newRow("an ordinary folder") << "/work/pics/a.jpg" << false;
}

void TestSweeperExplore::trashPlaces() {
    QFETCH(QString, place);
    QFETCH(bool, trash);
    QCOMPARE(kv::shell::IsTrashPlace(place), trash);
}

void TestSweeperExplore::doubleClickOpensTheFile() {
    const QString folder = Native(FTemp->filePath(QStringLiteral("pics")));
    QVERIFY(WriteFile(folder + QStringLiteral("/open me.jpg"), "o"));
    ShellListView list;
    list.resize(400, 300);
    list.show();
    QList<QUrl> opened;
    list.OpenUrl = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    list.ShowFolder(folder);
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect rect = list.visualRect(list.model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/open me.jpg"))});
}

void TestSweeperExplore::movingTheMiddleSplitterKeepsTheHeaderOverTheSides() {
    PhaseWindow window({FTemp->path(), {}});
    window.resize(900, 800);
    window.show();
    window.PageControl1->setCurrentWidget(window.tsExplore);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int before = window.pnlExploreLH->width();
    QSplitterHandle* handle = window.SplitterMid->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(handle, start + QPoint(-100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + QPoint(-100, 0));
    QVERIFY(window.pnlExploreLH->width() < before);
    QCOMPARE(window.HeaderExplore->sectionSize(0), window.pnlExploreLH->width());
    QCOMPARE(window.HeaderExplore->sectionSize(1), window.pnlExploreRH->width());
}

void TestSweeperExplore::printsThePageInViewIntoAPdf_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("Summary") << 0;
    QTest::newRow("Material") << 3;
    QTest::newRow("PlanRoom") << 4;
}

void TestSweeperExplore::printsThePageInViewIntoAPdf() {
    QFETCH(int, page);
    PhaseWindow window({FTemp->path(), {}});
    const QList<ReportPage*> pages = {window.MemoSum, window.MemoCat, window.MemoLogo,
                                      window.MemoMat, window.MemoPlan};
    const QStringList words = {"summaryword", "catalogword", "logoword", "materialword",
                               "planroomword"};
    for (int i = 0; i < pages.size(); ++i) {
        pages[i]->Line(words[i]);
        pages[i]->ColourLine(words[i] + QStringLiteral("red"), Qt::red);
    }
    const QString pdf = FTemp->filePath(QStringLiteral("page.pdf"));
    int dialogs = 0;
    window.ExecutePrintDialog = [&] {
        ++dialogs;
        window.PrintDialog1->printer()->setOutputFormat(QPrinter::PdfFormat);
        window.PrintDialog1->printer()->setOutputFileName(pdf);
        return true;
    };
    window.PageControl1->setCurrentIndex(page);
    window.btnPrint->click();
    QCOMPARE(dialogs, 1);
    QVERIFY(FBoxes.errors.isEmpty());
    QVERIFY(QFileInfo(pdf).size() > 0);
    QVERIFY(ReadFile(pdf).startsWith("%PDF"));
    QCOMPARE(window.PrintDialog1->printer()->docName(), QStringLiteral("Project Graphics sweeper"));

    const QString text = PopplerText(QStringLiteral("pdftotext"), pdf);
    if (text.isNull())
        QSKIP("pdftotext is not installed; the PDF's text is not checked");
    for (int i = 0; i < words.size(); ++i)
        QCOMPARE(text.contains(words[i]), i == page);
    QVERIFY(text.contains(words[page] + QStringLiteral("red")));
    const QString info = PopplerText(QStringLiteral("pdfinfo"), pdf);
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("Title:\\s+Project Graphics sweeper"))),
        qPrintable(info));
}

void TestSweeperExplore::printingNothing_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Explore page, confirmed") << 5 << true;
    QTest::newRow("Catalog page, cancelled") << 1 << false;
    QTest::newRow("Explore page, cancelled") << 5 << false;
}

void TestSweeperExplore::printingNothing() {
    QFETCH(int, page);
    QFETCH(bool, confirm);
    PhaseWindow window({FTemp->path(), {}});
    window.MemoCat->Line(QStringLiteral("catalog"));
    const QString pdf = FTemp->filePath(QStringLiteral("page.pdf"));
    int dialogs = 0;
    window.ExecutePrintDialog = [&] {
        ++dialogs;
        window.PrintDialog1->printer()->setOutputFormat(QPrinter::PdfFormat);
        window.PrintDialog1->printer()->setOutputFileName(pdf);
        return confirm;
    };
    window.PageControl1->setCurrentIndex(page);
    window.btnPrint->click();
    QCOMPARE(dialogs, 1);
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(FBoxes.errors.isEmpty());
}

void TestSweeperExplore::printFailureReachesTheErrorBox() {
    PhaseWindow window({FTemp->path(), {}});
    window.MemoSum->Line(QStringLiteral("summary"));
    window.ExecutePrintDialog = [&] {
        window.PrintDialog1->printer()->setOutputFormat(QPrinter::PdfFormat);
        window.PrintDialog1->printer()->setOutputFileName(
            FTemp->filePath(QStringLiteral("no such folder/page.pdf")));
        return true;
    };
    window.PageControl1->setCurrentIndex(0);
    window.btnPrint->click();
    QCOMPARE(FBoxes.errors.size(), 1);
}

// A long page goes out a sheet at a time, the dialog naming each sheet as it is printed and the
// window repainted meanwhile; every line reaches paper once, in its order, a paragraph going on
// from one sheet to the next, each sheet with its number under the text, the colours kept.
void TestSweeperExplore::printsEverySheetOfALongPageShowingEach() {
    PhaseWindow window({FTemp->path(), {}});
    const int products = 700;
    const QString pdf = FTemp->filePath(QStringLiteral("catalog.pdf"));
    ShowCatalogToPrint(window, products, pdf);
    const PrintWatch watch = PrintWatched(window);
    QVERIFY(FBoxes.errors.isEmpty());
    QVERIFY(watch.dialogClosedAfter);
    QVERIFY(watch.paints > 0);

    const QString info = PopplerText(QStringLiteral("pdfinfo"), pdf);
    QVERIFY2(!info.isNull(), "the poppler tools are part of the set-up");
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY(pages.hasMatch());
    const int sheets = pages.captured(1).toInt();
    QVERIFY2(sheets >= 5, qPrintable(info));
    QCOMPARE(watch.labels, SheetLabels(sheets));

    // Every product, and every word of the long paragraphs, once and in order; every sheet
    // ends with its number.
    QStringList expected, found;
    for (int i = 0; i < products; ++i) {
        if (i % 7 == 3) {
            expected << QStringLiteral("long%1").arg(i);
            for (int w = 0; w < 60; ++w)
                expected << QStringLiteral("w%1x%2").arg(i).arg(w);
        } else {
            expected << QStringLiteral("Product%1").arg(i) << QStringLiteral("p%1.jpg").arg(i);
        }
    }
    const QRegularExpression token(
        QStringLiteral("\\b(long\\d+|w\\d+x\\d+|Product\\d+|p\\d+\\.jpg)\\b"));
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        QProcess text;
        text.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                   {QStringLiteral("-f"), QString::number(sheet), QStringLiteral("-l"),
                    QString::number(sheet), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput()).trimmed();
        QVERIFY2(page.endsWith(QString::number(sheet)), qPrintable(page.right(200)));
        for (auto it = token.globalMatch(page); it.hasNext();)
            found << it.next().captured(1);
    }
    QCOMPARE(found, expected);

    // The legend keeps its colours on paper.
    QProcess render;
    render.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                  QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                  FTemp->filePath(QStringLiteral("sheet"))});
    QVERIFY(render.waitForFinished(30000));
    const QImage first(FTemp->filePath(QStringLiteral("sheet.png")));
    QVERIFY(!first.isNull());
    const auto has = [&first](const std::function<bool(QColor)>& like) {
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                if (like(first.pixelColor(x, y)))
                    return true;
        return false;
    };
    QVERIFY(has([](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; }));
    QVERIFY(has([](QColor c) { return c.green() > 90 && c.red() < 60 && c.blue() < 60; }));
    QVERIFY(has([](QColor c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; }));
}

// Cancel in the progress dialog stops the job between two sheets and abandons it: the dialog
// closes, and the file being printed to is not left holding the first sheets alone.
void TestSweeperExplore::cancelledPrintingLeavesNoFile() {
    PhaseWindow window({FTemp->path(), {}});
    const QString pdf = FTemp->filePath(QStringLiteral("catalog.pdf"));
    ShowCatalogToPrint(window, 700, pdf);
    FBoxes = kv::RecordingMessageBoxes(); // what the window's first showing had to say
    const PrintWatch watch = PrintWatched(window, QStringLiteral("Printing page 4"));
    QVERIFY(watch.cancelled);
    QCOMPARE(watch.labels, SheetLabels(4));
    QVERIFY(watch.paints > 0);
    QVERIFY(watch.dialogClosedAfter);
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(FBoxes.errors.isEmpty());
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join(QLatin1Char('|'))));

    // The window goes on: the next job prints the whole page.
    const PrintWatch again = PrintWatched(window);
    QVERIFY(!again.cancelled);
    QVERIFY(QFileInfo(pdf).size() > 0);
}

QTEST_MAIN(TestSweeperExplore)
#include "test_sweeper_explore.moc"
