#pragma once
// An exclusive lock on a range of bytes of an open file, as the system's own file locking gives
// it: other programs that lock the same bytes, on this machine or on another through a network
// share, are refused while it is held, and the system releases it when its holder ends, however
// it ends.

#include <QString>

#include <cstdio>

namespace kv {

class ByteRangeLock {
public:
    enum class Result { Locked, Busy, Failed };

    ByteRangeLock() = default;
    ~ByteRangeLock() { Unlock(); }
    ByteRangeLock(const ByteRangeLock&) = delete;
    ByteRangeLock& operator=(const ByteRangeLock&) = delete;

    // Locks length bytes of file from start, without waiting. Busy: another holder has some of
    // them; Failed: the system refuses the lock (ErrorText says why). The lock belongs to this
    // open file, not to the process where the system allows it (Linux, Windows): closing
    // another handle of the same file leaves it in place, and a second handle opened by the same
    // program is refused like another program. The file must stay open while the lock is held.
    Result Lock(FILE* file, qint64 start, qint64 length);
    void Unlock();
    bool Held() const { return m_file != nullptr; }
    QString ErrorText() const { return m_error; }

private:
    FILE* m_file = nullptr;
    qint64 m_start = 0;
    qint64 m_length = 0;
    QString m_error;
};

} // namespace kv
