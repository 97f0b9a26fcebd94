#include "FolderThumbView.h"

#include "FolderDrop.h"
#include "FolderThumbModel.h"
#include "KvError.h"
#include "MessageBoxes.h"
#include "ThumbCellDelegate.h"
#include "ThumbListView.h"
#include "kvUtils.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

const QString FolderThumbView::DesktopFolder = DesktopLocationText();
const QString FolderThumbView::DrivesFolder = DrivesLocationText();

FolderThumbView::FolderThumbView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new ThumbListView(this);
    m_model = new FolderThumbModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ThumbCellDelegate(m_list));
    layout->addWidget(m_list);
    setFocusProxy(m_list);

    m_model->setVisibleTest([this](int row) {
        const QRect r = m_list->visualRect(m_model->index(row));
        return r.isValid() && m_list->viewport()->rect().intersects(r);
    });
    connect(m_list, &ThumbListView::visibleAreaChanged, m_model,
            &FolderThumbModel::visibleAreaChanged);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = selectedIndex();
        if (row >= 0)
            emit imageSelected(row);
    });
    connect(m_list, &ThumbListView::openRequested, this, &FolderThumbView::openRow);
    connect(m_list, &ThumbListView::upRequested, this, &FolderThumbView::goToParent);
    connect(m_list, &ThumbListView::rereadRequested, this, &FolderThumbView::reread);
    m_list->setDropTaker([this](const QStringList& files, Qt::DropAction action) {
        return takeDroppedFiles(files, action);
    });

    // Changes in the folder arrive in bursts (a copy writes, renames, sets times); one read
    // a moment after the first notice takes in the burst. The timer is not restarted, so a
    // folder that keeps changing is still read now and then.
    m_watcher = new QFileSystemWatcher(this);
    m_watchDelay = new QTimer(this);
    m_watchDelay->setSingleShot(true);
    m_watchDelay->setInterval(100);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_watchDelay->isActive())
            m_watchDelay->start();
    });
    connect(m_watchDelay, &QTimer::timeout, this, &FolderThumbView::relistKeepingPlace);

    m_chooser = [](QWidget* owner, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, tr("Select a folder"), start,
                                                 QFileDialog::ShowDirsOnly);
    };
}

FolderThumbView::~FolderThumbView() = default;

QString FolderThumbView::folder() const {
    return m_folder;
}

void FolderThumbView::setFolder(const QString& folder) {
    const QString f = NormalizeFolder(folder);
    if (f == m_folder)
        return;
    m_folder = f;
    if (m_shown || isVisible())
        readFolder();
    else
        m_pendingRead = true;
}

void FolderThumbView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shown = true;
    if (m_pendingRead) {
        m_pendingRead = false;
        readFolder();
    }
}

bool FolderThumbView::showsRealFolder() const {
    return !m_folder.isEmpty() && m_folder != DesktopFolder && m_folder != DrivesFolder;
}

QVector<FolderEntry> FolderThumbView::listShown() const {
    // Sizes and times are read for the cells drawn, by the model.
    if (m_folder == DesktopFolder)
        return ListDesktopEntries(GetDesktopFolder(), PictureDetails::WhenNeeded);
    if (m_folder == DrivesFolder)
        return ListDriveEntries();
    return ListFolderEntries(m_folder, PictureDetails::WhenNeeded);
}

void FolderThumbView::watchShown() {
    const QStringList watched = m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watchDelay->stop();
    QString dir;
    if (m_folder == DesktopFolder)
        dir = GetDesktopFolder();
    else if (showsRealFolder())
        dir = m_folder;
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        m_watcher->addPath(QDir::fromNativeSeparators(dir));
}

void FolderThumbView::readFolder() {
    m_pendingRead = false;
    const QVector<FolderEntry> entries = listShown();
    {
        // Making the first entry current is the view's own doing, not the user's.
        const QSignalBlocker quiet(this);
        m_model->resetEntries(entries);
        if (m_model->rowCount() > 0)
            selectRow(0);
    }
    m_list->scrollToTop();
    watchShown();
    emit folderChanged();
}

void FolderThumbView::relistKeepingPlace() {
    const QString current = currentFileName();
    const int oldRow = selectedIndex();
    {
        const QSignalBlocker quiet(this);
        m_model->updateEntries(listShown());
        if (oldRow < 0)
            return;
        const int row = current.isEmpty() ? oldRow : m_model->rowOfPath(current);
        if (row >= 0 && row == selectedIndex())
            return;
        if (row >= 0)
            selectRow(row);
        else if (m_model->rowCount() > 0)
            selectRow(qMin(oldRow, m_model->rowCount() - 1));
    }
    // Whoever shows the current entry's picture follows the highlight to the next cell.
    if (currentFileName() != current)
        emit currentEntryGone();
}

