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

// An entry to be sorted: its kind and where its name's sort key lies in a buffer of keys.
struct SortItem {
    qsizetype key;
    int length;
    int kind;
    int index;
};

// The display order over the keys; tie orders two items whose keys are equal. The keys lie
// side by side in one buffer and the sort moves small items over them, not the entries: a
// comparison reads two short runs of memory rather than two strings scattered over the heap.
template <typename Tie>
void sortOnKeys(std::vector<SortItem>& items, const std::vector<char16_t>& keys, Tie tie) {
    const char16_t* k = keys.data();
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        const int byKey = compareKeys(k + a.key, a.length, k + b.key, b.length);
        if (byKey != 0)
            return byKey < 0;
        // Names alike but for the case of A to Z: the rare tie the full rule breaks.
        return tie(a, b);
    });
}

} // namespace

void SortFolderEntries(QVector<FolderEntry>& entries) {
    const qsizetype n = entries.size();
    if (n < 2)
        return;
    qsizetype units = 0;
    for (const FolderEntry& e : entries)
        units += e.name.size();
    std::vector<char16_t> keys;
    keys.reserve(size_t(units));
    std::vector<SortItem> items;
    items.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const FolderEntry& e = entries.at(i);
        const qsizetype begin = qsizetype(keys.size());
        AppendThumbSortKey(e.name, keys);
        items.push_back({begin, int(e.name.size()), int(e.kind), int(i)});
    }
    sortOnKeys(items, keys, [&](const SortItem& a, const SortItem& b) {
        return FolderEntryLess(entries.at(a.index), entries.at(b.index));
    });
    QVector<FolderEntry> sorted;
    sorted.reserve(n);
    for (const SortItem& it : items)
        sorted.push_back(std::move(entries[it.index]));
    entries.swap(sorted);
}

