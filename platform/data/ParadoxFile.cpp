#include "ParadoxFile.h"

#include "ByteRangeLock.h"
#include "KvError.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Only the format's field and file type codes (pxfAlpha, ...): the table is read here alone.
extern "C" {
#include <paradox.h>
}

namespace kv::paradox {

namespace {

constexpr int kBlockHeader = 6;
constexpr int kMaxFields = 1024;
// Tables larger than this are not what the product keeps; reading one whole would exhaust memory.
constexpr qint64 kMaxFileSize = qint64(1) << 31;

quint16 le16(const uchar* p) {
    return quint16(p[0] | (p[1] << 8));
}
qint16 les16(const uchar* p) {
    return qint16(le16(p));
}
quint32 le32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

Error tableError(const QString& name, const QString& what) {
    return Error(QStringLiteral("Table \"%1\": %2").arg(name, what));
}

FieldKind kindOf(int type) {
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfTime:
    case pxfTimestamp:
        return FieldKind::Text;
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
    case pxfLogical:
        return FieldKind::Integer;
    case pxfCurrency:
    case pxfNumber:
    case pxfBCD:
        return FieldKind::Real;
    case pxfBytes:
        return FieldKind::Blob;
    default:
        return FieldKind::Other; // memo, blob, graphic, OLE: kept in a companion file
    }
}

// The size a field of a fixed-size type must have; 0 for types whose size the header gives.
int fixedSize(int type) {
    switch (type) {
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc:
        return 4;
    case pxfShort:
        return 2;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
        return 8;
    case pxfLogical:
        return 1;
    case pxfBCD:
        return 17;
    default:
        return 0;
    }
}

bool knownType(int type) {
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfShort:
    case pxfLong:
    case pxfCurrency:
    case pxfNumber:
    case pxfLogical:
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfTime:
    case pxfTimestamp:
    case pxfAutoInc:
    case pxfBCD:
    case pxfBytes:
        return true;
    default:
        return false;
    }
}

QString codecName(int codePage) {
    if (codePage == 874 || (codePage >= 1250 && codePage <= 1258))
        return QStringLiteral("windows-%1").arg(codePage);
    return QStringLiteral("IBM%1").arg(codePage);
}

// What the header says, checked against the file's length so that nothing later trusts a
// size or a position the file cannot hold.
struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    quint32 numRecords = 0;
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int numFields = 0;
    int version = 0;
    int codePage = 0;
    std::vector<Field> fields;
};

