#pragma once
// A folder tree in the manner of a shell tree view: the folders under a root folder (the root
// shown as the top node), a go-to that takes a full path, and an attached list that shows the
// files of the folder selected here. Files dropped on a folder are copied (or moved) into it.

#include <QTreeView>

#include <functional>

class QAction;
class QUrl;

namespace kv::shell {

class ShellListView;
class FolderTreeModel;

class ShellTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ShellTreeView(QWidget* parent = nullptr);

    // The folder the tree shows as its top node, as it was given; empty shows nothing. A new
    // root drops the selection and empties the attached list.
    QString RootFolder() const { return FRoot; }
    void SetRootFolder(const QString& folder);

    // Selects the folder, keeps it as the start-in folder and has the attached list show its
    // files. Raises kv::Error when the folder cannot be found or does not lie under the root.
    void GoToFolder(const QString& path);
    // The selected folder's full path (native separators), or empty when none is selected.
    QString SelectedFolder() const { return FSelected; }
    QString StartInFolder() const { return FStartIn; }
    // The tree's node of a folder under the root, or an invalid index.
    QModelIndex IndexOf(const QString& folder) const;

    // The folder a node of the tree stands for (native separators), or empty.
    QString FolderOf(const QModelIndex& index) const;
    // The user's operations on folders, also reached through the context menu and editing;
    // each reports its own failures in a message box. The top folder keeps its name.
    bool RenameFolder(const QString& folder, const QString& newName);
    bool PasteInto(const QString& folder);
    // Opens a folder in the system's file manager; tests stand in for it.
    std::function<bool(const QUrl& url)> OpenUrl;
    QAction* actOpen;
    QAction* actRename;
    QAction* actPaste;

    void SetListView(ShellListView* list);
    ShellListView* ListView() const { return FList; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString FolderAt(const QPoint& pos) const;
    void Select(const QString& folder);

    FolderTreeModel* FModel;
    ShellListView* FList = nullptr;
    QString FRoot;
    QString FSelected;
    QString FStartIn;
};

} // namespace kv::shell
