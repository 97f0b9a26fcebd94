#include "kvUtils.h"

#include "NativeFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
QChar asciiUpper(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 'a' + 'A')) : c;
}

int lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// Rounds Size / Unit half up to hundredths, then writes it as "#.##".
QString formatHundredths(qint64 size, qint64 unit) {
    qint64 hundredths;
    if (size < Q_INT64_C(40000000000000000)) {
        hundredths = (size * 200 + unit) / (2 * unit);
    } else {
        hundredths = qint64(double(size) * 100.0 / double(unit) + 0.5);
    }
    const qint64 whole = hundredths / 100;
    const int frac = int(hundredths % 100);
    QString text = QString::number(whole);
    if (frac != 0) {
        text += QLocale::system().decimalPoint();
        if (frac % 10 == 0)
            text += QString::number(frac / 10);
        else
            text += QString::number(frac).rightJustified(2, QLatin1Char('0'));
    }
    return text;
}

} // namespace

int FileCount(const QString& Mask) {
    const int sep = lastSeparator(Mask);
    const QString folder = sep >= 0 ? Mask.left(sep) : QStringLiteral(".");
    const QString pattern = sep >= 0 ? Mask.mid(sep + 1) : Mask;

    // "*.*" means every file on the platform the data comes from, names without a dot included.
    const bool everything = pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    QRegularExpression re;
    if (!everything) {
        re = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    }
    int count = 0;
    // Listed by their own bytes, so a name in no valid encoding counts as any other.
    ListFolderFiles(folder.isEmpty() ? QStringLiteral("/") : folder, [&](const QString& name) {
        // The pattern is matched against the name as shown: a kept byte is no valid text.
        if (!name.startsWith(QLatin1Char('.')) &&
            (everything || re.match(ShownFileName(name)).hasMatch()))
            ++count;
    });
    return count;
}

QString SizeText(qint64 Size) {
    if (Size > Q_INT64_C(1073741824))
        return formatHundredths(Size, Q_INT64_C(1073741824)) + QStringLiteral(" GB");
    if (Size > Q_INT64_C(1048576))
        return formatHundredths(Size, Q_INT64_C(1048576)) + QStringLiteral(" MB");
    if (Size > Q_INT64_C(1024))
        return formatHundredths(Size, Q_INT64_C(1024)) + QStringLiteral(" KB");
    // "####": a zero shows no digit at all.
    return (Size == 0 ? QString() : QString::number(Size)) + QStringLiteral(" bytes");
}

namespace {

enum class PlaceMode { Replace, NoReplace };

// The temporary file of a copy: this prefix and six letters or digits.
constexpr char CopyTemporaryPrefix[] = ".kvcopy-";

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

#ifndef Q_OS_WIN

// Writes all of the data, across short writes and interrupted calls.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Puts the finished temporary file in place under the target's name. Without replacing, a hard
// link refuses an existing name; where the file system has no hard links, a rename that refuses
// one does. A file system that offers neither gets no copy rather than a checked-then-replaced
// one, which would overwrite a file that came in between.
TCopyResult PlaceTemporary(const QByteArray& temp, const QByteArray& target, PlaceMode mode,
                           QString* error) {
    if (mode == PlaceMode::Replace) {
        if (::rename(temp.constData(), target.constData()) == 0)
            return TCopyResult::Copied;
        const int code = errno;
        ::unlink(temp.constData());
        if (error)
            *error = SystemError(code);
        return TCopyResult::Failed;
    }
    int code = 0;
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return TCopyResult::Copied;
    }
    code = errno;
#ifdef SYS_renameat2
    if (code != EEXIST) {
        constexpr unsigned NoReplace = 1; // RENAME_NOREPLACE
        if (::syscall(SYS_renameat2, AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(),
                      NoReplace) == 0)
            return TCopyResult::Copied;
        code = errno;
    }
#endif
    ::unlink(temp.constData());
    if (code == EEXIST)
        return TCopyResult::TargetExists;
    if (error)
        *error = SystemError(code);
    return TCopyResult::Failed;
}

#ifdef F_OFD_SETLK
// Held by the open file, not the process: it lasts while any handle to the file is open, and
// tells apart two sweeps of one process too.
constexpr int SetLock = F_OFD_SETLK;
#else
constexpr int SetLock = F_SETLK;
#endif

