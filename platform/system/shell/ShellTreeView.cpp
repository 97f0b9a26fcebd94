#include "ShellTreeView.h"

#include "KvError.h"
#include "MessageBoxes.h"
#include "ShellFileOps.h"
#include "ShellListView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QUrl>

namespace kv::shell {

namespace {

QString ModelPath(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Commits a folder's new name through the tree's checked rename.
class FolderRenameDelegate : public QStyledItemDelegate {
public:
    explicit FolderRenameDelegate(ShellTreeView* tree) : QStyledItemDelegate(tree), FTree(tree) {}
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            FTree->RenameFolder(FTree->FolderOf(index), line->text());
    }

private:
    ShellTreeView* FTree;
};

} // namespace

// Shows the root folder as the only top node: of the entries beside it in its parent folder
// only the root itself passes; everything below it passes.
class RootOnlyProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetRoot(const QString& root, const QString& parent) {
        FRoot = root;
        FParent = parent;
        invalidateFilter();
    }

    // Folders below the root can be renamed in place; the root is the window's own setting.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        if (index.isValid() && !IsRoot(index))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool IsRoot(const QModelIndex& index) const {
        auto* model = static_cast<QFileSystemModel*>(sourceModel());
        return QDir::cleanPath(model->filePath(mapToSource(index))).compare(FRoot, kPathCase) == 0;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& sourceParent) const override {
        if (FRoot.isEmpty())
            return false;
        auto* model = static_cast<QFileSystemModel*>(sourceModel());
        const QString parentPath =
            sourceParent.isValid() ? model->filePath(sourceParent) : QString();
        if (parentPath.compare(FParent, kPathCase) != 0)
            return true;
        const QString path = model->filePath(model->index(row, 0, sourceParent));
        return QDir::cleanPath(path).compare(FRoot, kPathCase) == 0;
    }

private:
    QString FRoot;
    QString FParent;
};

ShellTreeView::ShellTreeView(QWidget* parent) : QTreeView(parent) {
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    FModel->setReadOnly(true);
    FProxy = new RootOnlyProxy(this);
    FProxy->setSourceModel(FModel);
    FProxy->SetRoot(QString(), QString());
    setModel(FProxy);
    for (int column = 1; column < FModel->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new FolderRenameDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    actOpen = new QAction(QStringLiteral("Open"), this);
    actRename = new QAction(QStringLiteral("Rename"), this);
    actPaste = new QAction(QStringLiteral("Paste"), this);
    connect(actOpen, &QAction::triggered, this, [this] {
        const QString folder = FolderOf(currentIndex());
        if (!folder.isEmpty() && !OpenUrl(QUrl::fromLocalFile(folder)))
            messageBoxes().showMessage(this, QStringLiteral("Cannot open \"%1\".").arg(folder));
    });
    connect(actRename, &QAction::triggered, this, [this] {
        if (currentIndex().isValid())
            edit(currentIndex());
    });
    connect(actPaste, &QAction::triggered, this, [this] { PasteInto(FolderOf(currentIndex())); });
    setDropIndicatorShown(true);
    // The top node comes in when its parent folder has been read; it opens at once.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString&) {
        if (FRoot.isEmpty())
            return;
        const QModelIndex top = FProxy->mapFromSource(FModel->index(ModelPath(FRoot)));
        if (top.isValid() && !isExpanded(top))
            expand(top);
    });
}

void ShellTreeView::SetRootFolder(const QString& folder) {
    FRoot = folder;
    FSelected.clear();
    FStartIn.clear();
    const QString root = folder.isEmpty() ? QString() : ModelPath(folder);
    const QString parentPath = root.isEmpty() ? QString() : QFileInfo(root).dir().path();
    // A drive or file-system root has no parent: it sits at the model's top level.
    const QString parent = parentPath.compare(root, kPathCase) == 0 ? QString() : parentPath;
    FModel->setRootPath(parent.isEmpty() ? root : parent);
    FProxy->SetRoot(root, parent);
    setRootIndex(parent.isEmpty() ? QModelIndex() : FProxy->mapFromSource(FModel->index(parent)));
    if (!root.isEmpty()) {
        const QModelIndex top = FProxy->mapFromSource(FModel->index(root));
        if (top.isValid())
            expand(top);
    }
    clearSelection();
    if (FList)
        FList->Clear();
}

void ShellTreeView::GoToFolder(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        throw Error(
            QStringLiteral("Cannot find the folder \"%1\".").arg(QDir::toNativeSeparators(path)));
    if (FRoot.isEmpty() || !IsUnderFolder(path, FRoot))
        throw Error(QStringLiteral("The folder \"%1\" does not lie under \"%2\".")
                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(FRoot)));
    const QString folder = QDir::toNativeSeparators(ModelPath(info.absoluteFilePath()));
    FStartIn = folder;
    Select(folder);
}

