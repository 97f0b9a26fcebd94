#pragma once
// Reading a Paradox table file, whole or record by record, and writing one alpha field of one
// record in place.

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

// A data block of the chain, as far as its records go.
struct Block {
    qint64 position = 0; // file offset of the block's first record
    int records = 0;
    qint64 firstRow = 0; // the table's row number of that record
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
    // The chain of data blocks in the table's order; rowOffset finds a record through it when
    // the rows were handed to a RecordSink instead of being kept.
    std::vector<Block> blocks;
    qint64 rowCount = 0;
    // What the header says the table holds. A header whose count alone disagrees with a chain
    // of sound blocks is read (the blocks are the table), but the reader says so here, so that
    // nothing irreversible is done on the strength of a table that may not be what it was.
    qint64 headerRecordCount = 0;
    bool headerCountStale() const { return headerRecordCount != rowCount; }
    // "Table "X.db": the header counts 400 records, its data blocks hold 398."; empty when the
    // header agrees.
    QString staleCountMessage() const;

    int fieldIndex(const QString& name) const; // without regard to case; -1 when absent
    // File offset of the record of row (0-based, in the table's order); -1 when out of range.
    qint64 rowOffset(qint64 row) const;
};

// One record of a table as it is read; valid only during RecordSink::record.
class Record {
public:
    // The field's value as Table::rows holds it.
    QVariant value(int field) const;
    // A text field whose bytes are all ASCII (the same in every code page and in UTF-8): its
    // bytes without a conversion; size 0 when blank. False for any other field or text.
    bool asciiText(int field, const char** text, int* size) const;
    qint64 offset() const { return m_offset; } // the record's place in the file
    // recordDigest of the record's bytes as read.
    quint64 digest() const;

private:
    friend std::shared_ptr<const Table> readTable(FILE*, qint64, const QString&, class RecordSink&);
    Record(const Table& table, const char* data, qint64 offset, void* decoder)
        : m_table(table), m_data(data), m_offset(offset), m_decoder(decoder) {}
    const Table& m_table;
    const char* m_data;
    qint64 m_offset;
    void* m_decoder;
};

// Receives a table's records in the table's own order as they are read, so that a caller that
// keeps them elsewhere (the query engine) never holds the table twice.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called once the header has passed its checks, before the first record: the table's layout
    // (fields, code page), without blocks or rows yet.
    virtual void begin(const Table& layout) { (void)layout; }
    virtual void record(const Record& record) = 0;
};

// Reads the table file at path (read-only). Raises kv::Error naming the table when the file is
// missing, unreadable, encrypted, or not a sound Paradox table: a header whose first or last
// block or count of blocks in use disagrees with the chain of data blocks, or a block whose
// size is out of range, is refused as damaged rather than read as a shorter table.
std::shared_ptr<const Table> readTable(const QString& path);

// The same, handing each record to sink instead of keeping it: the table returned has no rows
// nor recordOffsets. sink may have received records before an error is raised; it must then
// drop them.
std::shared_ptr<const Table> readTable(const QString& path, RecordSink& sink);
std::shared_ptr<const Table> readTable(FILE* fp, qint64 length, const QString& name,
                                       RecordSink& sink);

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

// A digest of a record's bytes, all of them: two records that differ in any byte have
// different digests but for a chance of one in 2^64. Kept for each row a table is read with, it
// tells whether a record still holds what was read without keeping every record twice.
quint64 recordDigest(const char* data, int size);

// Raises kv::Error when the field is not a text field whose bytes the reader reads (an alpha
// field): a memo or a number where a text belongs reads blank, or as something else, whatever
// it holds. The message reads like the reader's for a damaged table.
void requireAlphaField(const Table& table, int fieldIndex);

// The bytes text takes in one alpha field of the table, unpadded; raises kv::Error as
// writeAlphaField does when the field is not a text field or the text cannot be stored in it.
QByteArray alphaFieldBytes(const Table& table, int fieldIndex, const QString& text);

// One record of a table file held under the system's byte-range lock, which the product's other
// users take around their own writes of a record: while it is held, none of them changes the
// record. The lock is released and the file closed when the object goes; table must outlive it.
class RecordLock {
public:
    // Opens the table file for writing and locks the record at recordOffset, without waiting.
    // Raises kv::Error when the file no longer exists, is read-only or cannot be opened for
    // writing, another program holds a lock on the record, or the table is no longer laid out as
    // when it was read (restructured, or the record's slot no longer in use).
    RecordLock(const Table& table, qint64 recordOffset);
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // The record's bytes as the file holds them now.
    QByteArray bytes() const;
    // Writes text into one alpha field of the record, padded with NULs, and hands the write to
    // the system; only that field's bytes change. Raises kv::Error when the text cannot be
    // stored in the field or the write fails.
    void writeAlphaField(int fieldIndex, const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Writes text into one alpha field of the record at recordOffset under the record's lock, after
// checking that the record's key field still holds expectedKey. Only that field's bytes change.
// Raises kv::Error as RecordLock does, when the text does not fit, or when the record no longer
// holds the key.
void writeAlphaField(const Table& table, qint64 recordOffset, int fieldIndex, const QString& text,
                     int keyFieldIndex, const QVariant& expectedKey);

} // namespace kv::paradox
