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

DWORD Low(qint64 value) {
    return DWORD(quint64(value) & 0xffffffffu);
}

DWORD High(qint64 value) {
    return DWORD(quint64(value) >> 32);
}

// Where a range begins, as the lock calls take it.
OVERLAPPED At(qint64 start) {
    OVERLAPPED ov{};
    ov.Offset = Low(start);
    ov.OffsetHigh = High(start);
    return ov;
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
// Sets (F_WRLCK) or clears (F_UNLCK) the lock on a range, without waiting. Open-file-description
// locks where the system has them: a classic POSIX lock belongs to the process and goes as soon
// as the process closes any descriptor of the file, which reading the same table again would do.
int SetLock(FILE* file, short type, qint64 start, qint64 length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(start);
    lock.l_len = off_t(length);
#ifdef F_OFD_SETLK
    if (fcntl(fileno(file), F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
#endif
    return fcntl(fileno(file), F_SETLK, &lock);
}
#endif

} // namespace

ByteRangeLock::Result ByteRangeLock::Lock(FILE* file, qint64 start, qint64 length) {
    Unlock();
    m_error.clear();
#ifdef _WIN32
    OVERLAPPED ov = At(start);
    if (!LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    Low(length), High(length), &ov)) {
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return Result::Busy;
        m_error = SystemText(code);
        return Result::Failed;
    }
#else
    if (SetLock(file, F_WRLCK, start, length) != 0) {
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
    OVERLAPPED ov = At(m_start);
    UnlockFileEx(HandleOf(m_file), 0, Low(m_length), High(m_length), &ov);
#else
    SetLock(m_file, F_UNLCK, m_start, m_length);
#endif
    m_file = nullptr;
}

} // namespace kv