// Locks the whole file without waiting; false when another holds a lock in the way (errno
// EAGAIN or EACCES) or when the file system keeps no locks.
bool LockWhole(int fd, short kind) {
    struct flock lock {};
    lock.l_type = kind;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, SetLock, &lock) == 0;
}

// Makes the temporary file of a copy in the target's folder and locks it for as long as it is
// open, so that a later sweep can tell a copy still being made from one that a kill or a crash
// cut off: only the second kind is left unlocked.
int OpenCopyTemporary(const QByteArray& folder, QByteArray& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/" + CopyTemporaryPrefix + "XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (!LockWhole(fd, F_WRLCK)) {
            // On a file system that keeps no locks no sweep can tell, and none removes it.
            if (errno != EAGAIN && errno != EACCES)
                return fd;
            // A sweep clearing leftovers holds the file and is removing it.
            ::close(fd);
            continue;
        }
        // That sweep may also have removed it before the lock was on.
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && ::lstat(temp.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

TCopyResult CopyBytes(const QString& src, const QString& dst, PlaceMode mode, QString* error) {
    const auto fail = [error](int code) {
        if (error)
            *error = SystemError(code);
        return TCopyResult::Failed;
    };
    const QByteArray source = NativeFileName(src);
    const QByteArray target = NativeFileName(dst);
    struct stat targetInfo;
    if (mode == PlaceMode::NoReplace && ::lstat(target.constData(), &targetInfo) == 0)
        return TCopyResult::TargetExists;

    // Non-blocking, so a pipe that bears the name cannot hold the copy up; it is refused below.
    const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat info;
    if (::fstat(in, &info) != 0) {
        const int code = errno;
        ::close(in);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }

    const int slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : target.left(slash);
    QByteArray temp;
    const int out = OpenCopyTemporary(folder, temp);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(code);
    }
    // A second handle keeps the lock on until the temporary file no longer bears its name, while
    // the first one is closed to learn whether the data was written.
    const int held = ::dup(out);
    const auto release = [held] {
        if (held >= 0)
            ::close(held);
    };
    const auto abandon = [&](int code) {
        ::unlink(temp.constData());
        ::close(in);
        ::close(out);
        release();
        return fail(code);
    };
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer.data(), size_t(n)))
            return abandon(errno);
    }
    // The time stamp and the permissions are set on the open copy, so a read-only source
    // gives a read-only copy that still bears the source's time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(out, times) != 0 || ::fchmod(out, info.st_mode & 07777) != 0)
        return abandon(errno);
    ::close(in);
    if (::close(out) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        release();
        return fail(code);
    }
    const TCopyResult placed = PlaceTemporary(temp, target, mode, error);
    release();
    return placed;
}

#else

TCopyResult CopyBytes(const QString& src, const QString& dst, PlaceMode mode, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return TCopyResult::Failed;
    };
    if (mode == PlaceMode::NoReplace && (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink()))
        return TCopyResult::TargetExists;
    QFile in(src);
    if (!QFileInfo(src).isFile() || !in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    const QDateTime modified = QFileInfo(in).lastModified();
    const QFileDevice::Permissions perms = in.permissions();
    QTemporaryFile out(QFileInfo(dst).absolutePath() + QLatin1Char('/') +
                       QLatin1String(CopyTemporaryPrefix) + QStringLiteral("XXXXXX"));
    if (!out.open())
        return fail(out.errorString());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return fail(out.errorString());
    }
    if (!out.flush() || !out.setFileTime(modified, QFileDevice::FileModificationTime))
        return fail(out.errorString());
    out.close();
    const std::wstring from = QDir::toNativeSeparators(out.fileName()).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(dst).toStdWString();
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (mode == PlaceMode::Replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return TCopyResult::TargetExists;
        return fail(QStringLiteral("error %1").arg(code));
    }
    out.setAutoRemove(false);
    QFile::setPermissions(dst, perms);
    return TCopyResult::Copied;
}

#endif

} // namespace

