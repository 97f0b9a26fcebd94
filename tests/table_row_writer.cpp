// Another user of the estimating product, as a program of its own: writes text into one field
// of the row whose key field holds a key, in place and under the record's lock (the system's
// byte-range lock on the record's bytes, waited for as the product waits), and ends.
//
//   table_row_writer TABLE KEY_FIELD KEY FIELD TEXT
//
// Exit status 0 when the row was written; 1 with the reason on stderr otherwise.
#include "KvError.h"
#include "ParadoxFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

int Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return Fail("usage: table_row_writer TABLE KEY_FIELD KEY FIELD TEXT");
    try {
        const auto table = kv::paradox::readTable(args[1]);
        const int keyField = table->fieldIndex(args[2]);
        const int field = table->fieldIndex(args[4]);
        if (keyField < 0 || field < 0)
            return Fail("no such field");
        const auto& layout = table->fields[size_t(field)];
        QByteArray bytes = kv::paradox::encodeText(args[5], table->codePage);
        if (bytes.size() > layout.size)
            return Fail("the text does not fit the field");
        bytes.append(QByteArray(layout.size - bytes.size(), '\0'));
        for (size_t row = 0; row < table->rows.size(); ++row) {
            if (table->rows[row][size_t(keyField)].toLongLong() != args[3].toLongLong())
                continue;
            const qint64 record = table->recordOffsets[row];
            const int fd = ::open(QFile::encodeName(args[1]).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                return Fail(std::strerror(errno));
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = off_t(record);
            lock.l_len = off_t(table->recordSize);
            const bool written = ::fcntl(fd, F_SETLKW, &lock) == 0 &&
                                 ::pwrite(fd, bytes.constData(), size_t(bytes.size()),
                                          off_t(record + layout.offset)) == bytes.size();
            const int code = errno;
            lock.l_type = F_UNLCK;
            ::fcntl(fd, F_SETLK, &lock);
            ::close(fd);
            return written ? 0 : Fail(std::strerror(code));
        }
        return Fail("no row with that key");
    } catch (const kv::Error& e) {
        return Fail(qPrintable(e.message()));
    }
}
