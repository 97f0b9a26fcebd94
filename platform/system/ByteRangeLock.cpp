#include "ByteRangeLock.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

#ifdef _WIN32
HANDLE HandleOf(FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

QString SystemText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return message;
}
#else
// Open-file-description locks where the system has them: a classic POSIX lock belongs to the
// process and goes as soon as the process closes any descriptor of the file, which reading the
// same table again would do.
int SetLock(int fd, struct flock& lock) {
#ifdef F_OFD_SETLK
    lock.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
#endif
    return fcntl(fd, F_SETLK, &lock);
}
#endif

} // namespace

ByteRangeLock::Result ByteRangeLock::Lock(FILE* file, qint64 start, qint64 length) {
    Unlock();
    m_error.clear();
#ifdef _WIN32
    OVERLAPPED ov{};
    ov.Offset = DWORD(quint64(start) & 0xffffffffu);
    ov.OffsetHigh = DWORD(quint64(start) >> 32);
    if (!LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    DWORD(quint64(length) & 0xffffffffu), DWORD(quint64(length) >> 32), &ov)) {
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return Result::Busy;
        m_error = SystemText(code);
        return Result::Failed;
    }
#else
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(start);
    lock.l_len = off_t(length);
    if (SetLock(fileno(file), lock) != 0) {
        if (errno == EACCES || errno == EAGAIN)
            return Result::Busy;
        m_error = QString::fromLocal8Bit(strerror(errno));
        return Result::Failed;
    }
#endif
    m_file = file;
    m_start = start;
    m_length = length;
    return Result::Locked;
}

void ByteRangeLock::Unlock() {
    if (!m_file)
        return;
#ifdef _WIN32
    OVERLAPPED ov{};
    ov.Offset = DWORD(quint64(m_start) & 0xffffffffu);
    ov.OffsetHigh = DWORD(quint64(m_start) >> 32);
    UnlockFileEx(HandleOf(m_file), 0, DWORD(quint64(m_length) & 0xffffffffu),
                 DWORD(quint64(m_length) >> 32), &ov);
#else
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(m_start);
    lock.l_len = off_t(m_length);
    SetLock(fileno(m_file), lock);
#endif
    m_file = nullptr;
}

} // namespace kv