// head holds the file's first bytes, at least as many as the header takes when the file has
// them; length is the whole file's.
Header parseHeader(const QByteArray& head, qint64 length, const QString& name) {
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const qint64 len = length;
    if (len == 0)
        throw tableError(name, QStringLiteral("the file is empty."));
    if (len < 0x58 || head.size() < 0x58)
        throw tableError(name, QStringLiteral("the file is too short for a Paradox table."));
    Header h;
    h.recordSize = le16(d + 0x00);
    h.headerSize = le16(d + 0x02);
    h.fileType = d[0x04];
    const int maxTableSize = d[0x05];
    h.numRecords = le32(d + 0x06);
    h.usedBlocks = le16(d + 0x0A);
    h.fileBlocks = le16(d + 0x0C);
    h.firstBlock = le16(d + 0x0E);
    h.lastBlock = le16(d + 0x10);
    h.numFields = le16(d + 0x21);
    const int versionId = d[0x39];
    if (h.fileType != pxfFileTypIndexDB && h.fileType != pxfFileTypNonIndexDB)
        throw tableError(name, QStringLiteral("the file is not a Paradox data table."));
    if (versionId < 3 || versionId > 12)
        throw tableError(name, QStringLiteral("unknown Paradox file version %1.").arg(versionId));
    if (maxTableSize < 1 || maxTableSize > 32)
        throw tableError(name, QStringLiteral("the header gives an invalid block size."));
    h.blockSize = maxTableSize * 0x400;
    h.version = versionId;
    if (h.recordSize == 0 || h.recordSize + kBlockHeader > h.blockSize)
        throw tableError(name, QStringLiteral("the header gives an invalid record size."));
    if (h.headerSize < 0x58 || h.headerSize > len || h.headerSize > head.size())
        throw tableError(name, QStringLiteral("the header gives an invalid header size."));
    if (h.numFields == 0 || h.numFields > kMaxFields)
        throw tableError(name, QStringLiteral("the header gives an invalid number of fields."));
    quint32 encryption = le32(d + 0x25);
    const bool dataHeader = versionId >= 5;
    const int fieldInfo = dataHeader ? 0x78 : 0x58;
    if (fieldInfo > h.headerSize)
        throw tableError(name, QStringLiteral("the header is too short."));
    if (dataHeader) {
        if (encryption == 0xFF00FF00u)
            encryption = le32(d + 0x5C);
        h.codePage = le16(d + 0x6A);
    } else if (encryption == 0xFF00FF00u) {
        // The marker sends readers to the second header, which tables before version 4 lack;
        // pxlib would read it from uninitialised memory.
        throw tableError(name, QStringLiteral("the header's encryption marker does not fit its "
                                              "version."));
    }
    if (encryption != 0 && encryption != 0xFF00FF00u)
        throw tableError(name, QStringLiteral("the table is encrypted (password protected) and "
                                              "cannot be read."));
    // Field descriptors, the table name pointer, the field name pointers, the table name and
    // the field names: all must lie inside the header.
    const int tableNameLen = versionId >= 12 ? 261 : 79;
    qint64 pos = fieldInfo + qint64(h.numFields) * 2 + 4 + qint64(h.numFields) * 4;
    const qint64 namePos = pos;
    pos += tableNameLen;
    if (pos > h.headerSize)
        throw tableError(name, QStringLiteral("the header is too short for its fields."));
    if (!memchr(d + namePos, 0, tableNameLen))
        throw tableError(name, QStringLiteral("the header's table name is not terminated."));
    int offset = 0;
    for (int i = 0; i < h.numFields; ++i) {
        Field f;
        f.type = d[fieldInfo + 2 * i];
        f.size = d[fieldInfo + 2 * i + 1];
        if (!knownType(f.type))
            throw tableError(name, QStringLiteral("field %1 has an unknown type.").arg(i + 1));
        if (f.type == pxfBCD) {
            f.decimals = f.size; // the header holds the decimal places there
            f.size = 17;
        }
        if (f.size == 0 || (fixedSize(f.type) && f.size != fixedSize(f.type)))
            throw tableError(name, QStringLiteral("field %1 has an invalid size.").arg(i + 1));
        f.offset = offset;
        offset += f.size;
        f.kind = kindOf(f.type);
        h.fields.push_back(f);
    }
    if (offset != h.recordSize)
        throw tableError(name, QStringLiteral("the field sizes do not add up to the record size."));
    for (int i = 0; i < h.numFields; ++i) {
        const auto* end = static_cast<const uchar*>(memchr(d + pos, 0, h.headerSize - pos));
        if (!end)
            throw tableError(name, QStringLiteral("the header's field names are cut off."));
        h.fields[i].name =
            QString::fromLatin1(reinterpret_cast<const char*>(d + pos), int(end - (d + pos)));
        pos = (end - d) + 1;
    }
    return h;
}

// The records a block's header says it holds, or -1 when its size field is out of range: not a
// whole number of records between none and the block's capacity. Paradox keeps an emptied
// block in the chain with a size of minus one record.
int blockRecords(int addDataSize, const Header& h) {
    const int capacity = (h.blockSize - kBlockHeader) / h.recordSize;
    if (addDataSize < -h.recordSize || addDataSize % h.recordSize != 0 ||
        addDataSize / h.recordSize + 1 > capacity)
        return -1;
    return addDataSize / h.recordSize + 1;
}

Error damaged(const QString& name, const QString& what) {
    return tableError(name, what + QStringLiteral(" The table is damaged and is not read."));
}

QString dateText(long days) {
    // Paradox counts days from 1 January of year 1 (Gregorian, reckoned back before 1582) as
    // day 1; the Julian day number of that date is 1721426.
    return QDate::fromJulianDay(qint64(days) + 1721425).toString(Qt::ISODate);
}

