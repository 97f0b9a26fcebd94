#pragma once
// The folders one run has listed. Each folder is read once per run, however many scans and
// listings look into it and under whatever path (a link, another spelling) they reach it; the
// run's own copies and deletions are recorded in the listing, so it stays true.

#include "FileNameIndex.h"

#include <QHash>
#include <QString>

class FolderListings {
public:
    // The folder's files, listed at the first request of the run. A folder that does not exist
    // gives an empty index that is not kept, so a folder made later in the run is read then.
    FileNameIndex Index(const QString& folder);
    // Records a file the run has made or removed, in the listing of its folder when the run
    // has listed that folder.
    void FileAdded(const QString& path);
    void FileRemoved(const QString& path);
    // Forgets every listing, so the next request reads the disk again.
    void Clear();
    int Size() const { return int(FByResolved.size()); }

private:
    // The index for a path, when the run has listed the folder it resolves to.
    FileNameIndex* Listed(const QString& folder);

    QHash<QString, FileNameIndex> FByPath;     // as the callers name the folder
    QHash<QString, FileNameIndex> FByResolved; // by the folder's path with links resolved
};
