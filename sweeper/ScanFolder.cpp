#include "ScanFolder.h"

#include <QDir>

QFileInfoList ScanFolderFiles(const QString& folder) {
    QFileInfoList files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    files.reserve(entries.size());
    for (const QFileInfo& entry : entries)
        if (entry.isFile())
            files << entry;
    return files;
}