// pxlib's BCD decoder leaks its buffer on a field whose digit count disagrees with the header
// and writes the locale's decimal point; the format is simple enough to decode here.
// Byte 0: bit 7 set for a positive number, the low six bits the decimal places; then 32
// digits as nibbles, the first two of byte 0 excluded, complemented for a negative number.
// The digits may say more than a double holds (32 places of a fraction): the value is the
// double nearest to the decimal number they spell, as the C library rounds a decimal text.
QVariant decodeBcd(const uchar* data, int decimals) {
    if (data[0] == 0)
        return {};
    const bool positive = data[0] & 0x80;
    if ((data[0] & 0x3f) != decimals || decimals > 32)
        return {};
    const uchar flip = positive ? 0x00 : 0x0f;
    char text[48];
    int n = 0;
    text[n++] = positive ? '+' : '-';
    for (int i = 2; i < 34; ++i) {
        uchar nibble = (i % 2) ? (data[i / 2] & 0x0f) : ((data[i / 2] >> 4) & 0x0f);
        nibble ^= flip;
        if (nibble > 9)
            return {};
        text[n++] = char('0' + nibble);
    }
    // An exponent rather than a decimal point: strtod reads it the same in every locale.
    n += snprintf(text + n, sizeof text - size_t(n), "e-%d", decimals);
    const double value = std::strtod(text, nullptr);
    if (!std::isfinite(value))
        return {};
    return value;
}

// Decodes the texts of one table; opening a converter per value would cost more than the read.
class TextDecoder {
public:
    explicit TextDecoder(int codePage)
        : m_decoder(codecName(codePage ? codePage : 1252).toLatin1().constData(),
                    QStringConverter::Flag::Stateless) {}
    QString operator()(const char* p, int n) {
        bool ascii = true;
        for (int i = 0; i < n && ascii; ++i)
            ascii = uchar(p[i]) < 0x80;
        if (ascii || !m_decoder.isValid())
            return QString::fromLatin1(p, n);
        return m_decoder.decode(QByteArrayView(p, n));
    }

private:
    QStringDecoder m_decoder;
};

bool allZero(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Paradox stores numbers big-endian with the sign bit flipped, so that they sort as bytes; a
// field of zero bytes is blank. pxlib's own decoders test for blank with a read of eight bytes
// on 64-bit systems, so a blank integer followed by other data reads as a number: decoded here.
std::optional<qint64> decodeInteger(const char* p, int size) {
    if (allZero(p, size))
        return std::nullopt;
    quint64 u = 0;
    for (int i = 0; i < size; ++i)
        u = (u << 8) | uchar(p[i]);
    const quint64 top = quint64(1) << (size * 8 - 1);
    u ^= top;
    // Sign-extend from the field's width.
    if (u & top)
        return qint64(u | ~((top << 1) - 1));
    return qint64(u);
}

std::optional<double> decodeDouble(const char* p) {
    if (allZero(p, 8))
        return std::nullopt;
    uchar b[8];
    memcpy(b, p, 8);
    if (b[0] & 0x80) {
        b[0] &= 0x7f;
    } else {
        for (uchar& c : b)
            c = uchar(~c);
    }
    quint64 u = 0;
    for (uchar c : b)
        u = (u << 8) | c;
    double d;
    memcpy(&d, &u, 8);
    return d;
}

QVariant decodeValue(const Field& f, const char* p, TextDecoder& text) {
    switch (f.type) {
    case pxfAlpha: {
        const char* end = static_cast<const char*>(memchr(p, 0, size_t(f.size)));
        int n = end ? int(end - p) : f.size;
        if (n == 0)
            return {};
        return text(p, n);
    }
    case pxfShort:
    case pxfLong:
    case pxfAutoInc: {
        auto v = decodeInteger(p, f.size);
        return v ? QVariant(qlonglong(*v)) : QVariant();
    }
    case pxfLogical:
        return p[0] ? QVariant(qlonglong((uchar(p[0]) & 0x7f) ? 1 : 0)) : QVariant();
    case pxfCurrency:
    case pxfNumber: {
        auto v = decodeDouble(p);
        return v ? QVariant(*v) : QVariant();
    }
    case pxfBCD:
        return decodeBcd(reinterpret_cast<const uchar*>(p), f.decimals);
    case pxfDate: {
        auto v = decodeInteger(p, 4);
        if (!v || *v <= 0 || *v > 3652059) // up to 31 December 9999
            return {};
        return dateText(long(*v));
    }
    case pxfTime: {
        auto v = decodeInteger(p, 4);
        if (!v || *v < 0 || *v >= 86400000L)
            return {};
        return QTime::fromMSecsSinceStartOfDay(int(*v)).toString(QStringLiteral("HH:mm:ss"));
    }
    case pxfTimestamp: {
        auto d = decodeDouble(p);
        const double v = d ? *d : 0;
        // Up to the last millisecond of 31 December 9999.
        if (!(v > 86400000.0) || v >= 3652060.0 * 86400000.0)
            return {};
        const long days = long(v / 86400000.0);
        const long ms = long(v - double(days) * 86400000.0);
        QString t = QTime::fromMSecsSinceStartOfDay(int(qBound(0L, ms, 86399999L)))
                        .toString(QStringLiteral("HH:mm:ss"));
        return dateText(days) + QLatin1Char(' ') + t;
    }
    case pxfBytes: {
        bool blank = true;
        for (int i = 0; i < f.size; ++i)
            if (p[i]) {
                blank = false;
                break;
            }
        return blank ? QVariant() : QVariant(QByteArray(p, f.size));
    }
    default:
        return {}; // kept in the memo file, which the sweeper never reads
    }
}

} // namespace

