#pragma once
// The removal of files of one project folder, each after a backup copy or relying on a copy
// that lies elsewhere, in phases: every copy is made first, then the copies are flushed to disk
// together, and only then do the originals go. A power cut at any point thus leaves each
// picture's bytes in its original or in a copy that is on the disk.
//
//   Add every file -> MakeBackups -> Flush -> (the caller may Keep files back) -> Remove
//
// A copy whose original stays is removed again, and so is every copy of a batch that ends
// before Remove (an error in between), so no stray second copy is left behind.

#include "FolderListings.h"
#include "kvUtils.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TPurgeBatch {
public:
    enum class TOutcome {
        Pending,      // not removed yet
        Purged,       // removed after its backup copy was made and flushed
        Deleted,      // removed, its bytes kept by the flushed file it relies on
        Vanished,     // gone before it was removed: someone else removed it
        NotAFile,     // no regular file any more: left alone
        BackupFailed, // no durable backup could be made (Error): left in place
        NotRemoved,   // the removal failed, or the file changed meanwhile (Error): left in place
        Kept          // kept back by the caller: left in place
    };
    struct TItem {
        QString Path;
        bool Backup = false;
        QString ReliesOn; // without a backup: the file that keeps the bytes
        TFileVersion Version;
        TFileVersion ReliedOnVersion;
        QString Copy; // the backup copy's path, once made
        TOutcome Outcome = TOutcome::Pending;
        QString Error;
    };

    // The backup copies go into backupFolder; the removals are recorded in listings.
    TPurgeBatch(FolderListings& listings, const QString& backupFolder);
    ~TPurgeBatch();
    TPurgeBatch(const TPurgeBatch&) = delete;
    TPurgeBatch& operator=(const TPurgeBatch&) = delete;

    // A file to remove, with a backup copy first or, without one, relying on reliesOn (a file
    // found to hold the same bytes). The files as they stand now are what the removal relies
    // on: when either changes before Remove, the file stays.
    int Add(const QString& path, bool backup, const QString& reliesOn = QString());
    // Copies every file that takes a backup into the backup folder.
    void MakeBackups();
    // Flushes the copies made and the files relied on, one flush for each folder.
    void Flush();
    // Leaves a file in place (its copy is removed), while it is not removed yet.
    void Keep(int item);
    // Removes every file still pending.
    void Remove();
    // All phases in turn; beforeRemoval, when given, runs between the flush and the removal.
    void Run(const std::function<void()>& beforeRemoval = nullptr);

    int Count() const { return int(FItems.size()); }
    const TItem& Item(int item) const { return FItems.at(item); }
    bool Pending(int item) const { return FItems.at(item).Outcome == TOutcome::Pending; }

private:
    void LeaveInPlace(TItem& item, TOutcome outcome, const QString& error = QString());
    // Flushes the files of one folder and sets the items that rely on them aside on failure.
    void FlushFolderOf(const QString& folder, const QList<int>& items, bool copies);

    // The backup folder's files, listed at the first backup: a folder of every project's
    // backups over the years is not read for a batch that makes none.
    FileNameIndex& BackupNames();

    FolderListings& FListings;
    QString FBackupFolder;
    std::optional<FileNameIndex> FBackupNames;
    QList<TItem> FItems;
};
