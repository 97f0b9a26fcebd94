#include "SweepLock.h"

#include "Paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The lock file opened for reading and writing (a write lock needs both), made when missing.
FILE* OpenLockFile(const QString& path, QString& error) {
#ifdef _WIN32
    FILE* file =
        _wfopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), L"a+b");
    if (!file)
        error = QString::fromLocal8Bit(strerror(errno));
    return file;
#else
    // Not through a link, nor a pipe or device named like the file: only a plain file of the
    // folder is the lock.
    const int fd = open(QFile::encodeName(path).constData(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = QStringLiteral("%1 is not a plain file").arg(QDir::toNativeSeparators(path));
        return nullptr;
    }
    // Every user of the shared folder locks the same file, so each must be able to open it for
    // writing, whoever made it.
    if (st.st_uid == geteuid() && (st.st_mode & 0666) != 0666)
        fchmod(fd, 0666);
    FILE* file = fdopen(fd, "r+");
    if (!file) {
        error = QString::fromLocal8Bit(strerror(errno));
        close(fd);
    }
    return file;
#endif
}

} // namespace

QString SweepLock::FileName() {
    return QStringLiteral("Vennick.lck");
}

bool SweepLock::IsLockFileName(const QString& name) {
    return name.compare(FileName(), Qt::CaseInsensitive) == 0;
}

SweepLock::SweepLock(const QString& projectFolder) {
    FFile = OpenLockFile(JoinPath(projectFolder, FileName()), FError);
    if (!FFile)
        return;
    switch (FLock.Lock(FFile, 0, 1)) {
    case kv::ByteRangeLock::Result::Locked:
        FState = TState::Held;
        break;
    case kv::ByteRangeLock::Result::Busy:
        FState = TState::Busy;
        break;
    case kv::ByteRangeLock::Result::Failed:
        FError = FLock.ErrorText();
        break;
    }
}

SweepLock::~SweepLock() {
    FLock.Unlock();
    if (FFile)
        fclose(FFile);
}