FILE* openFile(const QString& path, const char* mode) {
#ifdef _WIN32
    const QString wmode = QString::fromLatin1(mode);
    return _wfopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                   reinterpret_cast<const wchar_t*>(wmode.utf16()));
#else
    if (mode[0] != 'r')
        return fopen(QFile::encodeName(path).constData(), mode);
    // Opened without waiting: a pipe or device named like a table would block the open until
    // some other program came; only a plain file is read or updated.
    const bool update = strchr(mode, '+') != nullptr;
    const int fd = open(QFile::encodeName(path).constData(),
                        (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* fp = fdopen(fd, mode);
    if (!fp)
        close(fd);
    return fp;
#endif
}

int Table::fieldIndex(const QString& fieldName) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString decodeText(const QByteArray& bytes, int codePage) {
    if (codePage == 0)
        codePage = 1252;
    QStringDecoder decoder(codecName(codePage).toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray encodeText(const QString& text, int codePage) {
    if (codePage == 0)
        codePage = 1252;
    QStringEncoder encoder(codecName(codePage).toLatin1().constData(),
                           QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        throw Error(QStringLiteral("Code page %1 is not supported for writing.").arg(codePage));
    QByteArray out = encoder.encode(text);
    // Round trip: a character the code page lacks comes back as a substitute.
    if (encoder.hasError() || decodeText(out, codePage) != text)
        throw Error(QStringLiteral("The text \"%1\" holds characters code page %2 cannot store.")
                        .arg(text)
                        .arg(codePage));
    return out;
}

QVariant Record::value(int field) const {
    if (field < 0 || size_t(field) >= m_table.fields.size())
        return {};
    const Field& f = m_table.fields[size_t(field)];
    return decodeValue(f, m_data + f.offset, *static_cast<TextDecoder*>(m_decoder));
}

bool Record::asciiText(int field, const char** text, int* size) const {
    if (field < 0 || size_t(field) >= m_table.fields.size())
        return false;
    const Field& f = m_table.fields[size_t(field)];
    if (f.type != pxfAlpha)
        return false;
    const char* p = m_data + f.offset;
    int n = 0;
    while (n < f.size && p[n]) {
        if (uchar(p[n]) >= 0x80)
            return false;
        ++n;
    }
    *text = p;
    *size = n;
    return true;
}

quint64 recordDigest(const char* data, int size) {
    // Qt's hash of a byte run is 64 bits wide where size_t is; two seeds make up the width
    // elsewhere.
    if constexpr (sizeof(size_t) >= 8)
        return quint64(qHashBits(data, size_t(size), 0x5eed));
    return (quint64(qHashBits(data, size_t(size), 0x5eed)) << 32) ^
           quint64(qHashBits(data, size_t(size), 0xfeed));
}

quint64 Record::digest() const {
    return recordDigest(m_data, m_table.recordSize);
}

qint64 Table::rowOffset(qint64 row) const {
    if (!recordOffsets.empty())
        return row >= 0 && row < qint64(recordOffsets.size()) ? recordOffsets[size_t(row)] : -1;
    if (row < 0 || row >= rowCount)
        return -1;
    auto it = std::upper_bound(blocks.begin(), blocks.end(), row,
                               [](qint64 r, const Block& b) { return r < b.firstRow; });
    --it;
    return it->position + (row - it->firstRow) * recordSize;
}

QString Table::staleCountMessage() const {
    if (!headerCountStale())
        return {};
    return QStringLiteral("Table \"%1\": the header counts %2 records, its data blocks hold %3.")
        .arg(QFileInfo(path).fileName())
        .arg(headerRecordCount)
        .arg(rowCount);
}

namespace {

// Keeps every record, for readers that want the table whole.
class KeepRows : public RecordSink {
public:
    explicit KeepRows(Table& table) : m_table(table) {}
    void begin(const Table& layout) override { m_fields = int(layout.fields.size()); }
    void record(const Record& record) override {
        std::vector<QVariant> row;
        row.reserve(size_t(m_fields));
        for (int f = 0; f < m_fields; ++f)
            row.push_back(record.value(f));
        m_table.rows.push_back(std::move(row));
        m_table.recordOffsets.push_back(record.offset());
    }

private:
    Table& m_table;
    int m_fields = 0;
};

bool readAt(FILE* fp, qint64 at, char* into, size_t n) {
#ifdef _WIN32
    if (_fseeki64(fp, at, SEEK_SET) != 0)
        return false;
#else
    if (fseeko(fp, off_t(at), SEEK_SET) != 0)
        return false;
#endif
    return fread(into, 1, n, fp) == n;
}

} // namespace

std::shared_ptr<const Table> readTable(FILE* fp, qint64 length, const QString& name,
                                       RecordSink& sink) {
    // Offsets are handed on as ints in places: 2 GiB itself would turn negative.
    if (length < 0 || length >= kMaxFileSize)
        throw tableError(name, QStringLiteral("the file is too large."));
    // The header, at most 64 KiB by its own size field; the data blocks are read one at a time
    // so that no more than a block of the file is held at once.
    QByteArray head(int(qMin<qint64>(length, 0x10000)), Qt::Uninitialized);
    if (length > 0 && !readAt(fp, 0, head.data(), size_t(head.size())))
        throw tableError(name, QStringLiteral("the file cannot be read."));
    const Header h = parseHeader(head, length, name);
    head.clear();

    auto table = std::make_shared<Table>();
    table->path = name;
    table->name = QFileInfo(name).completeBaseName();
    table->codePage = h.codePage ? h.codePage : 1252;
    table->recordSize = h.recordSize;
    table->headerSize = h.headerSize;
    table->blockSize = h.blockSize;
    table->headerRecordCount = h.numRecords;
    table->fields = h.fields;
    for (Field& f : table->fields)
        f.name = decodeText(f.name.toLatin1(), table->codePage);
    sink.begin(*table);

    // Follows the chain of data blocks from the first, as the table's own order of records. A
    // chain that leaves the file, loops, or disagrees with the header's first and last block
    // and its count of blocks in use is a damaged table: read as it stands it would be a
    // shorter table, and a shorter table makes pictures in use look unused.
    if (h.firstBlock == 0 && (h.lastBlock != 0 || h.usedBlocks != 0))
        throw damaged(name, QStringLiteral("the header gives no first data block but %1 blocks "
                                           "in use, the last block %2.")
                                .arg(h.usedBlocks)
                                .arg(h.lastBlock));
    std::vector<bool> seen(size_t(h.fileBlocks) + 1, false);
    std::vector<char> block(size_t(h.blockSize) + 16, 0);
    TextDecoder text(table->codePage);
    int current = h.firstBlock;
    int last = 0;
    int chained = 0;
    qint64 rows = 0;
    while (current != 0) {
        if (current > h.fileBlocks)
            throw tableError(name, QStringLiteral("a data block lies outside the file."));
        if (seen[size_t(current)])
            throw tableError(name, QStringLiteral("the chain of data blocks loops."));
        seen[size_t(current)] = true;
        const qint64 at = h.headerSize + qint64(current - 1) * h.blockSize;
        // The last block may be stored only as far as it is used.
        const size_t stored = size_t(qBound<qint64>(qint64(0), length - at, qint64(h.blockSize)));
        if (stored < size_t(kBlockHeader) || !readAt(fp, at, block.data(), stored))
            throw tableError(name, QStringLiteral("the file is shorter than its header says "
                                                  "(truncated)."));
        const auto* b = reinterpret_cast<const uchar*>(block.data());
        const int next = le16(b);
        const int addDataSize = les16(b + 4);
        const int records = blockRecords(addDataSize, h);
        if (records < 0)
            throw damaged(name, QStringLiteral("data block %1 gives a size of %2 bytes, which no "
                                               "number of its %3-byte records makes.")
                                    .arg(current)
                                    .arg(addDataSize)
                                    .arg(h.recordSize));
        if (size_t(kBlockHeader) + size_t(records) * size_t(h.recordSize) > stored)
            throw tableError(name, QStringLiteral("the file is shorter than its header says "
                                                  "(truncated)."));
        table->blocks.push_back({at + kBlockHeader, records, rows});
        for (int r = 0; r < records; ++r) {
            const char* data = block.data() + kBlockHeader + size_t(r) * size_t(h.recordSize);
            sink.record(Record(*table, data, at + kBlockHeader + qint64(r) * h.recordSize, &text));
        }
        rows += records;
        ++chained;
        last = current;
        current = next;
    }
    if (last != h.lastBlock)
        throw damaged(name, QStringLiteral("the chain of data blocks ends at block %1, the header "
                                           "gives %2 as the last.")
                                .arg(last)
                                .arg(h.lastBlock));
    if (chained != h.usedBlocks)
        throw damaged(name, QStringLiteral("the chain holds %1 data blocks, the header counts %2 "
                                           "in use.")
                                .arg(chained)
                                .arg(h.usedBlocks));

    table->rowCount = rows;
    return table;
}

std::shared_ptr<const Table> readTable(FILE* fp, qint64 length, const QString& name) {
    auto table = std::make_shared<Table>();
    KeepRows keep(*table);
    auto read = readTable(fp, length, name, keep);
    auto* whole = const_cast<Table*>(read.get());
    whole->rows = std::move(table->rows);
    whole->recordOffsets = std::move(table->recordOffsets);
    return read;
}

namespace {

FILE* openTableFile(const QString& path, const QString& name) {
    FILE* fp = openFile(path, "rb");
    if (!fp) {
        const QFileInfo info(path);
        if (!info.exists())
            throw tableError(name, QStringLiteral("the table does not exist (%1).").arg(path));
        if (!info.isFile())
            throw tableError(name, QStringLiteral("not a table file (%1).").arg(path));
        throw tableError(name, QStringLiteral("the file cannot be opened: %1.")
                                   .arg(QString::fromLocal8Bit(strerror(errno))));
    }
    return fp;
}

qint64 fileLength(FILE* fp, const QString& name) {
#ifdef _WIN32
    if (_fseeki64(fp, 0, SEEK_END) != 0)
        throw tableError(name, QStringLiteral("the file cannot be read."));
    return _ftelli64(fp);
#else
    if (fseeko(fp, 0, SEEK_END) != 0)
        throw tableError(name, QStringLiteral("the file cannot be read."));
    return qint64(ftello(fp));
#endif
}

// Opens the table file, hands it to the read with its length and name, and closes it again
// whatever the read does; the table read remembers its path.
template <class Read> std::shared_ptr<const Table> readTableFile(const QString& path, Read read) {
    const QString name = QFileInfo(path).fileName();
    FILE* fp = openTableFile(path, name);
    struct Closer {
        FILE* f;
        ~Closer() { fclose(f); }
    } closer{fp};
    auto table = read(fp, fileLength(fp, name), name);
    std::const_pointer_cast<Table>(table)->path = path;
    return table;
}

} // namespace

std::shared_ptr<const Table> readTable(const QString& path, RecordSink& sink) {
    return readTableFile(path, [&sink](FILE* fp, qint64 length, const QString& name) {
        return readTable(fp, length, name, sink);
    });
}

std::shared_ptr<const Table> readTable(const QString& path) {
    return readTableFile(path, [](FILE* fp, qint64 length, const QString& name) {
        return readTable(fp, length, name);
    });
}

namespace {
struct CacheEntry {
    QDateTime modified;
    qint64 size;
    QByteArray head;
    std::shared_ptr<const Table> table;
};
std::mutex cacheMutex;
QHash<QString, CacheEntry> cache;
} // namespace

void forgetCached(const QString& path) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache.remove(QFileInfo(path).absoluteFilePath());
}

std::shared_ptr<const Table> readTableCached(const QString& path) {
    using Entry = CacheEntry;
    auto& mutex = cacheMutex;
    QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    // The header's counts and change counters join size and time: a table rewritten within the
    // clock's resolution still shows as changed.
    QByteArray head;
    if (FILE* f = openFile(path, "rb")) {
        head.resize(0x78);
        head.resize(qsizetype(fread(head.data(), 1, size_t(head.size()), f)));
        fclose(f);
    }
    if (info.exists()) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end() && it->modified == info.lastModified() && it->size == info.size() &&
            it->head == head)
            return it->table;
    }
    auto table = readTable(path);
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, Entry{info.lastModified(), info.size(), head, table});
    return table;
}