namespace {

std::function<void(TDiskStep, const QString&)>& DiskStepHook() {
    static std::function<void(TDiskStep, const QString&)> hook;
    return hook;
}

std::atomic<bool> DiskFlushes{true};

void ReportStep(TDiskStep step, const QString& path) {
    if (const auto& hook = DiskStepHook())
        hook(step, path);
}

QString FileInFolder(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

} // namespace

void SetDiskStepHook(std::function<void(TDiskStep, const QString&)> Hook) {
    DiskStepHook() = std::move(Hook);
}

void SetDiskFlushes(bool On) {
    DiskFlushes = On;
}

bool CopyFileTo(const QString& Src, const QString& Dst) {
    const bool copied = CopyBytes(Src, Dst, PlaceMode::Replace, nullptr) == TCopyResult::Copied;
    if (copied)
        ReportStep(TDiskStep::Copied, Dst);
    return copied;
}

TCopyResult CopyNewFileTo(const QString& Src, const QString& Dst, QString* Error) {
    const TCopyResult result = CopyBytes(Src, Dst, PlaceMode::NoReplace, Error);
    if (result == TCopyResult::Copied)
        ReportStep(TDiskStep::Copied, Dst);
    return result;
}

bool IsCopyTemporaryName(const QString& Name) {
    const QLatin1String prefix(CopyTemporaryPrefix);
    if (Name.size() != prefix.size() + 6 || !Name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < Name.size(); ++i)
        if (!isAsciiDigit(Name[i]) && !isAsciiLetter(Name[i]))
            return false;
    return true;
}

#ifndef Q_OS_WIN

int RemoveAbandonedCopies(const QString& Folder) {
    DIR* dir = ::opendir(NativeFileName(Folder).constData());
    if (!dir)
        return 0;
    const int fd = ::dirfd(dir);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!IsCopyTemporaryName(QString::fromLatin1(name)))
            continue;
        const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        // Removed only while this sweep holds it, and only when the name still leads to the file
        // it holds: a copy going on holds its own lock, and one that starts now finds this lock
        // in its way and takes another name.
        struct stat opened, named;
        if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && LockWhole(file, F_RDLCK) &&
            ::fstatat(fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
            ::unlinkat(fd, name, 0) == 0)
            ++removed;
        ::close(file);
    }
    ::closedir(dir);
    return removed;
}

