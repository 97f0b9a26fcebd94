#include "FolderListing.h"

#include "PictureFormats.h"
#include "ThumbSort.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <algorithm>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {

QString DesktopLocationText() {
    return QStringLiteral("IEF_DESKTOP_FOLDER");
}
QString DrivesLocationText() {
    return QStringLiteral("IEF_DRIVES_FOLDER");
}

bool FolderEntryLess(const FolderEntry& a, const FolderEntry& b) {
    if (a.kind != b.kind)
        return a.kind < b.kind;
    const int byName = CompareThumbNames(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    return a.path < b.path;
}

QString NormalizeFolder(const QString& folder) {
    if (folder.isEmpty() || folder == DesktopLocationText() || folder == DrivesLocationText())
        return folder;
    QString path = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    if (!QDir(path).isRoot()) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
    }
    return QDir::toNativeSeparators(path);
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

namespace {

QString comparable(const QString& path) {
    QString p = QDir::fromNativeSeparators(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.toCaseFolded();
}

#ifndef Q_OS_UNIX
FolderEntry entryFrom(const QFileInfo& info) {
    FolderEntry e;
    e.name = info.fileName();
    e.path = QDir::toNativeSeparators(info.filePath());
    if (info.isDir()) {
        e.kind = FolderEntry::Folder;
    } else {
        e.kind = FolderEntry::Picture;
        e.fileSize = info.size();
        e.modified = info.lastModified();
    }
    return e;
}
#endif

} // namespace

bool SamePath(const QString& a, const QString& b) {
    return comparable(a) == comparable(b);
}

namespace {

int compareKeys(const char16_t* a, int na, const char16_t* b, int nb) {
    const int n = std::min(na, nb);
    int i = 0;
    // The names of a folder often share a long start ("IMG_2024"): four units at a time.
    for (; i + 4 <= n; i += 4) {
        quint64 x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

void SortFolderEntries(QVector<FolderEntry>& entries) {
    const qsizetype n = entries.size();
    if (n < 2)
        return;
    // The keys lie side by side in one buffer and the sort moves small items over them, not
    // the entries: a comparison reads two short runs of memory rather than two strings
    // scattered over the heap.
    qsizetype units = 0;
    for (const FolderEntry& e : entries)
        units += e.name.size();
    std::vector<char16_t> keys;
    keys.reserve(size_t(units));
    struct Item {
        qsizetype begin;
        int length;
        int kind;
        int index;
    };
    std::vector<Item> items;
    items.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const FolderEntry& e = entries.at(i);
        const qsizetype begin = qsizetype(keys.size());
        AppendThumbSortKey(e.name, keys);
        items.push_back({begin, int(e.name.size()), int(e.kind), int(i)});
    }
    const char16_t* k = keys.data();
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        const int byKey = compareKeys(k + a.begin, a.length, k + b.begin, b.length);
        if (byKey != 0)
            return byKey < 0;
        // Names alike but for the case of A to Z: the rare tie the full rule breaks.
        return FolderEntryLess(entries.at(a.index), entries.at(b.index));
    });
    QVector<FolderEntry> sorted;
    sorted.reserve(n);
    for (const Item& it : items)
        sorted.push_back(std::move(entries[it.index]));
    entries.swap(sorted);
}

#ifdef Q_OS_UNIX
namespace {

void setDetails(FolderEntry& e, const struct stat& st) {
    e.fileSize = st.st_size;
    e.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    e.detailsKnown = true;
}

// The folder read by its descriptor, a stat relative to it only where one is needed.
// QFileInfo would stat by the full path and hand the time over in local time, whose
// conversion alone costs more than the stat; a re-read of a folder of tens of thousands of
// pictures waits on both.
bool listPosix(const QString& folder, PictureDetails details, QVector<FolderEntry>& entries) {
    QString prefix = QDir::fromNativeSeparators(folder);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const int dirFd =
        ::open(QFile::encodeName(prefix).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    // The picture test depends on the extension alone, and a folder holds few kinds of them,
    // mostly one after another: each is tested once, and a repeat of the last one costs no
    // new text.
    QHash<QString, bool> readableExtension;
    QString lastExt;
    bool lastReadable = false;
    const auto readable = [&](const QString& name) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        const QStringView ext = QStringView(name).mid(dot + 1);
        if (!lastExt.isNull() && ext == lastExt)
            return lastReadable;
        lastExt = ext.toString();
        const QString key = lastExt.toLower();
        const auto it = readableExtension.constFind(key);
        lastReadable = it != readableExtension.constEnd()
                           ? *it
                           : *readableExtension.insert(key, IsReadablePictureFile(name));
        return lastReadable;
    };
    while (const dirent* d = ::readdir(dir)) {
        // Hidden entries (and "." and "..") are left out, as the listing never asks for them.
        if (d->d_name[0] == '.')
            continue;
        // Pipes, devices and sockets are never pictures; the picture test needs nothing but
        // the name, so other files cost no stat either.
        const bool maybeFolder = d->d_type == DT_LNK || d->d_type == DT_UNKNOWN;
        if (d->d_type != DT_DIR && d->d_type != DT_REG && !maybeFolder)
            continue;
        FolderEntry e;
        e.kind = FolderEntry::Folder;
        e.name = QFile::decodeName(d->d_name);
        if (d->d_type != DT_DIR) {
            const bool pictureName = readable(e.name);
            if (!maybeFolder && !pictureName)
                continue;
            if (!maybeFolder && details == PictureDetails::WhenNeeded) {
                // The folder already told that this is a regular file.
                e.kind = FolderEntry::Picture;
                e.detailsKnown = false;
            } else {
                // A link is followed: a folder or a picture it leads to is listed as one.
                struct stat st;
                if (::fstatat(dirFd, d->d_name, &st, 0) != 0)
                    continue;
                if (S_ISREG(st.st_mode) && pictureName) {
                    // Only regular files: a link with a picture's name may lead to a pipe or
                    // a device, which a thumbnail thread would wait on for ever.
                    e.kind = FolderEntry::Picture;
                    setDetails(e, st);
                } else if (!S_ISDIR(st.st_mode)) {
                    continue;
                }
            }
        }
        e.path = QDir::toNativeSeparators(prefix + e.name);
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return true;
}

} // namespace
#endif

bool ReadPictureDetails(FolderEntry& e) {
    e.fileSize = 0;
    e.modified = QDateTime();
    e.detailsKnown = true;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(QDir::fromNativeSeparators(e.path)).constData(), &st) != 0)
        return false;
    setDetails(e, st);
#else
    const QFileInfo info(e.path);
    if (!info.exists())
        return false;
    e.fileSize = info.size();
    e.modified = info.lastModified();
#endif
    return true;
}

QVector<FolderEntry> ListFolderEntries(const QString& folder, PictureDetails details) {
    QVector<FolderEntry> entries;
    if (folder.isEmpty() || folder == DesktopLocationText() || folder == DrivesLocationText())
        return entries;
#ifdef Q_OS_UNIX
    listPosix(folder, details, entries);
#else
    Q_UNUSED(details);
    // Hidden entries are left out by not asking for them; names come first, the picture
    // test needs nothing but the name, so folders of many files list quickly.
    QDirIterator it(QDir::fromNativeSeparators(folder),
                    QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            entries.push_back(entryFrom(info));
        } else if (info.isFile() && IsReadablePictureFile(info.fileName())) {
            // Only regular files: a link with a picture's name may lead to a pipe or a
            // device, which a thumbnail thread would wait on for ever.
            entries.push_back(entryFrom(info));
        }
    }
#endif
    SortFolderEntries(entries);
    return entries;
}

