#pragma once
// The backup copy a purge makes before it removes a picture.

#include "FileNameIndex.h"

#include <QString>

struct TBackupResult {
    bool Made = false;
    QString Destination; // the copy's full path, when made
    QString Error;       // why no copy was made, when not
};

// Copies the file into the backup folder (the index's folder) under its own name, or when a
// file there bears that name in any letter case, under the first free "name (2).ext",
// "name (3).ext"…, the name shortened at the end of its base where the folder's limit on the
// length of a name asks for it. The folder serves every project and every run, and other sweeps may
// back up namesakes at the same time: a name another copy takes after the index was read is refused
// by the copy itself, and the next name is tried. The names taken are recorded in the index.
TBackupResult BackupFile(const QString& path, FileNameIndex& backupNames);

// A name for the backup that the index does not hold, from the n-th form on (1: the bare name),
// of at most `limit` as the folder stores names (FileNameLimit); empty when none can be that
// short.
QString FreeBackupName(const FileNameIndex& taken, const QString& name, int& n, int limit);
