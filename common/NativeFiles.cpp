#include "NativeFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char16_t FirstKeptByte = 0xDC80; // the lone surrogate of byte 0x80
constexpr char16_t LastKeptByte = 0xDCFF;  // ... of byte 0xFF

bool IsKeptByte(char16_t unit) {
    return unit >= FirstKeptByte && unit <= LastKeptByte;
}

void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence that starts at p (at most n bytes there), with its
// character; 0 when the bytes there are no valid sequence (overlong forms and encoded
// surrogates are none, so a name never decodes to a character that would encode otherwise).
int Utf8Sequence(const unsigned char* p, qsizetype n, char32_t& c) {
    const unsigned char b = p[0];
    int length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    c = (c << 6) | (p[1] & 0x3F);
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    return length;
}

#ifndef Q_OS_WIN
QString ErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}
#endif

} // namespace

QByteArray NativeFileName(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path[i].unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && path[i + 1].isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, path[i + 1].unicode()));
            ++i;
        } else if (IsKeptByte(u)) {
            out += char(u - 0xDC00);
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate no listing made has no bytes of its own.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

QString FileNameFromNative(const char* bytes, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype ascii = 0;
    while (ascii < size && p[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(bytes, size);
    QString name;
    name.reserve(size);
    name += QLatin1String(bytes, ascii);
    for (qsizetype i = ascii; i < size;) {
        if (p[i] < 0x80) {
            name += QChar(char16_t(p[i]));
            ++i;
            continue;
        }
        char32_t c = 0;
        const int length = Utf8Sequence(p + i, size - i, c);
        if (length == 0) {
            name += QChar(char16_t(0xDC00 + p[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            name += QChar(QChar::highSurrogate(c));
            name += QChar(QChar::lowSurrogate(c));
        } else {
            name += QChar(char16_t(c));
        }
        i += length;
    }
    return name;
}

QString ShownFileName(const QString& text) {
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t u = shown[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
            ++i;
        else if (IsKeptByte(u))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

#ifndef Q_OS_WIN

int FileNameLimit(const QString& folder) {
    const long limit = ::pathconf(NativeFileName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 65536 ? int(limit) : 255;
}

qsizetype StoredNameLength(const QString& name) {
    return NativeFileName(name).size();
}

namespace {

TFileStatus StatusOf(const QString& path, bool followLinks) {
    TFileStatus status;
    struct stat info;
    const QByteArray native = NativeFileName(path);
    if (path.isEmpty() ||
        (followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0)
        return status;
    status.Exists = true;
    status.Regular = S_ISREG(info.st_mode);
    status.Folder = S_ISDIR(info.st_mode);
    status.Link = S_ISLNK(info.st_mode);
    status.Names = quint64(info.st_nlink);
    status.Size = qint64(info.st_size);
    status.Id = {quint64(info.st_dev), quint64(info.st_ino), true};
    return status;
}

} // namespace

TFileStatus FileStatus(const QString& path) {
    return StatusOf(path, true);
}

TFileStatus NameStatus(const QString& path) {
    return StatusOf(path, false);
}

TFolderRead ListFolderFiles(const QString& folder,
                            const std::function<void(const QString&)>& File) {
    DIR* dir = ::opendir(NativeFileName(folder).constData());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? TFolderRead::Missing : TFolderRead::Unreadable;
    const int fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // The listing knows the kind of most entries; only links and entries of an unknown kind
        // are looked through.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::fstatat(fd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            File(FileNameFromNative(name, qsizetype(std::strlen(name))));
    }
    // A listing broken off part way is no listing of the folder.
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole ? TFolderRead::Listed : TFolderRead::Unreadable;
}

#else

int FileNameLimit(const QString&) {
    return 255;
}

qsizetype StoredNameLength(const QString& name) {
    return name.size();
}

TFileStatus FileStatus(const QString& path) {
    TFileStatus status;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return status;
    status.Exists = true;
    status.Regular = info.isFile();
    status.Folder = info.isDir();
    status.Size = info.size();
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // A folder is opened only with this flag; no access is asked, so no one is kept out.
    const HANDLE handle =
        ::CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION file;
        if (::GetFileInformationByHandle(handle, &file)) {
            status.Id = {quint64(file.dwVolumeSerialNumber),
                         (quint64(file.nFileIndexHigh) << 32) | file.nFileIndexLow, true};
            status.Names = quint64(file.nNumberOfLinks);
        }
        ::CloseHandle(handle);
    }
    return status;
}

TFileStatus NameStatus(const QString& path) {
    if (!QFileInfo(path).isSymLink())
        return FileStatus(path);
    TFileStatus status;
    status.Exists = true;
    status.Link = true;
    return status;
}

TFolderRead ListFolderFiles(const QString& folder,
                            const std::function<void(const QString&)>& File) {
    const QFileInfo info(folder);
    if (!info.isDir())
        return TFolderRead::Missing;
    if (!QDir(folder).isReadable())
        return TFolderRead::Unreadable;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile())
            File(it.fileName());
    }
    return TFolderRead::Listed;
}

#endif
