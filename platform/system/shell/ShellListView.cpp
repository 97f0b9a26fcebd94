#include "ShellListView.h"

#include "MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUrl>

namespace kv::shell {

namespace {

// The files as the clipboard and drags carry them to other programs.
QMimeData* FileUrls(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

constexpr int kPathRole = Qt::UserRole + 1;

// Commits an in-place rename through the list's checked rename instead of writing the text
// into the model, so a refused name never shows as if it had been taken.
class RenameDelegate : public QStyledItemDelegate {
public:
    RenameDelegate(ShellListView* list) : QStyledItemDelegate(list), FList(list) {}
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            FList->RenameRow(index.row(), line->text());
    }

private:
    ShellListView* FList;
};

QString TypeText(const QFileInfo& info) {
    if (info.isDir())
        return QStringLiteral("File folder");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

} // namespace

QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files << QDir::toNativeSeparators(url.toLocalFile());
    return files;
}

ShellListView::ShellListView(QWidget* parent) : QTreeView(parent) {
    FModel = new QStandardItemModel(0, 4, this);
    FModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                       QStringLiteral("Type"), QStringLiteral("Date Modified")});
    setModel(FModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegateForColumn(0, new RenameDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    header()->resizeSection(0, 160);

    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    FWatcher = new QFileSystemWatcher(this);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { TakeInChanges(); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenRow(index.row()); });

    actOpen = new QAction(QStringLiteral("Open"), this);
    actRename = new QAction(QStringLiteral("Rename"), this);
    actDelete = new QAction(QStringLiteral("Delete"), this);
    actCopy = new QAction(QStringLiteral("Copy"), this);
    actPaste = new QAction(QStringLiteral("Paste"), this);
    connect(actOpen, &QAction::triggered, this, [this] {
        for (const QModelIndex& index : selectionModel()->selectedRows())
            OpenRow(index.row());
    });
    connect(actRename, &QAction::triggered, this, [this] {
        if (currentIndex().isValid())
            edit(FModel->index(currentIndex().row(), 0));
    });
    connect(actDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(actCopy, &QAction::triggered, this, [this] { CopySelected(); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
}

QList<ShellEntry> ShellListView::ReadFolder() const {
    QList<ShellEntry> entries;
    if (FFolder.isEmpty())
        return entries;
    const QFileInfoList infos = QDir(FFolder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    for (const QFileInfo& info : infos) {
        ShellEntry entry;
        entry.Path = QDir::toNativeSeparators(info.absoluteFilePath());
        entry.Name = info.fileName();
        entry.Folder = info.isDir();
        bool accept = true;
        if (Filtered && OnFilterItem)
            OnFilterItem(entry, accept);
        if (accept)
            entries << entry;
    }
    return entries;
}

void ShellListView::AddRow(const QFileInfo& info) {
    static const QFileIconProvider icons;
    auto* name = new QStandardItem(icons.icon(info.isDir() ? QAbstractFileIconProvider::Folder
                                                           : QAbstractFileIconProvider::File),
                                   info.fileName());
    name->setData(QDir::toNativeSeparators(info.absoluteFilePath()), kPathRole);
    name->setDropEnabled(false);
    auto* size =
        new QStandardItem(info.isDir() ? QString() : QLocale().formattedDataSize(info.size()));
    auto* type = new QStandardItem(TypeText(info));
    auto* date = new QStandardItem(QLocale().toString(info.lastModified(), QLocale::ShortFormat));
    for (QStandardItem* item : {size, type, date}) {
        item->setEditable(false);
        item->setDropEnabled(false);
    }
    FModel->appendRow({name, size, type, date});
}

void ShellListView::ShowFolder(const QString& folder) {
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    FFolder = folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
    FModel->removeRows(0, FModel->rowCount());
    for (const ShellEntry& entry : ReadFolder())
        AddRow(QFileInfo(entry.Path));
    if (!FFolder.isEmpty() && QFileInfo(FFolder).isDir())
        FWatcher->addPath(FFolder);
    emit ListFilled();
}

void ShellListView::Refresh() {
    if (!FFolder.isEmpty())
        ShowFolder(FFolder);
}

void ShellListView::Clear() {
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    FFolder.clear();
    FModel->removeRows(0, FModel->rowCount());
}

int ShellListView::Count() const {
    return FModel->rowCount();
}

ShellEntry ShellListView::Entry(int row) const {
    ShellEntry entry;
    const QStandardItem* item = FModel->item(row, 0);
    if (!item)
        return entry;
    entry.Path = item->data(kPathRole).toString();
    entry.Name = item->text();
    entry.Folder = QFileInfo(entry.Path).isDir();
    return entry;
}

int ShellListView::RowOf(const QString& name) const {
    for (int row = 0; row < FModel->rowCount(); ++row)
        if (FModel->item(row, 0)->text() == name)
            return row;
    return -1;
}

// A change of the shown folder made outside a fill: rows come and go, the rest stay as they
// are (selection included), and no fill is reported.
void ShellListView::TakeInChanges() {
    if (FFolder.isEmpty())
        return;
    const QList<ShellEntry> entries = ReadFolder();
    QSet<QString> present;
    for (const ShellEntry& entry : entries)
        present.insert(entry.Name);
    // One pass over the rows each way: folders of thousands of pictures change often.
    QSet<QString> shown;
    for (int row = FModel->rowCount() - 1; row >= 0; --row) {
        const QString name = FModel->item(row, 0)->text();
        if (!present.contains(name))
            FModel->removeRow(row);
        else
            shown.insert(name);
    }
    for (const ShellEntry& entry : entries)
        if (!shown.contains(entry.Name))
            AddRow(QFileInfo(entry.Path));
    // A folder removed and made again is no longer watched.
    if (FWatcher->directories().isEmpty() && QFileInfo(FFolder).isDir())
        FWatcher->addPath(FFolder);
}

bool ShellListView::RenameRow(int row, const QString& newName) {
    const ShellEntry entry = Entry(row);
    if (entry.Path.isEmpty())
        return false;
    bool done = false;
    guarded(this, [&] {
        RenameEntry(FFolder, entry.Name, newName);
        done = true;
    });
    if (done && newName != entry.Name) {
        QStandardItem* item = FModel->item(row, 0);
        item->setText(newName);
        item->setData(QDir::toNativeSeparators(QDir(FFolder).filePath(newName)), kPathRole);
        const QFileInfo info(QDir(FFolder).filePath(newName));
        FModel->item(row, 2)->setText(TypeText(info));
    }
    return done;
}

bool ShellListView::TransferFiles(const QStringList& paths, bool move) {
    if (FFolder.isEmpty() || paths.isEmpty())
        return false;
    TransferResult result;
    bool ok = false;
    guarded(this, [&] {
        result = TransferInto(FFolder, paths, move);
        ok = true;
    });
    TakeInChanges();
    if (!result.refused.isEmpty())
        messageBoxes().showMessage(this, (move ? QStringLiteral("Some files were not moved:\n")
                                               : QStringLiteral("Some files were not copied:\n")) +
                                             result.refused.join(QLatin1Char('\n')));
    return ok && result.refused.isEmpty();
}

bool ShellListView::OpenRow(int row) {
    const ShellEntry entry = Entry(row);
    if (entry.Path.isEmpty())
        return false;
    if (!OpenUrl(QUrl::fromLocalFile(entry.Path))) {
        messageBoxes().showMessage(this, QStringLiteral("Cannot open \"%1\".").arg(entry.Path));
        return false;
    }
    return true;
}

QStringList ShellListView::SelectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        paths << Entry(index.row()).Path;
    return paths;
}

bool ShellListView::DeleteSelected() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return false;
    const QString question =
        paths.size() == 1
            ? QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(paths.first()).fileName())
            : QStringLiteral("Move these %1 files to the trash?").arg(paths.size());
    if (messageBoxes().ask(this, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    const QStringList stayed = MoveToTrash(paths);
    TakeInChanges();
    if (!stayed.isEmpty())
        messageBoxes().showMessage(this, QStringLiteral("Some files were not deleted:\n") +
                                             stayed.join(QLatin1Char('\n')));
    return stayed.isEmpty();
}

void ShellListView::CopySelected() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    QMimeData* mime = FileUrls(paths);
    QApplication::clipboard()->setMimeData(mime);
}

bool ShellListView::Paste() {
    return TransferFiles(LocalFiles(QApplication::clipboard()->mimeData()), false);
}

void ShellListView::UpdateActions() {
    const bool any = !selectionModel()->selectedRows().isEmpty();
    actOpen->setEnabled(any);
    actRename->setEnabled(currentIndex().isValid() && any);
    actDelete->setEnabled(any);
    actCopy->setEnabled(any);
    actPaste->setEnabled(!FFolder.isEmpty() &&
                         !LocalFiles(QApplication::clipboard()->mimeData()).isEmpty());
}

void ShellListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), QModelIndex()))
        setCurrentIndex(index);
    UpdateActions();
    QMenu menu(this);
    menu.addAction(actOpen);
    menu.addSeparator();
    menu.addAction(actCopy);
    menu.addAction(actPaste);
    menu.addSeparator();
    menu.addAction(actDelete);
    menu.addAction(actRename);
    menu.exec(event->globalPos());
}

void ShellListView::startDrag(Qt::DropActions) {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    QMimeData* mime = FileUrls(paths);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // Whatever the target did to the files, the list shows what is there now.
    TakeInChanges();
}

void ShellListView::dragEnterEvent(QDragEnterEvent* event) {
    if (FFolder.isEmpty() || LocalFiles(event->mimeData()).isEmpty() || event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ShellListView::dragMoveEvent(QDragMoveEvent* event) {
    if (FFolder.isEmpty() || LocalFiles(event->mimeData()).isEmpty() || event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ShellListView::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (FFolder.isEmpty() || files.isEmpty() || event->source() == this) {
        event->ignore();
        return;
    }
    const bool move = event->dropAction() == Qt::MoveAction;
    const bool allDone = TransferFiles(files, move);
    // The files are moved here already; a source told "moved" deletes its originals (the
    // shell's unoptimised move), so a file left behind must not be reported as moved.
    event->setDropAction(move && allDone ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

} // namespace kv::shell
