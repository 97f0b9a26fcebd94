// A table whose header and chain of data blocks disagree is refused, never read as a shorter
// table; a header whose record count alone is stale is read and said so; BCD values round to
// the nearest double; the engine's one copy of a table stays right through writes and through
// another program's rewrite.

#include "DataFixture.h"
#include "KvError.h"
#include "ParadoxFile.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <cmath>
#include <mutex>

extern "C" {
#include <paradox.h>
}

using namespace kvdata;

namespace {

const QList<kv::demo::FieldSpec> kProductFields = {{QStringLiteral("Link_prod"), 'I'},
                                                   {QStringLiteral("Link_cat"), 'I'},
                                                   {QStringLiteral("Desct"), 'A', 60},
                                                   {QStringLiteral("SectionName"), 'A', 60}};
constexpr int kProducts = 400;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int u16(const QByteArray& t, int at) {
    return uchar(t[at]) | (uchar(t[at + 1]) << 8);
}

void put16(QByteArray& t, int at, int v) {
    t[at] = char(v & 0xff);
    t[at + 1] = char((v >> 8) & 0xff);
}

// A Product table of several hundred rows over many blocks, every row naming a picture.
struct Products {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Product.db"));
    QByteArray bytes;
    int headerSize = 0;
    int blockSize = 0;
    int recordSize = 0;
    int blocks = 0;

