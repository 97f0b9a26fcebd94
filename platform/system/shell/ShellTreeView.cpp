#include "ShellTreeView.h"

#include "KvError.h"
#include "MessageBoxes.h"
#include "ShellFileOps.h"
#include "ShellListView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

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

// The root folder as the only top node and the folders below it, each folder's subfolders read
// when the tree first needs them and read again when the folder changes. Only folders are ever
// held: a general file-system model keeps a node and a file information record for every file
// of each folder it has read, which for a shared folder of a million pictures is most of what
// the program holds.
class FolderTreeModel : public QAbstractItemModel {
public:
    explicit FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
        FCollator.setNumericMode(true);
        FCollator.setCaseSensitivity(Qt::CaseInsensitive);
        FWatcher = new QFileSystemWatcher(this);
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString& path) { Reload(path); });
    }

    // The root as it is cleaned for lookups (forward slashes); empty shows nothing.
    void SetRoot(const QString& root) {
        beginResetModel();
        if (!FWatcher->directories().isEmpty())
            FWatcher->removePaths(FWatcher->directories());
        FTop.children.clear();
        FTop.loaded = true;
        if (!root.isEmpty()) {
            auto node = std::make_unique<Node>();
            node->name = root;
            node->parent = &FTop;
            FTop.children.push_back(std::move(node));
        }
        endResetModel();
    }

    QString Root() const { return FTop.children.empty() ? QString() : FTop.children[0]->name; }

    // The node of a folder at or under the root (forward slashes), its parents read on the way.
    QModelIndex IndexOfPath(const QString& path) {
        const QString root = Root();
        if (root.isEmpty())
            return QModelIndex();
        if (path.compare(root, kPathCase) == 0)
            return createIndex(0, 0, FTop.children[0].get());
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (!path.startsWith(prefix, kPathCase))
            return QModelIndex();
        Node* node = FTop.children[0].get();
        int row = 0;
        for (const QString& part : path.mid(prefix.size()).split(QLatin1Char('/'))) {
            Load(node);
            row = RowOfName(node, part);
            if (row < 0)
                return QModelIndex();
            node = node->children[size_t(row)].get();
        }
        return createIndex(row, 0, node);
    }

    QString PathOf(const QModelIndex& index) const {
        return index.isValid() ? PathOf(NodeOf(index)) : QString();
    }

    bool IsRoot(const QModelIndex& index) const {
        return index.isValid() && NodeOf(index)->parent == &FTop;
    }

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override {
        const Node* node = parent.isValid() ? NodeOf(parent) : &FTop;
        if (row < 0 || column != 0 || size_t(row) >= node->children.size())
            return QModelIndex();
        return createIndex(row, column, node->children[size_t(row)].get());
    }

    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return QModelIndex();
        Node* up = NodeOf(child)->parent;
        if (up == &FTop)
            return QModelIndex();
        return createIndex(RowOfNode(up), 0, up);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.column() > 0)
            return 0;
        return int((parent.isValid() ? NodeOf(parent) : &FTop)->children.size());
    }

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override {
        const Node* node = parent.isValid() ? NodeOf(parent) : &FTop;
        return !node->loaded || !node->children.empty();
    }

    bool canFetchMore(const QModelIndex& parent) const override {
        return parent.isValid() && !NodeOf(parent)->loaded;
    }

    void fetchMore(const QModelIndex& parent) override {
        if (parent.isValid())
            Load(NodeOf(parent));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return QVariant();
        const Node* node = NodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->parent == &FTop ? DisplayName(node->name) : node->name;
        case Qt::DecorationRole:
            return FolderIcon();
        default:
            return QVariant();
        }
    }

    // Folders below the root can be renamed in place; the root is the window's own setting.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                          Qt::ItemIsDropEnabled;
        if (!IsRoot(index))
            f |= Qt::ItemIsEditable;
        return f;
    }

