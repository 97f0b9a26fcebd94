// The Explore page (the Shared side and the project side, each a folder tree with the files of
// its selected folder) and the printing of the report page in view.
#include "Main.h"

#include "KvError.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "ReportPrintJob.h"
#include "ShellListView.h"
#include "ShellTreeView.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextDocument>

void TMainFrm::ConnectExplore() {
    // The trees' money-green ground tells the folder side from the file side at a glance; a
    // folder opens under a dragged file after two seconds.
    for (kv::shell::ShellTreeView* tree : {StShellTV1, StShellTV2}) {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
        tree->setPalette(palette);
        tree->setAutoExpandDelay(2000);
        // The top folder opens by itself and needs no button of its own.
        tree->setRootIsDecorated(false);
    }
    const auto filter = [this](const kv::shell::ShellEntry& entry, bool& accept) {
        StShellLV1FilterItem(entry, accept);
    };
    StShellLV1->OnFilterItem = filter;
    StShellLV2->OnFilterItem = filter;
    connect(StShellLV1, &kv::shell::ShellListView::ListFilled, this,
            [this] { StShellLV1ListFilled(); });
    connect(StShellLV2, &kv::shell::ShellListView::ListFilled, this,
            [this] { StShellLV2ListFilled(); });
    connect(SplitterMid, &QSplitter::splitterMoved, this, [this] { SplitterMidMoved(); });
    connect(btnPrint, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnPrintClick(); }); });
    ExecutePrintDialog = [this] { return PrintDialog1->exec() == QDialog::Accepted; };
}

void TMainFrm::rgRootClick() {
    QString sub;
    switch (rgRootButtons->checkedId()) {
    case 1:
        sub = QStringLiteral("Logos");
        break;
    case 2:
        sub = QStringLiteral("Materials");
        break;
    default:
        break;
    }
    // Without a chosen project there is no project side to show: the tree stays as it is,
    // rather than looking for "Graphics" at the top of the file system.
    QString projectFolder;
    if (!ProjectPath.isEmpty()) {
        const QString graphics = FindFolder(ProjectPath, QStringLiteral("Graphics"));
        projectFolder = FindFolder(graphics, sub);
        if (!QFileInfo(projectFolder).isDir())
            projectFolder = graphics;
    }
    const QString sharedFolder = FindFolder(SharedPath, sub);
    try {
        if (!SharedPath.isEmpty() && QFileInfo(sharedFolder).isDir())
            StShellTV1->GoToFolder(sharedFolder);
        if (!projectFolder.isEmpty() && QFileInfo(projectFolder).isDir())
            StShellTV2->GoToFolder(projectFolder);
    } catch (const std::exception& e) {
        kv::messageBoxes().showMessage(this, QString::fromStdString(e.what()));
    }
    SplitterMidMoved();
}

void TMainFrm::SplitterMidMoved() {
    HeaderExplore->resizeSection(0, pnlExploreLH->width());
    HeaderExplore->resizeSection(1, pnlExploreRH->width());
}

namespace {

void ShowListHeader(QStandardItemModel* header, int section, const kv::shell::ShellTreeView* tree,
                    const kv::shell::ShellListView* list) {
    const QString folder = tree->SelectedFolder();
    if (folder.isEmpty())
        return;
    header->setHeaderData(section, Qt::Horizontal,
                          folder + QStringLiteral("[%1 items]").arg(list->Count()));
}

} // namespace

void TMainFrm::StShellLV1ListFilled() {
    ShowListHeader(HeaderExploreModel, 0, StShellTV1, StShellLV1);
}

void TMainFrm::StShellLV2ListFilled() {
    ShowListHeader(HeaderExploreModel, 1, StShellTV2, StShellLV2);
}

void TMainFrm::StShellLV1FilterItem(const kv::shell::ShellEntry& entry, bool& accept) {
    accept = entry.FileSystem && !entry.Folder;
}

void TMainFrm::RefreshShellLists() {
    StShellLV1->Refresh();
    StShellLV2->Refresh();
}

void TMainFrm::btnPrintClick() {
    if (!ExecutePrintDialog())
        return;
    const QList<ReportPage*> pages = ReportPages();
    const int index = PageControl1->currentIndex();
    if (index < 0 || index >= pages.size())
        return; // the Explore page has nothing to print
    QPrinter* printer = PrintDialog1->printer();
    printer->setDocName(QStringLiteral("Project Graphics sweeper"));
    if (!PrintPage(pages[index]->document(), printer))
        return;
    if (printer->printerState() == QPrinter::Error)
        throw kv::Error(QStringLiteral("The page could not be printed."));
}

// A long page takes many sheets: the window shows which one is being printed, stays drawn while
// it waits, and takes the user's Cancel between two sheets. Cancel stops the job there and asks
// the print system to abort it; a file being printed to is removed rather than left holding
// the first sheets of a document that looks complete.
bool TMainFrm::PrintPage(const QTextDocument* page, QPrinter* printer) {
    ReportPrintJob job(page, printer);
    if (job.Failed())
        throw kv::Error(QStringLiteral("The page could not be printed."));
    QProgressDialog progress(this);
    progress.setWindowTitle(QStringLiteral("Print"));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setRange(0, qMax(1, job.Paragraphs()));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Modal to the window: a click on Refresh or on the pages waits until the job is over.
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once, not when the dialog has guessed the job will be long: the user has just
    // confirmed the print dialog and sees at once that the job has begun.
    progress.show();
    // The dialog names the sheet going out next; the user's Cancel is taken before it goes.
    const auto cancelled = [&] {
        progress.setLabelText(QStringLiteral("Printing page %1").arg(job.SheetsPrinted() + 1));
        progress.setValue(qMin(job.ParagraphsPrinted(), progress.maximum()));
        // Between two sheets the message queue runs once: the window is repainted and the
        // Cancel button answers.
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    bool stopped = cancelled();
    while (!stopped && job.PrintSheet() && !job.Done())
        stopped = cancelled();
    if (stopped) {
        printer->abort();
        job.Finish();
        const QString file = printer->outputFileName();
        if (!file.isEmpty())
            QFile::remove(file);
        return false;
    }
    if (!job.Finish())
        throw kv::Error(QStringLiteral("The page could not be printed."));
    return true;
}