QVector<FolderEntry> ListDesktopEntries(const QString& desktopFolder, PictureDetails details) {
    QVector<FolderEntry> entries;
    FolderEntry drives;
    drives.kind = FolderEntry::DriveList;
    drives.name = QStringLiteral("Computer");
    entries.push_back(drives);
    if (!desktopFolder.isEmpty())
        entries += ListFolderEntries(desktopFolder, details);
    return entries;
}

namespace {

bool isRealVolume(const QStorageInfo& v) {
    if (!v.isValid() || !v.isReady())
        return false;
    const QString root = v.rootPath();
    if (QDir(root).isRoot())
        return true;
    // Containers and desktops mount many things that hold no files of the user: kernel and
    // memory file systems, read-only package images, single files bound into place.
    static const QSet<QByteArray> pseudo = {
        "tmpfs",  "devtmpfs", "proc",    "sysfs",    "cgroup",    "cgroup2", "devpts",
        "mqueue", "squashfs", "overlay", "autofs",   "debugfs",   "tracefs", "securityfs",
        "pstore", "bpf",      "fusectl", "configfs", "hugetlbfs", "nsfs"};
    if (pseudo.contains(v.fileSystemType()))
        return false;
    if (!v.device().startsWith("/dev/") && !v.device().startsWith("//") &&
        !v.device().contains(':'))
        return false;
    return QFileInfo(root).isDir();
}

} // namespace

QVector<FolderEntry> ListDriveEntries() {
    QVector<FolderEntry> entries;
    QSet<QString> seen;
    const auto volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& v : volumes) {
        if (!isRealVolume(v))
            continue;
        const QString root = NormalizeFolder(v.rootPath());
        if (seen.contains(root))
            continue;
        seen.insert(root);
        FolderEntry e;
        e.kind = FolderEntry::Drive;
        e.name = root;
        e.path = root;
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), FolderEntryLess);
    return entries;
}

QStringList DriveRoots() {
    QStringList roots;
    for (const FolderEntry& e : ListDriveEntries())
        roots << e.path;
    return roots;
}

QString ParentLocation(const QString& folder, const QString& desktopFolder,
                       const QStringList& driveRoots) {
    if (folder.isEmpty() || folder == DesktopLocationText())
        return QString();
    if (folder == DrivesLocationText())
        return DesktopLocationText();
    const QString path = QDir::fromNativeSeparators(folder);
    if (QDir(path).isRoot())
        return DrivesLocationText();
    for (const QString& root : driveRoots) {
        if (SamePath(folder, root))
            return DrivesLocationText();
    }
    QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
    if (parent.isEmpty() || parent == QLatin1String(".") || SamePath(parent, path))
        return DrivesLocationText();
    if (!desktopFolder.isEmpty() && SamePath(parent, desktopFolder))
        return DesktopLocationText();
    return NormalizeFolder(parent);
}

QSet<QString> CaseFoldedNames(const QString& folder) {
    QSet<QString> names;
    QDirIterator it(QDir::fromNativeSeparators(folder),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.insert(it.fileName().toCaseFolded());
    }
    return names;
}

} // namespace kv
