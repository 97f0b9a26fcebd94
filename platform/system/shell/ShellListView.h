#pragma once
// A file list in the manner of a shell list view: the entries of one folder in report style,
// filled anew when it is sent to a folder or refreshed, and kept up to date by itself when the
// folder changes while shown. The user renames files in place, drags files out and in, opens
// them with their associated program and reaches a small context menu.

#include "ListedNames.h"
#include "ShellFileOps.h"

#include <QTreeView>
#include <functional>
#include <vector>

class QAction;
class QFileInfo;
class QFileSystemWatcher;
class QUrl;

namespace kv::shell {

class ShellTreeView;
class ShellListModel;

// One entry the list is about to show, as its filter sees it.
struct ShellEntry {
    QString Path; // full path, native separators
    QString Name;
    bool FileSystem = true; // always true here: the list enumerates the file system only
    bool Folder = false;
};

class ShellListView : public QTreeView {
    Q_OBJECT
public:
    explicit ShellListView(QWidget* parent = nullptr);

    // Asked for each entry while the list fills, when Filtered is set; only entries it
    // accepts are shown.
    std::function<void(const ShellEntry& entry, bool& accept)> OnFilterItem;
    bool Filtered = true;
    // Opens a file with the program associated with its type; tests stand in for it.
    std::function<bool(const QUrl& url)> OpenUrl;

    // Shows the folder's entries (a fill); an empty or missing folder leaves the list empty.
    // Sent to the folder it shows, holding the same entries, it keeps its rows and selection.
    void ShowFolder(const QString& folder);
    // Fills the list anew from its current folder.
    void Refresh();
    // Empties the list without a fill.
    void Clear();
    QString Folder() const { return FFolder; }
    int Count() const;
    ShellEntry Entry(int row) const;
    int RowOf(const QString& name) const;

    void SetTreeView(ShellTreeView* tree) { FTree = tree; }
    ShellTreeView* TreeView() const { return FTree; }

    // The user's operations, also reached through the context menu, drops and editing; each
    // reports its own failures in a message box and returns whether it did all it was asked.
    bool RenameRow(int row, const QString& newName);
    bool TransferFiles(const QStringList& paths, bool move);
    bool OpenRow(int row);
    bool DeleteSelected();
    void CopySelected();
    bool Paste();
    QStringList SelectedPaths() const;

    QAction* actOpen;
    QAction* actRename;
    QAction* actDelete;
    QAction* actCopy;
    QAction* actPaste;

signals:
    // After each fill (not after the list took in a change of its folder by itself).
    void ListFilled();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ListedNames ReadFolder() const;
    QString ListedFolder() const;
    void TakeInChanges();
    void UpdateActions();

    ShellListModel* FModel;
    QFileSystemWatcher* FWatcher;
    QString FFolder;
    ShellTreeView* FTree = nullptr;
};

// The local files a drop or the clipboard carries; other entries are skipped.
QStringList LocalFiles(const class QMimeData* mime);

} // namespace kv::shell
