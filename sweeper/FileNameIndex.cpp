#include "FileNameIndex.h"

#include "Paths.h"

#include <QDir>

FileNameIndex::FileNameIndex(const QString& folder) : FFolder(folder) {
    if (folder.isEmpty())
        return;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    FNames.reserve(names.size());
    for (const QString& name : names)
        FNames.insert(name.toCaseFolded(), name);
}

bool FileNameIndex::Contains(const QString& name) const {
    return IsBareName(name) && FNames.contains(name.toCaseFolded());
}

QString FileNameIndex::FileName(const QString& name) const {
    return IsBareName(name) ? FNames.value(name.toCaseFolded()) : QString();
}

void FileNameIndex::Insert(const QString& name) {
    if (IsBareName(name))
        FNames.insert(name.toCaseFolded(), name);
}
