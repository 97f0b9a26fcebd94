#pragma once
// Another user of the estimating product, as a second process: it locks a table record the way
// the product does (the system's byte-range lock on the record's bytes, waiting for it), writes
// in place, and lets go. POSIX only: the process is forked and makes system calls alone.

#ifndef _WIN32

#include "ParadoxFile.h"

#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Where a record lies in its table file, and its size.
struct RecordRange {
    qint64 start = -1;
    int size = 0;
};

// The record of the row whose field holds key (read as an integer).
inline RecordRange RecordOfKey(const QString& table, const QString& keyField, int key) {
    auto t = kv::paradox::readTable(table);
    const int k = t->fieldIndex(keyField);
    for (size_t r = 0; r < t->rows.size(); ++r)
        if (t->rows[r][size_t(k)].toInt() == key)
            return {t->recordOffsets[r], t->recordSize};
    return {};
}

// Where a field of that record lies.
inline qint64 FieldOffset(const QString& table, const QString& field, RecordRange record) {
    auto t = kv::paradox::readTable(table);
    const int f = t->fieldIndex(field);
    return f < 0 ? -1 : record.start + t->fields[size_t(f)].offset;
}

// Runs f in a second process and tells whether it returned true there.
inline bool InAnotherProcess(const std::function<bool()>& f) {
    const pid_t child = fork();
    if (child == 0)
        _exit(f() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

inline bool LockRange(int fd, RecordRange range, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(range.start);
    lock.l_len = off_t(range.size);
    return fcntl(fd, command, &lock) == 0;
}

// Whether another user could lock the record now, without waiting.
inline bool AnotherUserCanLock(const QString& table, RecordRange record) {
    const QByteArray path = QFile::encodeName(table);
    return InAnotherProcess([&] {
        const int fd = open(path.constData(), O_RDWR);
        return fd >= 0 && LockRange(fd, record, F_WRLCK, F_SETLK);
    });
}

// Another user writes bytes at a place in the record, in place, under the record's lock.
inline bool AnotherUserWrites(const QString& table, RecordRange record, qint64 at,
                              const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(table);
    return InAnotherProcess([&] {
        const int fd = open(path.constData(), O_RDWR);
        if (fd < 0 || !LockRange(fd, record, F_WRLCK, F_SETLKW))
            return false;
        const bool written =
            pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(at)) == ssize_t(bytes.size());
        LockRange(fd, record, F_UNLCK, F_SETLK);
        close(fd);
        return written;
    });
}

// Another user holding the record's lock while the object lives (from the moment Hold returns
// true).
class AnotherUserHoldsLock {
public:
    ~AnotherUserHoldsLock() { Release(); }
    bool Hold(const QString& table, RecordRange record) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(FDone) != 0)
            return false;
        const QByteArray path = QFile::encodeName(table);
        FChild = fork();
        if (FChild == 0) {
            const int fd = open(path.constData(), O_RDWR);
            char c = fd >= 0 && LockRange(fd, record, F_WRLCK, F_SETLKW) ? 1 : 0;
            (void)!write(ready[1], &c, 1);
            (void)!read(FDone[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        const bool locked = FChild > 0 && read(ready[0], &c, 1) == 1 && c == 1;
        close(ready[0]);
        close(ready[1]);
        return locked;
    }
    void Release() {
        if (FChild <= 0)
            return;
        char c = 1;
        (void)!write(FDone[1], &c, 1);
        waitpid(FChild, nullptr, 0);
        close(FDone[0]);
        close(FDone[1]);
        FChild = -1;
    }

private:
    pid_t FChild = -1;
    int FDone[2] = {-1, -1};
};

} // namespace kvtest

#endif
