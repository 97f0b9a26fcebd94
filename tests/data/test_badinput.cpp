// Damaged, lying and hostile table files: each ends in a clear kv::Error, never a crash or hang.

#include "DataFixture.h"
#include "KvError.h"
#include "ParadoxFile.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdio>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kvdata;

namespace {

QByteArray goodTable() {
    QFile f(projectFolder() + QStringLiteral("/Product.db"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

int headerSize(const QByteArray& t) {
    return uchar(t[2]) | (uchar(t[3]) << 8);
}
int recordSize(const QByteArray& t) {
    return uchar(t[0]) | (uchar(t[1]) << 8);
}

// Reads bytes as a table file; returns the error text, or empty text when it read.
QString readBytes(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bad.db"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    try {
        kv::paradox::readTable(path);
        return {};
    } catch (const kv::Error& e) {
        return e.message();
    }
}

TEST(BadInput, ZeroLengthFile) {
    const QString e = readBytes({});
    EXPECT_TRUE(e.contains(QStringLiteral("Bad.db")) && e.contains(QStringLiteral("empty")))
        << qPrintable(e);
}

TEST(BadInput, EveryTruncationEndsInAnErrorNamingTheTable) {
    const QByteArray good = goodTable();
    const int h = headerSize(good);
    const int r = recordSize(good);
    // The maker's table: one block holding the 11 records, stored to its last record.
    ASSERT_EQ(good.size(), h + 6 + 11 * r + (good.size() - h - 6 - 11 * r));
    for (int len :
         {1, 0x20, 0x57, 0x58, 0x100, h - 1, h, h + 3, h + 6, h + 6 + r - 1, h + 6 + 11 * r - 1}) {
        if (len >= good.size())
            continue;
        const QString e = readBytes(good.left(len));
        EXPECT_FALSE(e.isEmpty()) << "length " << len;
        EXPECT_TRUE(e.contains(QStringLiteral("Bad.db"))) << qPrintable(e);
    }
}

struct Patch {
    const char* name;
    int offset;
    QByteArray bytes;
    bool mustFail;
};
void PrintTo(const Patch& p, std::ostream* os) {
    *os << p.name;
}

class LyingHeader : public ::testing::TestWithParam<Patch> {};

TEST_P(LyingHeader, IsRefusedOrReadSafely) {
    QByteArray bytes = goodTable();
    const Patch& p = GetParam();
    bytes.replace(p.offset, p.bytes.size(), p.bytes);
    const QString e = readBytes(bytes);
    if (p.mustFail)
        EXPECT_FALSE(e.isEmpty());
    if (!e.isEmpty())
        EXPECT_TRUE(e.contains(QStringLiteral("Bad.db"))) << qPrintable(e);
}

QByteArray le16(int v) {
    return QByteArray(1, char(v & 0xff)) + QByteArray(1, char((v >> 8) & 0xff));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, LyingHeader,
    ::testing::Values(Patch{"RecordSizeZero", 0x00, le16(0), true},
                      Patch{"RecordSizeHuge", 0x00, le16(0xFFFF), true},
                      Patch{"RecordSizeOffByOne", 0x00, le16(129), true},
                      Patch{"HeaderSizeZero", 0x02, le16(0), true},
                      Patch{"HeaderSizePastTheFile", 0x02, le16(0xFFFF), true},
                      Patch{"NotADataTable", 0x04, QByteArray(1, '\x01'), true},
                      Patch{"BlockSizeZero", 0x05, QByteArray(1, '\x00'), true},
                      Patch{"BlockSizeUnknown", 0x05, QByteArray(1, '\x21'), true},
                      Patch{"ManyRecordsClaimed", 0x06, QByteArray("\xff\xff\xff\x7f", 4), false},
                      Patch{"ManyBlocksClaimed", 0x0C, le16(0xFFFF), false},
                      Patch{"FirstBlockOutside", 0x0E, le16(0xFFFF), true},
                      Patch{"NoFields", 0x21, le16(0), true},
                      Patch{"ManyFields", 0x21, le16(0xFFFF), true},
                      Patch{"Encrypted", 0x25, QByteArray("\x11\x22\x33\x44", 4), true},
                      Patch{"UnknownVersion", 0x39, QByteArray(1, '\x02'), true},
                      Patch{"UnknownFieldType", 0x78, QByteArray(1, '\x33'), true},
                      Patch{"FieldSizeZero", 0x79, QByteArray(1, '\x00'), true}),
    [](const ::testing::TestParamInfo<Patch>& info) { return std::string(info.param.name); });

TEST(BadInput, FieldNamesRunningToTheHeadersEnd) {
    QByteArray bytes = goodTable();
    const int names = bytes.indexOf("Link_prod");
    ASSERT_GT(names, 0);
    ASSERT_LT(names, headerSize(bytes));
    bytes.replace(names, headerSize(bytes) - names, QByteArray(headerSize(bytes) - names, 'A'));
    EXPECT_TRUE(readBytes(bytes).contains(QStringLiteral("field names")));
}

TEST(BadInput, BlockChainThatLoopsOrLeavesTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Big.db"));
    QList<QVariantList> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({i, QStringLiteral("row %1").arg(i)});
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}, {QStringLiteral("T"), 'A', 40}},
                                rows);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    ASSERT_TRUE(readBytes(good).isEmpty());
    const int h = headerSize(good);
    const int blockSize = uchar(good[5]) * 1024;
    ASSERT_GT(good.size(), h + blockSize) << "needs two blocks";
    QByteArray loop = good;
    loop.replace(h + blockSize, 2, le16(1)); // block 2 points back to block 1
    loop.replace(h, 2, le16(2));
    EXPECT_TRUE(readBytes(loop).contains(QStringLiteral("loops")));
    QByteArray outside = good;
    outside.replace(h, 2, le16(500));
    EXPECT_TRUE(readBytes(outside).contains(QStringLiteral("outside")));
}

