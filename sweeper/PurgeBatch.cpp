#include "PurgeBatch.h"

#include "BackupFile.h"
#include "NativeFiles.h"
#include "Paths.h"

#include <QFileInfo>
#include <QHash>

TPurgeBatch::TPurgeBatch(FolderListings& listings, const QString& backupFolder)
    : FListings(listings), FBackupFolder(backupFolder) {}

FileNameIndex& TPurgeBatch::BackupNames() {
    if (!FBackupNames)
        FBackupNames = FListings.Index(FBackupFolder);
    return *FBackupNames;
}

TPurgeBatch::~TPurgeBatch() {
    for (TItem& item : FItems)
        if (item.Outcome == TOutcome::Pending)
            LeaveInPlace(item, TOutcome::Kept);
}

int TPurgeBatch::Add(const QString& path, bool backup, const QString& reliesOn) {
    TItem item;
    item.Path = path;
    item.Backup = backup;
    item.ReliesOn = backup ? QString() : reliesOn;
    item.Version = FileVersion(path);
    if (!item.ReliesOn.isEmpty())
        item.ReliedOnVersion = FileVersion(item.ReliesOn);
    if (!item.Version.Exists)
        item.Outcome = TOutcome::Vanished;
    else if (!FileStatus(path).Regular)
        item.Outcome = TOutcome::NotAFile;
    FItems.append(item);
    return int(FItems.size()) - 1;
}

void TPurgeBatch::MakeBackups() {
    for (TItem& item : FItems) {
        if (item.Outcome != TOutcome::Pending || !item.Backup)
            continue;
        const TBackupResult copy = BackupFile(item.Path, BackupNames());
        if (copy.Made)
            item.Copy = copy.Destination;
        else
            LeaveInPlace(item, TOutcome::BackupFailed, copy.Error);
    }
}

void TPurgeBatch::Flush() {
    QList<int> copies;
    QHash<QString, QList<int>> reliedOn; // by folder
    for (int i = 0; i < FItems.size(); ++i) {
        const TItem& item = FItems.at(i);
        if (item.Outcome != TOutcome::Pending)
            continue;
        if (item.Backup)
            copies << i;
        else if (!item.ReliesOn.isEmpty())
            reliedOn[QFileInfo(item.ReliesOn).path()] << i;
    }
    if (!copies.isEmpty())
        FlushFolderOf(BackupNames().Folder(), copies, true);
    for (auto it = reliedOn.constBegin(); it != reliedOn.constEnd(); ++it)
        FlushFolderOf(it.key(), it.value(), false);
}

void TPurgeBatch::FlushFolderOf(const QString& folder, const QList<int>& items, bool copies) {
    QStringList names;
    for (int i : items)
        names << FileNamePart(copies ? FItems.at(i).Copy : FItems.at(i).ReliesOn);
    QString error;
    if (FlushFolder(folder, names, &error))
        return;
    // Not known to be on the disk: the originals stay.
    for (int i : items)
        LeaveInPlace(FItems[i], copies ? TOutcome::BackupFailed : TOutcome::NotRemoved, error);
}

void TPurgeBatch::Keep(int item) {
    if (Pending(item))
        LeaveInPlace(FItems[item], TOutcome::Kept);
}

void TPurgeBatch::Remove() {
    for (TItem& item : FItems) {
        if (item.Outcome != TOutcome::Pending)
            continue;
        // The copy, or the file relied on, holds the bytes the file had when it was added;
        // bytes written since would be lost with it.
        const TFileVersion now = FileVersion(item.Path);
        if (!now.Exists) {
            LeaveInPlace(item, TOutcome::Vanished);
            continue;
        }
        if (now != item.Version ||
            (!item.ReliesOn.isEmpty() && FileVersion(item.ReliesOn) != item.ReliedOnVersion)) {
            LeaveInPlace(item, TOutcome::NotRemoved,
                         QStringLiteral("it was changed while the sweep ran"));
            continue;
        }
        QString error;
        switch (RemoveFile(item.Path, &error)) {
        case TRemoveResult::Removed:
            item.Outcome = item.Backup ? TOutcome::Purged : TOutcome::Deleted;
            FListings.FileRemoved(item.Path);
            break;
        case TRemoveResult::Missing:
            LeaveInPlace(item, TOutcome::Vanished);
            break;
        case TRemoveResult::Failed:
            LeaveInPlace(item, TOutcome::NotRemoved, error);
            break;
        }
    }
}

void TPurgeBatch::LeaveInPlace(TItem& item, TOutcome outcome, const QString& error) {
    item.Outcome = outcome;
    item.Error = error;
    if (item.Copy.isEmpty())
        return;
    // The copy this batch made under a name no other took: with the original in place, or
    // gone by another's hand, it would only be a stray second copy.
    if (RemoveFile(item.Copy) != TRemoveResult::Failed)
        BackupNames().Remove(FileNamePart(item.Copy));
    item.Copy.clear();
}

void TPurgeBatch::Run(const std::function<void()>& beforeRemoval) {
    MakeBackups();
    Flush();
    if (beforeRemoval)
        beforeRemoval();
    Remove();
}