namespace {

// Another program may have rewritten the table, or moved or deleted the record, since it was
// read: the record's bytes may then still stand at the old place, key and all, outside the
// table. The header must still lay the records out as when read, and the record's slot must
// still be one its block uses.
void checkRecordStillInPlace(FILE* fp, const Table& table, qint64 recordOffset,
                             const QString& name) {
    const Error changed = tableError(name, QStringLiteral("the table was changed by another user "
                                                          "since it was read; open it again."));
    QByteArray head(0x58, Qt::Uninitialized);
    if (fseek(fp, 0, SEEK_SET) != 0 ||
        fread(head.data(), 1, size_t(head.size()), fp) != size_t(head.size()))
        throw changed;
    const int headerSize = le16(reinterpret_cast<const uchar*>(head.constData()) + 2);
    if (headerSize != table.headerSize || table.headerSize < 0x58)
        throw changed;
    head.resize(headerSize);
    if (fseek(fp, 0, SEEK_SET) != 0 ||
        fread(head.data(), 1, size_t(headerSize), fp) != size_t(headerSize))
        throw changed;
    Header h;
    try {
        h = parseHeader(head, head.size(), name);
    } catch (const Error&) {
        throw changed;
    }
    const int codePage = h.codePage ? h.codePage : 1252;
    if (h.recordSize != table.recordSize || h.blockSize != table.blockSize ||
        codePage != table.codePage || h.fields.size() != table.fields.size())
        throw changed;
    for (size_t i = 0; i < h.fields.size(); ++i)
        if (h.fields[i].type != table.fields[i].type || h.fields[i].size != table.fields[i].size ||
            h.fields[i].offset != table.fields[i].offset)
            throw changed;
    const qint64 inData = recordOffset - h.headerSize;
    if (inData < kBlockHeader)
        throw changed;
    const qint64 block = inData / h.blockSize;
    const qint64 blockStart = h.headerSize + block * h.blockSize;
    const qint64 inBlock = recordOffset - blockStart - kBlockHeader;
    if (block + 1 > h.fileBlocks || inBlock < 0 || inBlock % h.recordSize != 0)
        throw changed;
    uchar b[kBlockHeader];
    if (fseek(fp, long(blockStart), SEEK_SET) != 0 || fread(b, 1, kBlockHeader, fp) != kBlockHeader)
        throw changed;
    const int records = blockRecords(les16(b + 4), h);
    if (records < 0 || inBlock / h.recordSize >= records)
        throw changed;
}

} // namespace

