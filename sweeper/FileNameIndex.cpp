#include "FileNameIndex.h"

#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

FileNameIndex::FileNameIndex(const QString& folder)
    : FFolder(folder), FListing(std::make_shared<Listing>()) {
    if (folder.isEmpty())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        // The listing knows the kind of most entries; only links are looked through.
        if (it.fileInfo().isFile())
            Add(it.fileName());
    }
}

bool FileNameIndex::Contains(const QString& name) const {
    return FListing && IsBareName(name) && FListing->spellings.contains(name.toCaseFolded());
}

QString FileNameIndex::FileName(const QString& name) const {
    if (!FListing || !IsBareName(name))
        return QString();
    const auto it = FListing->spellings.constFind(name.toCaseFolded());
    if (it == FListing->spellings.constEnd())
        return QString();
    if (it->contains(name))
        return name;
    return it->size() == 1 ? it->first() : QString();
}

void FileNameIndex::Insert(const QString& name) {
    if (IsBareName(name))
        Add(name);
}

void FileNameIndex::Add(const QString& name) {
    if (!FListing)
        FListing = std::make_shared<Listing>();
    QStringList& spellings = FListing->spellings[name.toCaseFolded()];
    if (!spellings.contains(name)) {
        spellings.append(name);
        ++FListing->count;
    }
}

void FileNameIndex::Remove(const QString& name) {
    if (!FListing)
        return;
    const auto it = FListing->spellings.find(name.toCaseFolded());
    if (it == FListing->spellings.end() || !it->removeOne(name))
        return;
    --FListing->count;
    if (it->isEmpty())
        FListing->spellings.erase(it);
}

QStringList FileNameIndex::Names() const {
    QStringList names;
    if (!FListing)
        return names;
    names.reserve(FListing->count);
    for (const QStringList& spellings : FListing->spellings)
        names += spellings;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

int FileNameIndex::Count() const {
    return FListing ? FListing->count : 0;
}

FileNameIndex FileNameIndex::SharedUnder(const QString& folder) const {
    FileNameIndex other = *this;
    other.FFolder = folder;
    return other;
}
