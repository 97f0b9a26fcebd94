#include "ShellListView.h"

#include "MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <vector>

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

QString TypeText(const QString& name, bool folder) {
    if (folder)
        return QStringLiteral("File folder");
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

const QIcon& EntryIcon(bool folder) {
    static const QFileIconProvider icons;
    static const QIcon file = icons.icon(QAbstractFileIconProvider::File);
    static const QIcon dir = icons.icon(QAbstractFileIconProvider::Folder);
    return folder ? dir : file;
}

} // namespace

// The rows of one listing of the folder, as the list shows them: name, size, type and date.
// A fill takes the names from one pass over the folder and replaces the rows at once; a file's
// size and date are read from the file system when its row is first drawn, so a folder of a
// hundred thousand files costs its listing and not as many look-ups of each file. The folder is
// held once and the rows' names are packed together (ListedNames): a full path or even a string
// of its own per row would more than double what a folder of a million files holds while it is
// shown.
class ShellListModel : public QAbstractTableModel {
public:
    explicit ShellListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // The full path of an entry of the shown folder, native separators.
    QString PathOf(const QString& name) const { return JoinPath(FFolder, name); }
    QString PathAt(int row) const { return PathOf(FNames.Name(row)); }

    static QString JoinPath(const QString& folder, const QString& name) {
        if (folder.endsWith(QDir::separator()))
            return folder + name;
        return folder + QDir::separator() + name;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(FNames.Count());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 4;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return QVariant();
        const bool folder = FNames.Folder(index.row());
        if (role == kPathRole)
            return index.column() == 0 ? QVariant(PathAt(index.row())) : QVariant();
        if (role == Qt::DecorationRole)
            return index.column() == 0 ? QVariant(EntryIcon(folder)) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const QString name = FNames.Name(index.row());
        switch (index.column()) {
        case 0:
            return name;
        case 1:
            if (folder)
                return QString();
            return QLocale().formattedDataSize(Stated(name).size);
        case 2:
            return TypeText(name, folder);
        default:
            return QLocale().toString(Stated(name).modified, QLocale::ShortFormat);
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Only the name is renamed in place; nothing is dropped onto a row (drops go to the
        // list's folder).
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                              Qt::ItemNeverHasChildren;
        if (index.column() == 0)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Size"),
                                           QStringLiteral("Type"), QStringLiteral("Date Modified")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < titles.size())
            return titles.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    const ListedNames& Names() const { return FNames; }

    // Whether the rows are these entries of this folder, in this order.
    bool Shows(const QString& folder, const ListedNames& entries) const {
        return folder == FFolder && FNames.SameAs(entries);
    }

    void Reset(const QString& folder, ListedNames entries) {
        beginResetModel();
        FFolder = folder;
        // Taken over rather than copied into the old rows, so a shorter listing gives back the
        // longer one's room; the slack of its growth goes too.
        FNames = std::move(entries);
        FNames.Squeeze();
        FStats.clear();
        FStats.squeeze();
        endResetModel();
    }

    // The same files as shown: sizes and dates are read again as the rows are drawn.
    void Restat() {
        if (FNames.IsEmpty())
            return;
        FStats.clear();
        FStats.squeeze();
        emit dataChanged(index(0, 1), index(rowCount() - 1, 3));
    }

    // Takes out these rows (in ascending order), each run of neighbours at once.
    void RemoveRows(const std::vector<qsizetype>& rows) {
        for (size_t end = rows.size(); end > 0;) {
            size_t first = end - 1;
            while (first > 0 && rows[first - 1] + 1 == rows[first])
                --first;
            const int from = int(rows[first]);
            const int to = int(rows[end - 1]);
            beginRemoveRows(QModelIndex(), from, to);
            for (int row = from; row <= to; ++row)
                FStats.remove(FNames.Name(row));
            FNames.Erase(from, to + 1);
            endRemoveRows();
            end = first;
        }
    }

    // Adds these entries of another listing (in its order) after the rows.
    void Append(const ListedNames& from, const std::vector<qsizetype>& which) {
        if (which.empty())
            return;
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + int(which.size()) - 1);
        for (qsizetype i : which) {
            FStats.remove(from.Name(i));
            FNames.Append(from, i);
        }
        endInsertRows();
    }

    void Rename(int row, const QString& name) {
        // The file is the same under its new name: what was read of it still holds.
        const auto stat = FStats.constFind(FNames.Name(row));
        if (stat != FStats.constEnd()) {
            const Stat kept = *stat;
            FStats.erase(stat);
            FStats.insert(name, kept);
        }
        FNames.Rename(row, name);
        emit dataChanged(index(row, 0), index(row, 3));
    }

private:
    struct Stat {
        qint64 size = 0;
        QDateTime modified;
    };

    // A row's size and date, read when it is first drawn and kept until the next fill or
    // re-read. Only the rows drawn are read, so only those are held: a folder of a million
    // files keeps no size and date for the rows never scrolled to.
    const Stat& Stated(const QString& name) const {
        auto it = FStats.find(name);
        if (it == FStats.end()) {
            const QFileInfo info(PathOf(name));
            it = FStats.insert(name, Stat{info.size(), info.lastModified()});
        }
        return *it;
    }

    QString FFolder;
    ListedNames FNames;
    mutable QHash<QString, Stat> FStats; // by name: rows move when others come and go
};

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
    FModel = new ShellListModel(this);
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

// One pass over the folder's names, in the order the list shows them: folders first, then by
// name regardless of letter case. The pass reads the kind of each entry with its name, so only
// links are looked up on their own.
// The filter sees each entry's full path, made for it alone; the listing keeps names only.
ListedNames ShellListView::ReadFolder() const {
    ListedNames entries;
    if (FFolder.isEmpty())
        return entries;
    const QString base = ListedFolder();
    QDirIterator it(FFolder, QDir::AllEntries | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        const bool folder = info.isDir();
        bool accept = true;
        if (Filtered && OnFilterItem) {
            ShellEntry entry;
            entry.Path = ShellListModel::JoinPath(base, name);
            entry.Name = name;
            entry.Folder = folder;
            OnFilterItem(entry, accept);
        }
        if (accept)
            entries.Append(name, folder);
    }
    entries.SortForList();
    return entries;
}

// The folder as the rows' paths begin: absolute, native separators.
QString ShellListView::ListedFolder() const {
    return FFolder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(FFolder).absolutePath());
}

