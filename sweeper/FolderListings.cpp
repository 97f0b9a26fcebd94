#include "FolderListings.h"

#include "Paths.h"

#include <QFileInfo>

FileNameIndex* FolderListings::Listed(const QString& folder) {
    auto byPath = FByPath.find(folder);
    if (byPath != FByPath.end())
        return &byPath.value();
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty())
        return nullptr;
    auto byResolved = FByResolved.find(resolved);
    if (byResolved == FByResolved.end())
        return nullptr;
    return &FByPath.insert(folder, byResolved->SharedUnder(folder)).value();
}

FileNameIndex FolderListings::Index(const QString& folder) {
    if (FileNameIndex* listed = Listed(folder))
        return *listed;
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
        return FileNameIndex(folder);
    const FileNameIndex index(folder);
    FByResolved.insert(resolved, index);
    FByPath.insert(folder, index);
    return index;
}

namespace {

// The folder part of a file's path, split off as text so the name keeps every byte of its own.
QString FolderPart(const QString& path) {
    const QString name = FileNamePart(path);
    return NativeFolder(path.left(path.size() - name.size()));
}

} // namespace

void FolderListings::FileAdded(const QString& path) {
    if (FileNameIndex* listed = Listed(FolderPart(path)))
        listed->Insert(FileNamePart(path));
}

void FolderListings::FileRemoved(const QString& path) {
    if (FileNameIndex* listed = Listed(FolderPart(path)))
        listed->Remove(FileNamePart(path));
}

void FolderListings::Clear() {
    FByPath.clear();
    FByResolved.clear();
}
