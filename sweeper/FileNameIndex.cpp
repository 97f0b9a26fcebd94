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

namespace {

// The key of a name; a name that folds to itself shares its text with its key.
QString Folded(const QString& name) {
    QString folded = name.toCaseFolded();
    return folded == name ? name : folded;
}

} // namespace

bool FileNameIndex::Contains(const QString& name) const {
    return FListing && IsBareName(name) && FListing->first.contains(name.toCaseFolded());
}

QString FileNameIndex::FileName(const QString& name) const {
    if (!FListing || !IsBareName(name))
        return QString();
    const QString key = name.toCaseFolded();
    const auto it = FListing->first.constFind(key);
    if (it == FListing->first.constEnd())
        return QString();
    if (*it == name)
        return name;
    const auto more = FListing->more.constFind(key);
    if (more == FListing->more.constEnd())
        return *it;
    return more->contains(name) ? name : QString();
}

void FileNameIndex::Insert(const QString& name) {
    if (IsBareName(name))
        Add(name);
}

void FileNameIndex::Add(const QString& name) {
    if (!FListing)
        FListing = std::make_shared<Listing>();
    const QString key = Folded(name);
    const auto it = FListing->first.constFind(key);
    if (it == FListing->first.constEnd()) {
        FListing->first.insert(key, name);
    } else {
        if (*it == name)
            return;
        QStringList& more = FListing->more[key];
        if (more.contains(name))
            return;
        more.append(name);
    }
    ++FListing->count;
}

void FileNameIndex::Remove(const QString& name) {
    if (!FListing)
        return;
    const QString key = name.toCaseFolded();
    const auto it = FListing->first.find(key);
    if (it == FListing->first.end())
        return;
    const auto more = FListing->more.find(key);
    if (*it == name) {
        if (more == FListing->more.end()) {
            FListing->first.erase(it);
        } else {
            *it = more->takeFirst();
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
    for (const QString& name : FListing->first)
        names.append(name);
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