void ShellListView::ShowFolder(const QString& folder) {
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    FFolder = folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
    ListedNames entries = ReadFolder();
    const QString base = ListedFolder();
    // Sent again to the folder it shows, with the same files there (the refresh that ends a
    // run, mostly), the list keeps its rows and the user's selection, and reads the sizes and
    // dates afresh; any other fill replaces the rows at once.
    if (FModel->Shows(base, entries))
        FModel->Restat();
    else
        FModel->Reset(base, std::move(entries));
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
    FModel->Reset(QString(), ListedNames());
}

int ShellListView::Count() const {
    return FModel->rowCount();
}

ShellEntry ShellListView::Entry(int row) const {
    ShellEntry entry;
    if (row < 0 || row >= FModel->rowCount())
        return entry;
    entry.Path = FModel->PathAt(row);
    entry.Name = FModel->Names().Name(row);
    entry.Folder = QFileInfo(entry.Path).isDir();
    return entry;
}

int ShellListView::RowOf(const QString& name) const {
    return int(FModel->Names().IndexOf(name));
}

// A change of the shown folder made outside a fill: rows come and go, the rest stay as they
// are (selection included), and no fill is reported.
void ShellListView::TakeInChanges() {
    if (FFolder.isEmpty())
        return;
    const ListedNames entries = ReadFolder();
    // Rows whose file is gone leave, files not shown yet join at the end; the rest stay where
    // they are.
    const ListedNames::Difference difference = ListedNames::Compare(FModel->Names(), entries);
    FModel->RemoveRows(difference.onlyInA);
    FModel->Append(entries, difference.onlyInB);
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
    if (done && newName != entry.Name)
        FModel->Rename(row, newName);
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