TFileVersion FileVersion(const QString& Path) {
    TFileVersion version;
    struct stat info;
    if (::stat(NativeFileName(Path).constData(), &info) != 0)
        return version;
    const auto nanoseconds = [](const struct timespec& t) {
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    version.Exists = true;
    version.Device = quint64(info.st_dev);
    version.Inode = quint64(info.st_ino);
    version.Size = qint64(info.st_size);
    version.Modified = nanoseconds(info.st_mtim);
    version.Changed = nanoseconds(info.st_ctim);
    return version;
}

bool FlushFolder(const QString& Folder, const QStringList& Names, QString* Error) {
    const auto fail = [Error](int code) {
        if (Error)
            *Error = SystemError(code);
        return false;
    };
    if (!DiskFlushes)
        return true;
    const int folder =
        ::open(NativeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeFolder{folder};
#ifdef __linux__
    // Beyond a few files one flush of the whole file system writes all their data with one
    // journal commit and one flush of the disk's cache, where a flush per file costs a commit
    // or a cache flush each and multiplies the time of a large purge.
    constexpr int OneByOne = 4;
    const bool wholeFileSystem = Names.size() > OneByOne;
#else
    const bool wholeFileSystem = false;
#endif
    if (wholeFileSystem) {
#ifdef __linux__
        if (::syncfs(folder) != 0)
            return fail(errno);
#endif
        // A name that is not there was flushed by nobody.
        for (const QString& name : Names) {
            struct stat info;
            if (::fstatat(folder, NativeFileName(name).constData(), &info, 0) != 0)
                return fail(errno);
        }
    } else {
        for (const QString& name : Names) {
            // Non-blocking, so that a pipe put under the name cannot hold the flush up.
            const int fd = ::openat(folder, NativeFileName(name).constData(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return fail(errno);
            const int flushed = ::fdatasync(fd);
            const int code = errno;
            ::close(fd);
            if (flushed != 0)
                return fail(code);
        }
    }
    for (const QString& name : Names)
        ReportStep(TDiskStep::FileFlushed, FileInFolder(Folder, name));
    // The names themselves are entries of the folder, which has data of its own.
    if (::fsync(folder) != 0)
        return fail(errno);
    ReportStep(TDiskStep::FolderFlushed, QDir::toNativeSeparators(Folder));
    return true;
}

TRemoveResult RemoveFile(const QString& Path, QString* Error) {
    if (::unlink(NativeFileName(Path).constData()) == 0) {
        ReportStep(TDiskStep::Removed, Path);
        return TRemoveResult::Removed;
    }
    const int code = errno;
    if (code == ENOENT)
        return TRemoveResult::Missing;
    if (Error)
        *Error = SystemError(code);
    return TRemoveResult::Failed;
}

#else

int RemoveAbandonedCopies(const QString& Folder) {
    int removed = 0;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsCopyTemporaryName(it.fileName()))
            continue;
        // Opened for no one else to share: refused while a copy has it open, and gone when
        // closed.
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        const HANDLE handle = ::CreateFileW(native.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            ++removed;
        }
    }
    return removed;
}

TFileVersion FileVersion(const QString& Path) {
    TFileVersion version;
    const std::wstring path = QDir::toNativeSeparators(Path).toStdWString();
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return version;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandle(h, &info) &&
        ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
        version.Exists = true;
        version.Device = info.dwVolumeSerialNumber;
        version.Inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        version.Size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // In 100-nanosecond steps; compared, never shown.
        version.Modified = basic.LastWriteTime.QuadPart;
        version.Changed = basic.ChangeTime.QuadPart;
    }
    ::CloseHandle(h);
    return version;
}

bool FlushFolder(const QString& Folder, const QStringList& Names, QString* Error) {
    const auto fail = [Error](const QString& why) {
        if (Error)
            *Error = why;
        return false;
    };
    if (!DiskFlushes)
        return true;
    for (const QString& name : Names) {
        const std::wstring path =
            QDir::toNativeSeparators(Folder + QLatin1Char('/') + name).toStdWString();
        // A read-only copy opens for writing only while its attribute is lifted.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool readOnly =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (readOnly)
            ::SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        const bool flushed = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
        const DWORD code = ::GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        if (readOnly)
            ::SetFileAttributesW(path.c_str(), attributes);
        if (!flushed)
            return fail(QStringLiteral("error %1").arg(code));
        ReportStep(TDiskStep::FileFlushed, FileInFolder(Folder, name));
    }
    // The copies were put in place with a write-through move, which returns once the folder's
    // entry is on the disk.
    ReportStep(TDiskStep::FolderFlushed, QDir::toNativeSeparators(Folder));
    return true;
}

TRemoveResult RemoveFile(const QString& Path, QString* Error) {
    const std::wstring path = QDir::toNativeSeparators(Path).toStdWString();
    if (::DeleteFileW(path.c_str())) {
        ReportStep(TDiskStep::Removed, Path);
        return TRemoveResult::Removed;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return TRemoveResult::Missing;
    if (Error)
        *Error = QStringLiteral("error %1").arg(code);
    return TRemoveResult::Failed;
}

#endif

QString BaseFileName(const QString& Path) {
    const int cut = qMax(lastSeparator(Path), Path.lastIndexOf(QLatin1Char(':')));
    const QString name = Path.mid(cut + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString AlphaNumUpper(const QString& S) {
    QString result;
    result.reserve(S.size());
    for (const QChar c : S) {
        if (isAsciiDigit(c) || isAsciiLetter(c))
            result += asciiUpper(c);
    }
    return result;
}

QString DropVowels(const QString& S) {
    if (S.isEmpty())
        return S;
    QString result(S.at(0));
    for (int i = 1; i < S.size(); ++i) {
        const QChar u = asciiUpper(S.at(i));
        if (!QStringLiteral("AEIOU").contains(u))
            result += S.at(i);
    }
    return result;
}

QString Abbreviate(const QString& S, int N) {
    if (N <= 0)
        return QString();
    QString result;
    for (const QChar c : DropVowels(AlphaNumUpper(S)).left(N))
        result += asciiUpper(c);
    while (result.size() < N)
        result += QLatin1Char('0');
    return result;
}

QString GetDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return QString();
    QString path = QDir::toNativeSeparators(QDir::cleanPath(desktop));
    while (path.size() > 1 && path.endsWith(QDir::separator()))
        path.chop(1);
    return path;
}

QByteArray AnsiBytes(const QString& S) {
    static const bool have1252 = QStringEncoder("windows-1252").isValid();
    if (have1252) {
        QStringEncoder enc("windows-1252");
        return enc(S);
    }
    return S.toLatin1();
}
