// The project change and the refresh run: its frame, its order, the status bar and the
// arming of the action boxes.
#include "Main.h"

#include "FileNameIndex.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "SweepLock.h"
#include "kvUtils.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>

namespace {

const QList<qreal> SummaryTabStops = {20, 40, 200, 360};

} // namespace

void TMainFrm::UserEditedProjectText(const QString& text) {
    // Text typed into the project box leaves no entry selected, as in the Windows combo box the
    // users know; the project change then finds no selection.
    {
        const QSignalBlocker blocker(comboProjects);
        const int caret = comboProjects->lineEdit()->cursorPosition();
        comboProjects->setCurrentIndex(-1);
        comboProjects->setEditText(text);
        comboProjects->lineEdit()->setCursorPosition(caret);
    }
    comboProjectsChange();
}

void TMainFrm::comboProjectsChange() {
    kv::guarded(this, [this] {
        qrySweep.Close();
        btnGo->setEnabled(false);
        for (ReportPage* page : ReportPages())
            page->Clear();
        // Choosing "Root" again runs its click handler by itself when another item was chosen.
        rgRootButtons->button(0)->setChecked(true);
        ProgressBar1->setValue(0);
        for (QCheckBox* box : {cbShowOrphans, cbShowShared, cbShowDups})
            box->setChecked(true);
        ResetOptions();

        const int index = comboProjects->currentIndex();
        if (index < 0)
            return;
        // A short name comes from the project list; one that would lead outside "Projects"
        // (a separator, a drive, "..") names no project folder, so its project is not swept.
        const QString shortName = FShortNames ? FShortNames->value(index) : QString();
        // The folders come from a system that ignores letter case: "projects" or a folder
        // spelled unlike the short name is the project's all the same.
        ProjectPath = FindFolder(DataPath, {QStringLiteral("Projects"), shortName});
        if (!IsBareName(shortName) ||
            !FileNameIndex(ProjectPath).Contains(QStringLiteral("Product.db"))) {
            ProjectPath.clear();
            MemoSum->Line(QStringLiteral("No Product table found."));
            return;
        }
        // A "GRAPHICS" folder is the project's Graphics; a second, empty one beside it would
        // hide its pictures.
        MakeSubFolder(ProjectPath, QStringLiteral("Graphics"));
        if (QFileInfo(SharedPath).isDir())
            SetShellTreeRoot(StShellTV1, SharedPath);
        if (QFileInfo(ProjectPath).isDir())
            SetShellTreeRoot(StShellTV2, ProjectPath);
        rgRootClick();
        btnGo->setEnabled(true);
        btnGoClick();
    });
}

void TMainFrm::btnGoClick() {
    // Runs do not nest: the run lets the message queue run between its phases, and a click
    // on "Refresh" that arrives then is ignored.
    if (FRunning)
        return;
    kv::guarded(this, [this] { RunRefresh(); });
}

void TMainFrm::RunRefresh() {
    struct RunningFlag {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(FRunning);
    // Each folder is read once in the run, and the run's own copies and deletions are kept in
    // its listing; the next run reads the disk again.
    const ListingScope listings(*this);
    // One sweep at a time acts on a project, here or on another machine of the shared data
    // folder: the lock is held to the end of the run. A sweep that cannot take it still reports
    // the project, but carries out and arms nothing.
    const SweepLock sweepLock(ProjectPath);
    const bool mayAct = sweepLock.State() == SweepLock::TState::Held;

    try {
        qrySweep.Close();
        qrySweep.DatabaseName = ProjectPath;
        qrySweep.Filtered = false;
        ProgressBar1->setValue(0);
        comboProjects->setEnabled(false);

        TotalFileSize = 0;
        TotalFileCount = 0;
        LinkCount = 0;
        MissingCount = 0;
        OrphanCount = 0;
        SharedCount = 0;
        DuplicateCount = 0;

        SetStatus(0, QString());
        SetStatus(1, QString());
        ProgressBar1->setValue(0);
        PageControl1->setCurrentIndex(0);
        MemoSum->SetUp(SummaryTabStops);
        MemoSum->Line(QStringLiteral("Sweeping Graphics for project: ") +
                      comboProjects->currentText());
        MemoSum->Line(QStringLiteral("\t") + ProjectPath);
        MemoSum->Line(QString());
        if (!mayAct) {
            ResetOptions();
            MemoSum->Line(
                sweepLock.State() == SweepLock::TState::Busy
                    ? QStringLiteral(">>This project is being swept by another sweep: no action "
                                     "is taken.")
                    : QStringLiteral(">>This project cannot be locked for the sweep (") +
                          sweepLock.ErrorText() + QStringLiteral("): no action is taken."));
            MemoSum->Line(QString());
        }

        // What copies cut off by a killed sweep left behind; a copy another sweep is making
        // now stays.
        if (mayAct)
            for (const QString& folder : RunFolders())
                if (!folder.isEmpty())
                    RemoveAbandonedCopies(folder);

        ScanOrphans();
        ScanMissing();
        ScanDuplicates();
        CountProjectFiles();
        ScanSummary();

        MemoSum->Line(QString());
        MemoSum->Line(QStringLiteral("DONE."));

        ListCatalog();
        ListLogos();
        ListMaterials();
        ListPlanRoom();
    } catch (...) {
        // The run ends here and the error goes on to the standard error box; a page whose
        // block the error left is drawn again. The action boxes, the project box and
        // "Refresh" stay as the run had them.
        for (ReportPage* page : ReportPages())
            page->ResumeUpdates();
        throw;
    }

    SetStatus(0, QStringLiteral("DONE"));
    SetStatus(1, QString());
    ProgressBar1->setValue(0);

    ResetOptions();
    cbRemoveOrphans->setEnabled(mayAct && OrphanCount > 0);
    cbDownloadFromShared->setEnabled(mayAct && SharedCount > 0);
    cbUploadToShared->setEnabled(mayAct && TotalFileCount != DuplicateCount);
    cbDeleteDups->setEnabled(mayAct && DuplicateCount > 0);
    cbTest->setEnabled(mayAct && TotalFileCount > 0);
    cbRenameProd->setEnabled(mayAct && TotalFileCount > 0);

    RefreshShellLists();

    // When the user has brought another page to the front meanwhile, the Summary page is
    // hidden and cannot take the focus; the focus then stays where the user put it.
    if (MemoSum->isVisible())
        MemoSum->setFocus();
    comboProjects->setEnabled(true);
    QCoreApplication::processEvents();
}

void TMainFrm::ResetOptions() {
    for (QCheckBox* box : {cbRemoveOrphans, cbDownloadFromShared, cbUploadToShared, cbDeleteDups})
        box->setChecked(false);
    cbTest->setChecked(true);
    for (QCheckBox* box : {cbRenameProd, cbRenameMat, cbRenameLogo})
        box->setChecked(false);
    for (QCheckBox* box : {cbRemoveOrphans, cbDownloadFromShared, cbUploadToShared, cbDeleteDups,
                           cbTest, cbRenameProd, cbRenameMat, cbRenameLogo})
        box->setEnabled(false);
}

void TMainFrm::SetStatus(int index, const QString& text) {
    if (index < 0 || index > 2)
        return;
    StatusPanels[index]->setText(text);
    StatusBar1->repaint();
}

QString TMainFrm::StatusText(int index) const {
    return index >= 0 && index <= 2 ? StatusPanels[index]->text() : QString();
}
