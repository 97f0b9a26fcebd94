#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "NativeFiles.h"

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString JoinPath(const QString& folder, const QStringList& parts) {
    QString path = folder;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        path += QDir::separator();
        path += part;
    }
    return path;
}

QString NativeFolder(const QString& path) {
    QString native = QDir::toNativeSeparators(path);
    while (native.size() > 1 && native.endsWith(QDir::separator()) &&
           !native.endsWith(QStringLiteral(":") + QDir::separator()))
        native.chop(1);
    return native;
}

bool IsBareName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

namespace {

// The sub-folder's names in other letter case than the one asked for.
QStringList CaseVariants(const QString& folder, const QString& name, QDir::Filters kinds) {
    QStringList found;
    QDirIterator it(folder, kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString entry = it.fileName();
        if (entry != name && QString::compare(entry, name, Qt::CaseInsensitive) == 0)
            found << entry;
    }
    return found;
}

} // namespace

QString FindFolder(const QString& folder, const QStringList& parts) {
    QString path = folder;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const QString exact = JoinPath(path, part);
        if (!IsBareName(part) || QFileInfo(exact).isDir()) {
            path = exact;
            continue;
        }
        QStringList variants = CaseVariants(path, part, QDir::Dirs);
        path = variants.size() == 1 ? JoinPath(path, variants.first()) : exact;
    }
    return path;
}

bool MakeSubFolder(const QString& folder, const QString& name) {
    const QString exact = JoinPath(folder, name);
    if (QFileInfo(exact).isDir())
        return true;
    if (QFileInfo(exact).exists() || QFileInfo(exact).isSymLink())
        return false;
    const QStringList variants = CaseVariants(folder, name, QDir::AllEntries);
    if (!variants.isEmpty()) {
        for (const QString& variant : variants)
            if (QFileInfo(JoinPath(folder, variant)).isDir())
                return true;
        return false;
    }
    return QDir(folder).mkdir(name);
}

QString MakeFolderPath(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isDir())
        return path;
    const QString parent = QFileInfo(path).path();
    const QString name = QFileInfo(path).fileName();
    if (parent == path || name.isEmpty())
        return path;
    const QString made = MakeFolderPath(NativeFolder(parent));
    if (!QFileInfo(made).isDir() || !MakeSubFolder(made, name))
        return path;
    return FindFolder(made, name);
}

bool ResolvesInside(const QString& path, const QString& folder) {
    const QString inner = QFileInfo(path).canonicalFilePath();
    const QString outer = QFileInfo(folder).canonicalFilePath();
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    if (inner == outer)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

bool SameFile(const QString& a, const QString& b) {
    const TFileId first = FileStatus(a).Id;
    if (first.Known)
        return first == FileStatus(b).Id;
    const QString resolvedA = QFileInfo(a).canonicalFilePath();
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return !resolvedA.isEmpty() &&
           QString::compare(resolvedA, QFileInfo(b).canonicalFilePath(), cs) == 0;
}

#ifndef Q_OS_WIN

namespace {

// A plain file opened for reading, or none: opened without waiting, so a pipe or a device put
// where a picture was cannot hold the run up; it is refused once open.
class PlainFileReader {
public:
    explicit PlainFileReader(const QString& path)
        : FFd(::open(NativeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat info;
        if (FFd >= 0 && (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(FFd);
            FFd = -1;
        }
        if (FFd >= 0)
            FSize = qint64(info.st_size);
    }
    ~PlainFileReader() {
        if (FFd >= 0)
            ::close(FFd);
    }
    PlainFileReader(const PlainFileReader&) = delete;
    PlainFileReader& operator=(const PlainFileReader&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    qint64 Size() const { return FSize; }
    // Fills the buffer as far as the file goes; -1 on an error.
    qint64 Read(char* buffer, qint64 size) {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::read(FFd, buffer + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int FFd;
    qint64 FSize = 0;
};

} // namespace

bool SameContents(const QString& a, const QString& b) {
    PlainFileReader first(a), second(b);
    if (!first.IsOpen() || !second.IsOpen() || first.Size() != second.Size())
        return false;
    constexpr qint64 chunk = 1 << 16;
    QByteArray x(chunk, Qt::Uninitialized), y(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = first.Read(x.data(), chunk);
        const qint64 m = second.Read(y.data(), chunk);
        if (n < 0 || n != m || std::memcmp(x.constData(), y.constData(), size_t(n)) != 0)
            return false;
        if (n < chunk)
            return true;
    }
}

#else

bool SameContents(const QString& a, const QString& b) {
    QFile first(a), second(b);
    if (!FileStatus(a).Regular || !FileStatus(b).Regular || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 1 << 16;
    for (;;) {
        const QByteArray x = first.read(chunk);
        const QByteArray y = second.read(chunk);
        if (x != y)
            return false;
        if (x.isEmpty())
            return !first.error() && !second.error() && first.atEnd() && second.atEnd();
    }
}

#endif

QString FileNamePart(const QString& path) {
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
    return path.mid(cut + 1);
}