#ifdef Q_OS_UNIX
namespace {

qint64 modifiedMSecs(const struct stat& st) {
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void setDetails(FolderEntry& e, const struct stat& st) {
    e.fileSize = st.st_size;
    e.modified = QDateTime::fromMSecsSinceEpoch(modifiedMSecs(st), Qt::UTC);
    e.detailsKnown = true;
}

// The size and time of an entry that was looked at, until the entries are made.
struct Details {
    qint64 size;
    qint64 modified; // milliseconds since the epoch
};

// The folder read by its descriptor, a stat relative to it only where one is needed.
// QFileInfo would stat by the full path and hand the time over in local time, whose
// conversion alone costs more than the stat; a re-read of a folder of tens of thousands of
// pictures waits on both. The names are gathered in one buffer and the entries made only
// once sorted, so that their texts lie in memory in the order the view walks them.
bool listPosix(const QString& folder, PictureDetails wanted, QVector<FolderEntry>& entries) {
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
    const auto readable = [&](QStringView name) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        const QStringView ext = name.mid(dot + 1);
        if (!lastExt.isNull() && ext == lastExt)
            return lastReadable;
        lastExt = ext.toString();
        const QString key = lastExt.toLower();
        const auto it = readableExtension.constFind(key);
        lastReadable = it != readableExtension.constEnd()
                           ? *it
                           : *readableExtension.insert(key, IsReadablePictureFile(name.toString()));
        return lastReadable;
    };
    // The names lie side by side in one buffer, an item per entry pointing into it; an
    // entry's sort key lies at the same place in a buffer of keys.
    std::vector<char16_t> names;
    std::vector<SortItem> items;
    std::vector<Details> details;
    // Where a folder's own size is that of its records (ext4 and most others), it bounds the
    // bytes of its names and, at a dozen bytes a record at least, their number. Room reserved
    // from it and never used is never touched, so it costs nothing, while growing the buffers
    // step by step would copy them each time; elsewhere they simply grow.
    struct stat self;
    if (::fstat(dirFd, &self) == 0 && self.st_size > 0) {
        const size_t bound = size_t(std::min<qint64>(self.st_size, qint64(4) << 20));
        names.reserve(bound);
        items.reserve(bound / 12);
    }
    while (const dirent* d = ::readdir(dir)) {
        // Hidden entries (and "." and "..") are left out, as the listing never asks for them.
        if (d->d_name[0] == '.')
            continue;
        // Pipes, devices and sockets are never pictures; the picture test needs nothing but
        // the name, so other files cost no stat either.
        const bool maybeFolder = d->d_type == DT_LNK || d->d_type == DT_UNKNOWN;
        if (d->d_type != DT_DIR && d->d_type != DT_REG && !maybeFolder)
            continue;
        const qsizetype begin = qsizetype(names.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(d->d_name);
        size_t length = 0;
        bool ascii = true;
        for (; bytes[length]; ++length)
            ascii = ascii && bytes[length] < 0x80;
        if (ascii) {
            // The common case costs no text of its own: ASCII reads the same in any encoding.
            names.insert(names.end(), bytes, bytes + length);
        } else {
            const QString decoded = QFile::decodeName(d->d_name);
            names.insert(names.end(), decoded.utf16(), decoded.utf16() + decoded.size());
        }
        const QStringView name(names.data() + begin, qsizetype(names.size()) - begin);
        SortItem item{begin, int(name.size()), FolderEntry::Folder, -1};
        if (d->d_type != DT_DIR) {
            const bool pictureName = readable(name);
            bool listed = true;
            if (!maybeFolder && !pictureName) {
                listed = false;
            } else if (!maybeFolder && wanted == PictureDetails::WhenNeeded) {
                // The folder already told that this is a regular file.
                item.kind = FolderEntry::Picture;
            } else {
                // A link is followed: a folder or a picture it leads to is listed as one.
                struct stat st;
                if (::fstatat(dirFd, d->d_name, &st, 0) != 0) {
                    listed = false;
                } else if (S_ISREG(st.st_mode) && pictureName) {
                    // Only regular files: a link with a picture's name may lead to a pipe or
                    // a device, which a thumbnail thread would wait on for ever.
                    item.kind = FolderEntry::Picture;
                    item.index = int(details.size());
                    details.push_back({qint64(st.st_size), modifiedMSecs(st)});
                } else if (!S_ISDIR(st.st_mode)) {
                    listed = false;
                }
            }
            if (!listed) {
                names.resize(size_t(begin));
                continue;
            }
        }
        items.push_back(item);
    }
    ::closedir(dir);

    std::vector<char16_t> keys;
    keys.reserve(names.size());
    AppendThumbSortKey(QStringView(names.data(), qsizetype(names.size())), keys);
    const auto nameOf = [&](const SortItem& it) {
        return QString::fromRawData(reinterpret_cast<const QChar*>(names.data() + it.key),
                                    it.length);
    };
    // Within one folder equal names are one entry, and the paths differ where the names do.
    sortOnKeys(items, keys, [&](const SortItem& a, const SortItem& b) {
        return CompareThumbNames(nameOf(a), nameOf(b)) < 0;
    });

    entries.reserve(entries.size() + qsizetype(items.size()));
    for (const SortItem& it : items) {
        FolderEntry e;
        e.kind = FolderEntry::Kind(it.kind);
        e.name = QString(reinterpret_cast<const QChar*>(names.data() + it.key), it.length);
        e.path.reserve(prefix.size() + it.length);
        e.path.append(prefix).append(e.name);
        if (it.kind == FolderEntry::Picture) {
            e.detailsKnown = it.index >= 0;
            if (e.detailsKnown) {
                e.fileSize = details[size_t(it.index)].size;
                e.modified =
                    QDateTime::fromMSecsSinceEpoch(details[size_t(it.index)].modified, Qt::UTC);
            }
        }
        entries.push_back(std::move(e));
    }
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
    return entries;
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
