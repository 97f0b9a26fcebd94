#pragma once
// The folder thumbnail view of the crop tool: a folder's sub-folders and pictures as
// 130 x 130 cells, the desktop and drive-list locations, keyboard navigation, file drag and
// drop, and thumbnails made in the background.

#include "FolderListing.h"

#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QFileSystemWatcher;
class QListView;
class QTimer;

namespace kv {

class FolderThumbModel;
class ThumbListView;

class FolderThumbView : public QWidget {
    Q_OBJECT
public:
    // The texts that Folder holds while one of the two special locations is shown.
    static const QString DesktopFolder; // "IEF_DESKTOP_FOLDER"
    static const QString DrivesFolder;  // "IEF_DRIVES_FOLDER"

    // Asks the user for a folder; gets the view (the dialog's owner) and the folder to open
    // at (empty: none preselected); returns the chosen folder, or empty text on Cancel.
    using FolderChooser = std::function<QString(QWidget* owner, const QString& startFolder)>;

    explicit FolderThumbView(QWidget* parent = nullptr);
    ~FolderThumbView() override;

    // The shown folder: a native path without trailing separator, one of the two special
    // texts, or empty text before the first folder was set.
    QString folder() const;
    // Shows another folder. The same text as now does nothing; otherwise the folder is read
    // (at once when the view has been shown, else when it is first shown), its first entry
    // becomes current and folderChanged() follows.
    void setFolder(const QString& folder);

    // Asks for a folder with the chooser (a folder dialog unless replaced) and shows it.
    void browseForFolder();
    void setFolderChooser(FolderChooser chooser);

    // Goes to the parent: a folder whose parent is the desktop folder goes to the desktop
    // location, a drive's root to the drive list, the drive list to the desktop location;
    // at the desktop location nothing happens.
    void goToParent();

    // Index of the current entry, -1 when there is none.
    int selectedIndex() const;
    // Full file name of the current entry, empty text when there is none.
    QString currentFileName() const;
    // Makes current the entry of that full file name (letter case ignored); when no entry has
    // that name, the first entry; with no entries nothing. A name not yet listed makes the
    // folder be read again first, so a file written a moment ago is found.
    void selectByFileName(const QString& fileName);
    // Makes an entry current from the program (raises no imageSelected).
    void setSelectedIndex(int index);

    // Draws the cells again without reading the folder.
    void repaintView();
    // Reads the shown folder again keeping the current entry (F5); raises no folderChanged.
    void reread();

    // The listed entries, in display order.
    int entryCount() const;
    QString entryFileName(int index) const;
    bool entryIsFolder(int index) const;

    // The inner parts, for tests and benchmarks that drive or watch the cells.
    QListView* listView() const;
    FolderThumbModel* model() const;

signals:
    // The user made an entry current (click, right-click, keyboard).
    void imageSelected(int index);
    // A new folder has been read; folder() already gives it.
    void folderChanged();
    // The current entry's file went away (removed, renamed, moved out) and the entry that took
    // its place, or none, is current now.
    void currentEntryGone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readFolder();
    QVector<FolderEntry> listShown() const;
    void relistKeepingPlace();
    void selectRow(int row);
    int rowOfFileName(const QString& fileName) const;
    void watchShown();
    void openRow(int row);
    Qt::DropAction takeDroppedFiles(const QStringList& files, Qt::DropAction action);
    bool showsRealFolder() const;

    ThumbListView* m_list = nullptr;
    FolderThumbModel* m_model = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_watchDelay = nullptr;
    FolderChooser m_chooser;
    QString m_folder;
    bool m_shown = false;
    bool m_pendingRead = false;
};

} // namespace kv
