#pragma once
// What the folder thumbnail view lists, and where "up" leads: plain functions over paths, so
// the rules are checked without a window.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kv {

// The texts that stand for the two special locations.
QString DesktopLocationText(); // "IEF_DESKTOP_FOLDER"
QString DrivesLocationText();  // "IEF_DRIVES_FOLDER"

struct FolderEntry {
    enum Kind { DriveList, Drive, Folder, Picture };
    Kind kind = Picture;
    QString name; // what the cell shows
    QString path; // full native path; empty for the drive-list entry
    qint64 fileSize = 0;
    QDateTime modified;
    // False for a picture whose size and time have not been read yet: a listing may leave
    // them to the cells that are drawn (see PictureDetails).
    bool detailsKnown = true;

    bool isFolderLike() const { return kind != Picture; }
    // Same entry as far as the listing can tell (a rewritten file differs); both with their
    // details read.
    bool sameFile(const FolderEntry& o) const {
        return kind == o.kind && path == o.path && fileSize == o.fileSize && modified == o.modified;
    }
};

} // namespace kv

// Entries move in memory as they are: the listing of a large folder grows and sorts without
// copying each one.
Q_DECLARE_TYPEINFO(kv::FolderEntry, Q_RELOCATABLE_TYPE);

namespace kv {

// The display order: the drive-list entry, drives, folders, then pictures; each group by name.
bool FolderEntryLess(const FolderEntry& a, const FolderEntry& b);

// A folder as the view holds it: absolute, native separators, no trailing separator (a root
// keeps its own). The special texts pass unchanged; empty text stays empty.
QString NormalizeFolder(const QString& folder);
// Folder and name joined with the native separator.
QString JoinPath(const QString& folder, const QString& name);
// Same folder when letter case and a trailing separator are ignored.
bool SamePath(const QString& a, const QString& b);

// The display order of FolderEntryLess, for the many entries of a folder: each name's sort key
// is made once instead of at every comparison.
void SortFolderEntries(QVector<FolderEntry>& entries);

// Whether a listing reads each picture's size and time. A view of a large folder draws a few
// dozen cells; reading the rest costs one stat per file while the user waits, so the view
// has them read when a cell needs them (ReadPictureDetails).
enum class PictureDetails { Read, WhenNeeded };

// Sub-folders and readable pictures of a folder (no hidden entries, no videos), sorted.
// A folder that cannot be read gives no entries. A link is followed: whether it lists, and
// as what, is decided by what it leads to, so links are looked at in either case.
QVector<FolderEntry> ListFolderEntries(const QString& folder,
                                       PictureDetails details = PictureDetails::Read);
// The desktop location: the drive-list entry followed by the desktop folder's entries.
QVector<FolderEntry> ListDesktopEntries(const QString& desktopFolder,
                                        PictureDetails details = PictureDetails::Read);
// Reads a picture entry's size and time from its file now (details known afterwards); false
// when the file is gone, its size then 0 and its time invalid.
bool ReadPictureDetails(FolderEntry& e);
// The drive list: the mounted file systems that hold files (no pseudo or snapshot mounts).
QVector<FolderEntry> ListDriveEntries();
// The root folders of the drive list.
QStringList DriveRoots();

// Where "up" leads from folder: the parent folder, the desktop location for a folder whose
// parent is the desktop folder, the drive list for a drive's root, the desktop location
// for the drive list; empty text (stay) at the desktop location or without a folder.
QString ParentLocation(const QString& folder, const QString& desktopFolder,
                       const QStringList& driveRoots);

// The names of a folder's files and folders, case-folded, read in one listing.
QSet<QString> CaseFoldedNames(const QString& folder);

} // namespace kv