namespace {

const char* typeName(int type) {
    switch (type) {
    case pxfAlpha:
        return "text";
    case pxfDate:
        return "date";
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
        return "integer";
    case pxfCurrency:
    case pxfNumber:
    case pxfBCD:
        return "number";
    case pxfLogical:
        return "logical";
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        return "memo";
    case pxfTime:
        return "time";
    case pxfTimestamp:
        return "timestamp";
    default:
        return "binary";
    }
}

} // namespace

void requireAlphaField(const Table& table, int fieldIndex) {
    const QString name = QFileInfo(table.path).fileName();
    if (fieldIndex < 0 || size_t(fieldIndex) >= table.fields.size())
        throw tableError(name, QStringLiteral("no such field."));
    const Field& field = table.fields[size_t(fieldIndex)];
    if (field.type != pxfAlpha)
        throw tableError(name, QStringLiteral("field \"%1\" is a %2 field where a text field "
                                              "belongs. The table is not read.")
                                   .arg(field.name, QLatin1String(typeName(field.type))));
}

QByteArray alphaFieldBytes(const Table& table, int fieldIndex, const QString& text) {
    const QString name = QFileInfo(table.path).fileName();
    if (fieldIndex < 0 || size_t(fieldIndex) >= table.fields.size())
        throw tableError(name, QStringLiteral("no such field."));
    const Field& field = table.fields[size_t(fieldIndex)];
    if (field.type != pxfAlpha)
        throw tableError(name, QStringLiteral("field \"%1\" is not a text field.").arg(field.name));
    const QByteArray bytes = encodeText(text, table.codePage);
    if (bytes.size() > field.size)
        throw tableError(name, QStringLiteral("the text \"%1\" is longer than field \"%2\" "
                                              "holds (%3 characters).")
                                   .arg(text, field.name)
                                   .arg(field.size));
    if (bytes.contains('\0'))
        throw tableError(
            name,
            QStringLiteral("the text for field \"%1\" holds a NUL character.").arg(field.name));
    return bytes;
}