void FolderThumbView::reread() {
    if (m_folder.isEmpty())
        return;
    relistKeepingPlace();
    m_list->viewport()->update();
}

void FolderThumbView::browseForFolder() {
    QString start = m_folder;
    if (m_folder == DesktopFolder)
        start = GetDesktopFolder();
    else if (m_folder == DrivesFolder)
        start.clear();
    const QString chosen = m_chooser ? m_chooser(this, start) : QString();
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void FolderThumbView::setFolderChooser(FolderChooser chooser) {
    m_chooser = std::move(chooser);
}

void FolderThumbView::goToParent() {
    const QString parent = ParentLocation(m_folder, GetDesktopFolder(), DriveRoots());
    if (!parent.isEmpty())
        setFolder(parent);
}

void FolderThumbView::openRow(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FolderEntry& e = m_model->entry(row);
    // Files are never handed to other programs; only folders open.
    if (e.kind == FolderEntry::DriveList)
        setFolder(DrivesFolder);
    else if (e.kind != FolderEntry::Picture)
        setFolder(e.path);
}

int FolderThumbView::selectedIndex() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString FolderThumbView::currentFileName() const {
    const int row = selectedIndex();
    return row < 0 ? QString() : m_model->entry(row).path;
}

void FolderThumbView::selectRow(int row) {
    const QModelIndex idx = m_model->index(row);
    m_list->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(idx);
}

void FolderThumbView::setSelectedIndex(int index) {
    const QSignalBlocker quiet(this);
    if (index < 0 || index >= m_model->rowCount())
        m_list->selectionModel()->clear();
    else
        selectRow(index);
}

int FolderThumbView::rowOfFileName(const QString& fileName) const {
    if (fileName.isEmpty())
        return -1;
    const QString wanted =
        QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(fileName)));
    const int exact = m_model->rowOfPath(wanted);
    if (exact >= 0)
        return exact;
    const QString folded = wanted.toCaseFolded();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->entry(i).path.toCaseFolded() == folded)
            return i;
    }
    return -1;
}

void FolderThumbView::selectByFileName(const QString& fileName) {
    int row = rowOfFileName(fileName);
    if (row < 0 && !m_folder.isEmpty() && m_folder != DrivesFolder) {
        // The file may have been written a moment ago, before the folder watching told us.
        relistKeepingPlace();
        row = rowOfFileName(fileName);
    }
    if (row >= 0)
        m_model->refreshEntry(row);
    else if (m_model->rowCount() > 0)
        row = 0;
    if (row >= 0)
        setSelectedIndex(row);
}

void FolderThumbView::repaintView() {
    m_list->viewport()->update();
}

int FolderThumbView::entryCount() const {
    return m_model->rowCount();
}

QString FolderThumbView::entryFileName(int index) const {
    return index >= 0 && index < m_model->rowCount() ? m_model->entry(index).path : QString();
}

bool FolderThumbView::entryIsFolder(int index) const {
    return index >= 0 && index < m_model->rowCount() && m_model->entry(index).isFolderLike();
}

QListView* FolderThumbView::listView() const {
    return m_list;
}
FolderThumbModel* FolderThumbView::model() const {
    return m_model;
}

Qt::DropAction FolderThumbView::takeDroppedFiles(const QStringList& files, Qt::DropAction action) {
    Qt::DropAction done = Qt::IgnoreAction;
    guarded(this, [&] {
        // The special locations are lists, not folders a file could be put in.
        if (!showsRealFolder() || !QFileInfo(m_folder).isDir())
            return;
        const bool move = action == Qt::MoveAction;
        const DropPlan plan = PlanFolderDrop(files, m_folder, CaseFoldedNames(m_folder));
        const QStringList failed = CarryOutDrop(plan, move);
        relistKeepingPlace();
        const QStringList notDone = plan.refused + failed;
        if (failed.size() < plan.transfers.size()) {
            // A move of which some files stayed behind is told as a copy, so that the source
            // keeps what did not arrive here.
            done = move && notDone.isEmpty() ? Qt::MoveAction : Qt::CopyAction;
        }
        if (!notDone.isEmpty())
            throw Error(tr("These files were not put into \"%1\", because a file of the same "
                           "name is already there or they could not be copied:\n%2")
                            .arg(m_folder, notDone.join(QLatin1Char('\n'))));
    });
    return done;
}

} // namespace kv
