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
    return FListing && IsBareName(name) && FListing->first.contains(CaselessName{name});
}

QString FileNameIndex::FileName(const QString& name) const {
    if (!FListing || !IsBareName(name))
        return QString();
    const auto it = FListing->first.constFind(CaselessName{name});
    if (it == FListing->first.constEnd())
        return QString();
    if (it->name == name)
        return name;
    const auto more = FListing->more.constFind(name.toCaseFolded());
    if (more == FListing->more.constEnd())
        return it->name;
    return more->contains(name) ? name : QString();
}

void FileNameIndex::Insert(const QString& name) {
    if (IsBareName(name))
        Add(name);
}

void FileNameIndex::Add(const QString& name) {
    if (!FListing)
        FListing = std::make_shared<Listing>();
    const auto it = FListing->first.constFind(CaselessName{name});
    if (it == FListing->first.constEnd()) {
        FListing->first.insert(CaselessName{name});
    } else {
        if (it->name == name)
            return;
        QStringList& more = FListing->more[name.toCaseFolded()];
        if (more.contains(name))
            return;
        more.append(name);
    }
    ++FListing->count;
}

void FileNameIndex::Remove(const QString& name) {
    if (!FListing)
        return;
    const auto it = FListing->first.find(CaselessName{name});
    if (it == FListing->first.end())
        return;
    const QString key = name.toCaseFolded();
    const auto more = FListing->more.find(key);
    if (it->name == name) {
        // The set's element is its key and cannot be changed in place: the next spelling
        // takes the first one's place.
        FListing->first.erase(it);
        if (more != FListing->more.end()) {
            FListing->first.insert(CaselessName{more->takeFirst()});
            if (more->isEmpty())
                FListing->more.erase(more);
        }
    } else {
        if (more == FListing->more.end() || !more->removeOne(name))
            return;
        if (more->isEmpty())
            FListing->more.erase(more);
    }
    --FListing->count;
}

QStringList FileNameIndex::Names() const {
    QStringList names;
    if (!FListing)
        return names;
    names.reserve(FListing->count);
    for (const CaselessName& name : FListing->first)
        names.append(name.name);
    for (const QStringList& spellings : FListing->more)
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
