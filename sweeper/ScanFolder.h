#pragma once
// The files a scan visits in one folder.

#include <QFileInfoList>
#include <QString>

// The folder's files, hidden and system ones included, in the order the file system gives
// them; never its sub-folders. Entries that are no file (a dangling link, a pipe) are passed
// over, since no copy or lookup could treat them as pictures. A missing folder gives none.
QFileInfoList ScanFolderFiles(const QString& folder);