void ShellTreeView::Select(const QString& folder) {
    FSelected = folder;
    const QModelIndex index = FProxy->mapFromSource(FModel->index(ModelPath(folder)));
    if (index.isValid()) {
        // The tree's own change of the current folder finds it selected already.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            expand(up);
        setCurrentIndex(index);
        scrollTo(index);
    }
    if (FList)
        FList->ShowFolder(folder);
}

void ShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    const QString folder =
        QDir::toNativeSeparators(ModelPath(FModel->filePath(FProxy->mapToSource(current))));
    if (folder.compare(FSelected, kPathCase) == 0 || !QFileInfo(folder).isDir())
        return;
    Select(folder);
}

QModelIndex ShellTreeView::IndexOf(const QString& folder) const {
    return FProxy->mapFromSource(FModel->index(ModelPath(folder)));
}

QString ShellTreeView::FolderOf(const QModelIndex& index) const {
    if (!index.isValid())
        return QString();
    return QDir::toNativeSeparators(ModelPath(FModel->filePath(FProxy->mapToSource(index))));
}

bool ShellTreeView::RenameFolder(const QString& folder, const QString& newName) {
    bool done = false;
    guarded(this, [&] {
        if (folder.isEmpty() || ModelPath(folder).compare(ModelPath(FRoot), kPathCase) == 0)
            throw Error(QStringLiteral("The top folder \"%1\" cannot be renamed here.")
                            .arg(QDir::toNativeSeparators(FRoot)));
        const QFileInfo info(folder);
        RenameEntry(info.path(), info.fileName(), newName);
        done = true;
    });
    if (!done)
        return false;
    // The selected folder and the start-in folder follow the folder they lay in.
    const QString oldPath = ModelPath(folder);
    const QString newPath = ModelPath(QFileInfo(folder).path() + QLatin1Char('/') + newName);
    const auto follow = [&](const QString& path) {
        const QString p = ModelPath(path);
        if (p.compare(oldPath, kPathCase) == 0)
            return QDir::toNativeSeparators(newPath);
        if (p.startsWith(oldPath + QLatin1Char('/'), kPathCase))
            return QDir::toNativeSeparators(newPath + p.mid(oldPath.size()));
        return path;
    };
    const QString selected = follow(FSelected);
    FStartIn = follow(FStartIn);
    if (!FSelected.isEmpty() && selected != FSelected)
        Select(selected);
    return true;
}

bool ShellTreeView::PasteInto(const QString& folder) {
    const QStringList files = LocalFiles(QApplication::clipboard()->mimeData());
    if (folder.isEmpty() || files.isEmpty())
        return false;
    TransferResult result;
    guarded(this, [&] { result = TransferInto(folder, files, false); });
    if (!result.refused.isEmpty())
        messageBoxes().showMessage(this, QStringLiteral("Some files were not copied:\n") +
                                             result.refused.join(QLatin1Char('\n')));
    return result.refused.isEmpty() && !result.done.isEmpty();
}

void ShellTreeView::startDrag(Qt::DropActions) {
    const QString folder = FolderOf(currentIndex());
    if (folder.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(folder)});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // A folder leaves by copy only: a move would take it out of the tree behind the user's back.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ShellTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid())
        setCurrentIndex(index);
    const bool any = currentIndex().isValid();
    actOpen->setEnabled(any);
    actRename->setEnabled(any && !FProxy->IsRoot(currentIndex()));
    actPaste->setEnabled(any && !LocalFiles(QApplication::clipboard()->mimeData()).isEmpty());
    QMenu menu(this);
    menu.addAction(actOpen);
    menu.addSeparator();
    menu.addAction(actPaste);
    menu.addSeparator();
    menu.addAction(actRename);
    menu.exec(event->globalPos());
}

void ShellTreeView::SetListView(ShellListView* list) {
    FList = list;
    if (list)
        list->SetTreeView(this);
}

QString ShellTreeView::FolderAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return QString();
    return FModel->filePath(FProxy->mapToSource(index));
}

void ShellTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (LocalFiles(event->mimeData()).isEmpty() || event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ShellTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (LocalFiles(event->mimeData()).isEmpty() ||
        FolderAt(event->position().toPoint()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ShellTreeView::dropEvent(QDropEvent* event) {
    const QString folder = FolderAt(event->position().toPoint());
    const QStringList files = LocalFiles(event->mimeData());
    if (folder.isEmpty() || files.isEmpty()) {
        event->ignore();
        return;
    }
    const bool move = event->dropAction() == Qt::MoveAction;
    TransferResult result;
    bool ran = false;
    guarded(this, [&] {
        result = TransferInto(folder, files, move);
        ran = true;
    });
    if (!result.refused.isEmpty())
        messageBoxes().showMessage(this, (move ? QStringLiteral("Some files were not moved:\n")
                                               : QStringLiteral("Some files were not copied:\n")) +
                                             result.refused.join(QLatin1Char('\n')));
    // A source told "moved" deletes its originals: only when every file did move here.
    event->setDropAction(move && ran && result.refused.isEmpty() ? Qt::MoveAction
                                                                 : Qt::CopyAction);
    event->accept();
}

} // namespace kv::shell