    Products() {
        QList<QVariantList> rows;
        for (int i = 1; i <= kProducts; ++i)
            rows.append({i, 10 + i % 7, QStringLiteral("Product %1").arg(i),
                         QStringLiteral("pic-%1.jpg").arg(i)});
        kv::demo::WriteParadoxTable(file, kProductFields, rows);
        bytes = readAll(file);
        recordSize = u16(bytes, 0x00);
        headerSize = u16(bytes, 0x02);
        blockSize = uchar(bytes[0x05]) * 0x400;
        blocks = u16(bytes, 0x0C);
    }
    int blockAt(int number) const { return headerSize + (number - 1) * blockSize; }
};

// ---------------------------------------------------------------------------------------------
// Damaged tables

struct Damage {
    const char* name;
    std::function<void(Products&)> apply;
    const char* says; // a word of the message
};
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedTable : public ::testing::TestWithParam<Damage> {};

// Each damage once made the table read as a shorter one with no error, so that pictures its lost
// rows name looked unused. Now the file, the query and the table are each refused with a message
// naming the table and saying it is damaged.
TEST_P(DamagedTable, IsRefusedByTheReaderTheQueryAndTheTable) {
    Products p;
    ASSERT_GE(p.blocks, 6) << "needs a chain of several blocks";
    ASSERT_TRUE(kv::paradox::readTable(p.file)->rows.size() == size_t(kProducts));
    GetParam().apply(p);
    writeAll(p.file, p.bytes);

    try {
        auto t = kv::paradox::readTable(p.file);
        FAIL() << "read " << t->rows.size() << " rows";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Product.db"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String(GetParam().says))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.what();
    }
    kv::TQuery q;
    q.DatabaseName = p.dir.path();
    q.SQL.Add(QStringLiteral("SELECT SectionName FROM Product"));
    EXPECT_THROW(q.Open(), kv::Error);
    EXPECT_FALSE(q.Active());
    kv::TTable t;
    t.DatabaseName = p.dir.path();
    t.TableName = QStringLiteral("Product.db");
    t.IndexName = QStringLiteral("Product");
    EXPECT_THROW(t.Open(), kv::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, DamagedTable,
    ::testing::Values(
        Damage{"FirstBlockFieldZeroed", [](Products& p) { put16(p.bytes, 0x0E, 0); },
               "no first data block"},
        Damage{"ChainCutInTheMiddle", [](Products& p) { put16(p.bytes, p.blockAt(5), 0); },
               "ends at block 5"},
        Damage{"ChainCutAtTheFirstBlock", [](Products& p) { put16(p.bytes, p.blockAt(1), 0); },
               "ends at block 1"},
        Damage{"BlockSizeFarOutOfRange",
               [](Products& p) { put16(p.bytes, p.blockAt(3) + 4, 30000); }, "30000"},
        Damage{"BlockSizeNotWholeRecords",
               [](Products& p) { put16(p.bytes, p.blockAt(2) + 4, 2 * p.recordSize + 1); },
               "data block 2"},
        Damage{"BlockSizeBelowAnEmptyBlock",
               [](Products& p) { put16(p.bytes, p.blockAt(4) + 4, -2 * p.recordSize); },
               "data block 4"},
        Damage{"LastBlockMisstated",
               [](Products& p) { put16(p.bytes, 0x10, u16(p.bytes, 0x10) - 1); }, "last"},
        Damage{"BlocksInUseMisstated",
               [](Products& p) { put16(p.bytes, 0x0A, u16(p.bytes, 0x0A) + 1); }, "in use"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A block emptied by deletions stays in the chain with a size of minus one record: it holds no
// rows and is no damage.
TEST(Integrity, EmptiedBlockInTheChainReadsAsNoRows) {
    Products p;
    const int perBlock = (p.blockSize - 6) / p.recordSize;
    put16(p.bytes, p.blockAt(2) + 4, -p.recordSize);
    const quint32 rows = kProducts - perBlock;
    p.bytes.replace(0x06, 4, QByteArray::fromRawData(reinterpret_cast<const char*>(&rows), 4));
    writeAll(p.file, p.bytes);
    auto t = kv::paradox::readTable(p.file);
    ASSERT_EQ(t->rows.size(), size_t(rows));
    EXPECT_FALSE(t->headerCountStale());
    EXPECT_EQ(t->rows[size_t(perBlock)][0].toLongLong(), 2 * perBlock + 1);
}

// ---------------------------------------------------------------------------------------------
// A header whose record count alone is stale

TEST(Integrity, StaleRecordCountIsReadAndSaidByEveryDataset) {
    Products p;
    const quint32 claimed = kProducts - 2;
    p.bytes.replace(0x06, 4, QByteArray::fromRawData(reinterpret_cast<const char*>(&claimed), 4));
    writeAll(p.file, p.bytes);

    auto t = kv::paradox::readTable(p.file);
    EXPECT_EQ(t->rows.size(), size_t(kProducts));
    EXPECT_TRUE(t->headerCountStale());
    const QString said = QStringLiteral("Table \"Product.db\": the header counts 398 records, its "
                                        "data blocks hold 400.");
    EXPECT_EQ(t->staleCountMessage(), said);

    kv::TQuery q;
    q.DatabaseName = p.dir.path();
    q.SQL.Add(QStringLiteral("SELECT P.SectionName FROM Product.db AS P"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), kProducts);
    EXPECT_EQ(q.HeaderWarnings(), QStringList{said});
    q.Close();
    EXPECT_TRUE(q.HeaderWarnings().isEmpty());

    kv::TQuery whole;
    whole.DatabaseName = p.dir.path();
    whole.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    whole.Open();
    EXPECT_EQ(whole.RecordCount(), kProducts);
    EXPECT_EQ(whole.HeaderWarnings(), QStringList{said});

    kv::TTable table;
    table.DatabaseName = p.dir.path();
    table.TableName = QStringLiteral("Product");
    table.Open();
    EXPECT_EQ(table.HeaderWarnings(), QStringList{said});

    // A sound table next to it says nothing.
    kv::TQuery sound;
    sound.DatabaseName = projectFolder();
    sound.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    sound.Open();
    EXPECT_TRUE(sound.HeaderWarnings().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Real tables

QString paradoxData() {
    const QString root = kvtest::testDataDir();
    return root.isEmpty() ? QString() : root + QStringLiteral("/paradox/leonhad-paradoxdriver");
}

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble() ||
               (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    return a.isValid() == b.isValid() && a.typeId() == b.typeId() && a == b;
}

// Every real table agrees with its chain, and the engine's copy of it (loaded record by record
// and read back through a query of the whole table, a query the engine runs and keeps, and a
// table) holds every value the reader decodes.
TEST(Integrity, RealTablesReadTheSameThroughTheEngine) {
    const QString root = paradoxData();
    if (root.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "no test data";
    QDirIterator it(root, {QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("encrypt")))
            continue;
        auto whole = kv::paradox::readTable(path);
        EXPECT_FALSE(whole->headerCountStale()) << qPrintable(path);
        const QFileInfo info(path);
        kv::TQuery q;
        q.DatabaseName = info.absolutePath();
        q.SQL.Add(QStringLiteral("SELECT * FROM \"%1\"").arg(info.fileName()));
        q.Open();
        kv::TQuery kept;
        kept.DatabaseName = info.absolutePath();
        kept.SQL.Add(QStringLiteral("SELECT * FROM \"%1\" WHERE 1=1").arg(info.fileName()));
        kept.Open();
        ASSERT_EQ(kept.RecordCount(), int(whole->rows.size())) << qPrintable(path);
        kv::TTable t;
        t.DatabaseName = info.absolutePath();
        t.TableName = info.fileName();
        t.Open();
        ASSERT_EQ(q.RecordCount(), int(whole->rows.size())) << qPrintable(path);
        ASSERT_EQ(t.RecordCount(), int(whole->rows.size())) << qPrintable(path);
        ASSERT_EQ(q.FieldCount(), int(whole->fields.size())) << qPrintable(path);
        q.First();
        t.First();
        kept.First();
        for (size_t r = 0; r < whole->rows.size(); ++r) {
            for (size_t c = 0; c < whole->fields.size(); ++c) {
                const QString& name = whole->fields[c].name;
                const QVariant& want = whole->rows[r][c];
                ASSERT_TRUE(sameValue(q.FieldByName(name).Value(), want))
                    << qPrintable(path) << " row " << r << " field " << qPrintable(name);
                ASSERT_TRUE(sameValue(t.FieldByName(name).Value(), want))
                    << qPrintable(path) << " row " << r << " field " << qPrintable(name);
                ASSERT_TRUE(sameValue(kept.FieldByName(name).Value(), want))
                    << qPrintable(path) << " row " << r << " field " << qPrintable(name);
            }
            q.Next();
            t.Next();
            kept.Next();
        }
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

// ---------------------------------------------------------------------------------------------
// BCD values

// A value as pxlib writes it for a BCD field of the given decimal places: a writer that shares
// nothing with the reader under test. pxlib wants the decimal text with its point.
QByteArray pxlibBcd(const char* text, int decimals) {
    static std::once_flag boot;
    std::call_once(boot, [] { PX_boot(); });
    pxdoc_t* doc = PX_new();
    QByteArray v(17, '\0');
    QByteArray value(text);
    PX_put_data_bcd(doc, v.data(), decimals, value.data());
    PX_delete(doc);
    return v;
}

// The same with one of its 32 digits (0 the first) made a nibble that is no digit.
QByteArray withNibble(QByteArray v, int digit, uchar nibble) {
    const int n = digit + 2; // the first two nibbles of byte 0 are the sign and places
    v[n / 2] =
        char(n % 2 ? (uchar(v[n / 2]) & 0xf0) | nibble : (uchar(v[n / 2]) & 0x0f) | (nibble << 4));
    return v;
}

struct BcdCase {
    const char* name;
    int decimals; // the field's, as the header gives them
    QByteArray value;
    bool blank;
    double expected;
};
void PrintTo(const BcdCase& c, std::ostream* os) {
    *os << c.name;
}

class BcdValue : public ::testing::TestWithParam<BcdCase> {};

TEST_P(BcdValue, ReadsAsTheNearestDouble) {
    const BcdCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bcd.db"));
    // Written as a 17-byte text field, then made a BCD field of the case's decimal places.
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Amount"), 'A', 17}},
                                {{QStringLiteral("x")}});
    QByteArray t = readAll(file);
    t[0x78] = char(0x17);
    t[0x79] = char(c.decimals);
    t.replace(u16(t, 0x02) + 6, 17, c.value);
    writeAll(file, t);
    auto table = kv::paradox::readTable(file);
    ASSERT_EQ(table->rows.size(), 1u);
    const QVariant v = table->rows[0][0];
    if (c.blank) {
        EXPECT_FALSE(v.isValid()) << v.toDouble();
        return;
    }
    ASSERT_TRUE(v.isValid());
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    EXPECT_EQ(v.toDouble(), c.expected); // exactly the double nearest to the decimal value
    // And through the engine.
    EXPECT_EQ(openColumn(dir.path(), {QStringLiteral("SELECT Amount FROM Bcd")},
                         QStringLiteral("Amount")),
              QStringList{QString::number(c.expected, 'g', 15)});
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, BcdValue,
    ::testing::Values(
        BcdCase{"ThirtyTwoPlacesHoldingAFraction", 32, pxlibBcd("0.123", 32), false, 0.123},
        BcdCase{"ThirtyTwoPlacesAllDigitsUsed", 32,
                pxlibBcd("0.33333333333333333333333333333333", 32), false, 1.0 / 3.0},
        BcdCase{"NegativeWithThirtyPlaces", 30, pxlibBcd("-2.5", 30), false, -2.5},
        BcdCase{"TwoPlaces", 2, pxlibBcd("123.45", 2), false, 123.45},
        BcdCase{"NegativeTwoPlaces", 2, pxlibBcd("-0.07", 2), false, -0.07},
        BcdCase{"NegativeOfSeveralDigits", 2, pxlibBcd("-98765.43", 2), false, -98765.43},
        BcdCase{"WholeNumberOfThirtyTwoDigits", 0, pxlibBcd("12345678901234567890123456789012.", 0),
                false, 12345678901234567890123456789012.0},
        BcdCase{"ZeroWithPlaces", 4, pxlibBcd("0.0000", 4), false, 0.0},
        BcdCase{"NotADigit", 2, withNibble(pxlibBcd("123.45", 2), 30, 0x0c), true, 0},
        BcdCase{"PlacesDisagreeWithTheHeader", 2, pxlibBcd("0.12345", 5), true, 0},
        BcdCase{"Blank", 2, QByteArray(17, '\0'), true, 0}),
    [](const ::testing::TestParamInfo<BcdCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The engine's one copy

// After a post the engine's copy holds the new text, which a query sees without the table
// being read again, and a table opened afterwards finds it too.
TEST(Integrity, PostedTextIsSeenByQueriesAndLaterTables) {
    Products p;
    kv::TTable t;
    t.DatabaseName = p.dir.path();
    t.TableName = QStringLiteral("Product.db");
    t.IndexName = QStringLiteral("Product");
    t.Open();
    ASSERT_TRUE(t.FindKey({250}));
    t.Edit();
    t.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("renamed.jpg");
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("renamed.jpg"));
    EXPECT_EQ(openColumn(p.dir.path(),
                         {QStringLiteral("SELECT SectionName FROM Product WHERE Link_prod=250")},
                         QStringLiteral("SectionName")),
              QStringList{QStringLiteral("renamed.jpg")});
    // The file holds it as well: the reader finds it there.
    EXPECT_EQ(kv::paradox::readTable(p.file)->rows[249][3].toString(),
              QStringLiteral("renamed.jpg"));
    kv::TTable again;
    again.DatabaseName = p.dir.path();
    again.TableName = QStringLiteral("Product");
    again.IndexName = QStringLiteral("Product");
    again.Open();
    ASSERT_TRUE(again.FindKey({250}));
    EXPECT_EQ(again.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("renamed.jpg"));
    // Blanked: a blank text field, as when read from the file.
    again.Edit();
    again.FieldByName(QStringLiteral("SectionName")).AsString = QString();
    again.Post();
    kv::TQuery q;
    q.DatabaseName = p.dir.path();
    q.SQL.Add(QStringLiteral("SELECT SectionName FROM Product WHERE SectionName<>\"\""));
    q.Open();
    EXPECT_EQ(q.RecordCount(), kProducts - 1);
}

// Another program rewrites the table while a table dataset is open on it: a query reads the new
// rows, the open dataset keeps reading the rows it opened on, and its post is refused.
TEST(Integrity, TableOpenWhileAnotherProgramRewritesTheFile) {
    Products p;
    kv::TTable t;
    t.DatabaseName = p.dir.path();
    t.TableName = QStringLiteral("Product");
    t.IndexName = QStringLiteral("Product");
    t.Open();
    ASSERT_TRUE(t.FindKey({7}));
    t.Edit();
    t.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");

    QList<QVariantList> rows;
    for (int i = 1; i <= 30; ++i)
        rows.append(
            {i, 1, QStringLiteral("Other %1").arg(i), QStringLiteral("other-%1.jpg").arg(i)});
    kv::demo::WriteParadoxTable(p.file,
                                {{QStringLiteral("Link_prod"), 'I'},
                                 {QStringLiteral("Link_cat"), 'I'},
                                 {QStringLiteral("Desct"), 'A', 20},
                                 {QStringLiteral("SectionName"), 'A', 60}},
                                rows);
    const QByteArray rewritten = readAll(p.file);
    EXPECT_EQ(openColumn(p.dir.path(),
                         {QStringLiteral("SELECT Desct FROM Product WHERE Link_prod=7")},
                         QStringLiteral("Desct")),
              QStringList{QStringLiteral("Other 7")});
    EXPECT_EQ(t.RecordCount(), kProducts);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Desct")).AsString(), QStringLiteral("Product 7"));
    ASSERT_TRUE(t.FindKey({kProducts}));
    EXPECT_EQ(t.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("pic-%1.jpg").arg(kProducts));
    ASSERT_TRUE(t.FindKey({7}));
    t.Edit();
    t.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    EXPECT_THROW(t.Post(), kv::Error);
    EXPECT_EQ(readAll(p.file), rewritten);
    t.Close();
    // With the dataset gone its copy is dropped; the engine reads the file as it now stands.
    kv::TTable fresh;
    fresh.DatabaseName = p.dir.path();
    fresh.TableName = QStringLiteral("Product");
    fresh.Open();
    EXPECT_EQ(fresh.RecordCount(), 30);
}

} // namespace