private:
    struct Node {
        QString name; // the top node holds the root's whole path
        Node* parent = nullptr;
        bool loaded = false;
        std::vector<std::unique_ptr<Node>> children;
    };

    static Node* NodeOf(const QModelIndex& index) {
        return static_cast<Node*>(index.internalPointer());
    }

    static QString DisplayName(const QString& root) {
        const QString name = QFileInfo(root).fileName();
        return name.isEmpty() ? QDir::toNativeSeparators(root) : name;
    }

    static const QIcon& FolderIcon() {
        static const QFileIconProvider icons;
        static const QIcon folder = icons.icon(QAbstractFileIconProvider::Folder);
        return folder;
    }

    QString PathOf(const Node* node) const {
        if (node->parent == &FTop)
            return node->name;
        const QString up = PathOf(node->parent);
        return up.endsWith(QLatin1Char('/')) ? up + node->name : up + QLatin1Char('/') + node->name;
    }

    int RowOfNode(const Node* node) const {
        const auto& siblings = node->parent->children;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == node)
                return int(i);
        return -1;
    }

    int RowOfName(const Node* node, const QString& name) const {
        for (size_t i = 0; i < node->children.size(); ++i)
            if (node->children[i]->name.compare(name, kPathCase) == 0)
                return int(i);
        return -1;
    }

    QModelIndex IndexOfNode(Node* node) const {
        return node == &FTop ? QModelIndex() : createIndex(RowOfNode(node), 0, node);
    }

    // The folder's subfolders by name, hidden ones left out, in the order the tree shows them:
    // by name regardless of case, numbers by their value.
    QStringList ReadSubfolders(const QString& path) const {
        QStringList names;
        QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
            return FCollator.compare(a, b) < 0;
        });
        return names;
    }

    void Load(Node* node) {
        if (node->loaded)
            return;
        node->loaded = true;
        const QString path = PathOf(node);
        const QStringList names = ReadSubfolders(path);
        if (!names.isEmpty()) {
            beginInsertRows(IndexOfNode(node), 0, int(names.size()) - 1);
            for (const QString& name : names) {
                auto child = std::make_unique<Node>();
                child->name = name;
                child->parent = node;
                node->children.push_back(std::move(child));
            }
            endInsertRows();
        }
        if (QFileInfo(path).isDir())
            FWatcher->addPath(path);
    }

    // A read folder changed: subfolders that went are taken out, new ones come in at their
    // place; the rest keep their nodes (and the view its selection and expanded state).
    void Reload(const QString& path) {
        const QModelIndex at = IndexOfPath(QDir::cleanPath(path));
        if (!at.isValid())
            return;
        Node* node = NodeOf(at);
        if (!node->loaded)
            return;
        const QStringList names = ReadSubfolders(PathOf(node));
        const QSet<QString> present(names.begin(), names.end());
        for (int row = int(node->children.size()) - 1; row >= 0; --row) {
            if (present.contains(node->children[size_t(row)]->name))
                continue;
            beginRemoveRows(at, row, row);
            node->children.erase(node->children.begin() + row);
            endRemoveRows();
        }
        for (const QString& name : names) {
            int row = 0;
            bool shown = false;
            for (; row < int(node->children.size()); ++row) {
                const QString& there = node->children[size_t(row)]->name;
                if (there == name) {
                    shown = true;
                    break;
                }
                if (FCollator.compare(name, there) < 0)
                    break;
            }
            if (shown)
                continue;
            beginInsertRows(at, row, row);
            auto child = std::make_unique<Node>();
            child->name = name;
            child->parent = node;
            node->children.insert(node->children.begin() + row, std::move(child));
            endInsertRows();
        }
        if (!FWatcher->directories().contains(path) && QFileInfo(path).isDir())
            FWatcher->addPath(path);
    }

    Node FTop;
    QCollator FCollator;
    QFileSystemWatcher* FWatcher;
};

ShellTreeView::ShellTreeView(QWidget* parent) : QTreeView(parent) {
    FModel = new FolderTreeModel(this);
    setModel(FModel);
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
}

void ShellTreeView::SetRootFolder(const QString& folder) {
    FRoot = folder;
    FSelected.clear();
    FStartIn.clear();
    const QString root =
        folder.isEmpty() ? QString() : ModelPath(QFileInfo(ModelPath(folder)).absoluteFilePath());
    FModel->SetRoot(root);
    // The top node opens at once, its folders read.
    if (!root.isEmpty()) {
        FModel->fetchMore(FModel->index(0, 0));
        expand(FModel->index(0, 0));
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
    const QModelIndex index = FModel->IndexOfPath(ModelPath(folder));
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
    const QString folder = QDir::toNativeSeparators(ModelPath(FModel->PathOf(current)));
    if (folder.compare(FSelected, kPathCase) == 0 || !QFileInfo(folder).isDir())
        return;
    Select(folder);
}

QModelIndex ShellTreeView::IndexOf(const QString& folder) const {
    return FModel->IndexOfPath(ModelPath(folder));
}

QString ShellTreeView::FolderOf(const QModelIndex& index) const {
    if (!index.isValid())
        return QString();
    return QDir::toNativeSeparators(ModelPath(FModel->PathOf(index)));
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
    actRename->setEnabled(any && !FModel->IsRoot(currentIndex()));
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
    return FModel->PathOf(index);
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
    event->setDropAction(move && ran && result.refused.isEmpty() ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

} // namespace kv::shell