struct RecordLock::Impl {
    const Table& table;
    qint64 offset;
    QString name;
    FILE* fp = nullptr;
    ByteRangeLock lock;
    ~Impl() {
        lock.Unlock();
        if (fp)
            fclose(fp);
    }
};

RecordLock::RecordLock(const Table& table, qint64 recordOffset)
    : m_impl(new Impl{table, recordOffset, QFileInfo(table.path).fileName()}) {
    const QString& name = m_impl->name;
    QFileInfo info(table.path);
    if (!info.exists())
        throw tableError(name, QStringLiteral("the table file no longer exists."));
    // A file marked read-only stays so even for an administrator, as on Windows.
    // (WriteUser is left out: it says what the current user may do, and root may do all.)
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isWritable() || !(info.permissions() & writeBits))
        throw tableError(name, QStringLiteral("the table file is read-only."));
    m_impl->fp = openFile(table.path, "r+b");
    if (!m_impl->fp)
        throw tableError(name, QStringLiteral("the table file cannot be opened for writing: %1.")
                                   .arg(QString::fromLocal8Bit(strerror(errno))));
    // Each read goes to the file: a buffer filled before another user's write would show the
    // record as it was.
    setvbuf(m_impl->fp, nullptr, _IONBF, 0);
    switch (m_impl->lock.Lock(m_impl->fp, recordOffset, table.recordSize)) {
    case ByteRangeLock::Result::Locked:
        break;
    case ByteRangeLock::Result::Busy:
        throw tableError(name, QStringLiteral("the record is locked by another user."));
    case ByteRangeLock::Result::Failed:
        throw tableError(
            name, QStringLiteral("the record cannot be locked: %1.").arg(m_impl->lock.ErrorText()));
    }
    checkRecordStillInPlace(m_impl->fp, table, recordOffset, name);
}

