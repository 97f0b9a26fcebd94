#pragma once
// Reading a Paradox table file whole, and writing one alpha field of one record in place.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <memory>
#include <vector>

namespace kv::paradox {

enum class FieldKind { Text, Integer, Real, Blob, Other };

struct Field {
    QString name;
    int type = 0;     // pxlib's field type code (pxfAlpha, pxfLong, ...)
    int size = 0;     // bytes in the record
    int offset = 0;   // bytes from the record's start
    int decimals = 0; // BCD fields: digits after the point
    FieldKind kind = FieldKind::Other;
};

struct Table {
    QString path; // file the table was read from (display name for memory input)
    QString name; // base file name without extension
    int codePage = 1252;
    int recordSize = 0;
    int headerSize = 0; // bytes before the first data block
    int blockSize = 0;
    std::vector<Field> fields;
    // Values by row then field: QString, qlonglong, double, QByteArray, or invalid when blank.
    std::vector<std::vector<QVariant>> rows;
    // File offset of each row's record, for writing a field in place.
    std::vector<qint64> recordOffsets;

    int fieldIndex(const QString& name) const; // without regard to case; -1 when absent
};

// Reads the table file at path (read-only). Raises kv::Error naming the table when the file is
// missing, unreadable, encrypted, or not a sound Paradox table.
std::shared_ptr<const Table> readTable(const QString& path);

// The same from an open stream of the given length; name is used in messages.
std::shared_ptr<const Table> readTable(FILE* fp, qint64 length, const QString& name);

// readTable, but a file read before and unchanged since (same size and modification time) is
// not read again.
std::shared_ptr<const Table> readTableCached(const QString& path);
// Drops the cached copy of the file, after a write.
void forgetCached(const QString& path);

// fopen for a path in any script (wide-character API on Windows).
FILE* openFile(const QString& path, const char* mode);

// Decoding and encoding between the table's code page and Unicode.
QString decodeText(const QByteArray& bytes, int codePage);
// Raises kv::Error when a character has no place in the code page.
QByteArray encodeText(const QString& text, int codePage);

// The bytes text takes in one alpha field of the table, unpadded; raises kv::Error as
// writeAlphaField does when the field is not a text field or the text cannot be stored in it.
QByteArray alphaFieldBytes(const Table& table, int fieldIndex, const QString& text);

// Writes text into one alpha field of the record at recordOffset, padded with NULs, after
// checking that the record's key field still holds expectedKey. Only that field's bytes change.
// Raises kv::Error when the file is read-only or locked, the text does not fit, or the record
// no longer holds the key.
void writeAlphaField(const Table& table, qint64 recordOffset, int fieldIndex, const QString& text,
                     int keyFieldIndex, const QVariant& expectedKey);

} // namespace kv::paradox