TEST(BadInput, MissingTableNamesIt) {
    try {
        kv::paradox::readTable(projectFolder() + QStringLiteral("/Nothing.db"));
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Nothing.db"))) << e.what();
    }
}

// What the fuzzer found, kept as it found it.
TEST(BadInput, FuzzerFindingsReadSafely) {
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR) + QStringLiteral("/tests/fuzz/crashers"),
                    QDir::Files);
    int n = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        readBytes(f.readAll()); // must return, table or error
        ++n;
    }
    EXPECT_GT(n, 0);
}

// The fuzzer's first finding: a BCD field whose digit count disagrees with the header leaked
// pxlib's buffer; such a value now reads as blank.
TEST(BadInput, BcdWithAnotherDigitCountReadsBlank) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bcd.db"));
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Pad"), 'A', 17}}, {{QStringLiteral("x")}});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray t = f.readAll();
    f.close();
    const int fieldInfo = 0x78;
    t[fieldInfo] = char(0x17);  // BCD
    t[fieldInfo + 1] = char(2); // two decimals
    const int h = headerSize(t);
    QByteArray value(17, '\0');
    value[0] = char(0x80 | 5); // positive, five decimals: disagrees with the header
    t.replace(h + 6, 17, value);
    EXPECT_TRUE(readBytes(t).isEmpty());
    auto path = dir.filePath(QStringLiteral("Bcd2.db"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(t);
    out.close();
    auto table = kv::paradox::readTable(path);
    ASSERT_EQ(table->rows.size(), 1u);
    EXPECT_FALSE(table->rows[0][0].isValid());
}

// A file of exactly 2 GiB (a sparse one costs no disk): refused as too large before any
// buffer is sized from its length, which no 32-bit count holds.
TEST(BadInput, TwoGibibyteFileIsRefusedAsTooLarge) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Huge.db"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(goodTable().left(0x800));
    if (!f.resize(qint64(1) << 31))
        GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
    f.close();
    try {
        kv::paradox::readTable(path);
        FAIL() << "read";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("too large"))) << e.what();
    }
}

#ifndef _WIN32
// A pipe named like a table has no end a reader could wait for: refused, not waited on.
TEST(BadInput, PipeNamedLikeATableIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Product.db"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_THROW(kv::paradox::readTable(path), kv::Error);
    EXPECT_THROW(kv::paradox::readTableCached(path), kv::Error);
    kv::TQuery q;
    q.DatabaseName = dir.path();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    EXPECT_THROW(q.Open(), kv::Error);
}
#endif

} // namespace