RecordLock::~RecordLock() = default;

QByteArray RecordLock::bytes() const {
    QByteArray record(m_impl->table.recordSize, Qt::Uninitialized);
    if (!readAt(m_impl->fp, m_impl->offset, record.data(), size_t(record.size())))
        throw tableError(m_impl->name, QStringLiteral("the record can no longer be read."));
    return record;
}

void RecordLock::writeAlphaField(int fieldIndex, const QString& text) {
    const Table& table = m_impl->table;
    QByteArray padded = alphaFieldBytes(table, fieldIndex, text);
    const Field& field = table.fields[size_t(fieldIndex)];
    padded.append(QByteArray(field.size - padded.size(), '\0'));
#ifdef _WIN32
    const bool placed = _fseeki64(m_impl->fp, m_impl->offset + field.offset, SEEK_SET) == 0;
#else
    const bool placed = fseeko(m_impl->fp, off_t(m_impl->offset + field.offset), SEEK_SET) == 0;
#endif
    if (!placed ||
        fwrite(padded.constData(), 1, size_t(padded.size()), m_impl->fp) != size_t(padded.size()) ||
        fflush(m_impl->fp) != 0)
        throw tableError(m_impl->name,
                         QStringLiteral("writing field \"%1\" failed: %2.")
                             .arg(field.name, QString::fromLocal8Bit(strerror(errno))));
}

void writeAlphaField(const Table& table, qint64 recordOffset, int fieldIndex, const QString& text,
                     int keyFieldIndex, const QVariant& expectedKey) {
    alphaFieldBytes(table, fieldIndex, text);
    RecordLock lock(table, recordOffset);
    // The record must still be the one found: same key at the same place.
    if (keyFieldIndex >= 0) {
        const QByteArray record = lock.bytes();
        const Field& key = table.fields[size_t(keyFieldIndex)];
        TextDecoder decoder(table.codePage);
        if (decodeValue(key, record.constData() + key.offset, decoder) != expectedKey)
            throw tableError(QFileInfo(table.path).fileName(),
                             QStringLiteral("the record was changed by another user; its key no "
                                            "longer matches."));
    }
    lock.writeAlphaField(fieldIndex, text);
}

} // namespace kv::paradox
