// Reading Paradox tables: the maker's, and real ones written by other software.

#include "DataFixture.h"
#include "KvError.h"
#include "ParadoxFile.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

extern "C" {
#include <paradox.h>
}

using namespace kvdata;
using kv::paradox::FieldKind;

namespace {

TEST(Paradox, MakersTableHasItsTypesCodePageAndText) {
    auto t = kv::paradox::readTable(projectFolder() + QStringLiteral("/Product.db"));
    EXPECT_EQ(t->codePage, 1252);
    ASSERT_EQ(t->fields.size(), 4u);
    EXPECT_EQ(t->fields[0].name, QStringLiteral("Link_prod"));
    EXPECT_EQ(t->fields[0].kind, FieldKind::Integer);
    EXPECT_EQ(t->fields[2].kind, FieldKind::Text);
    EXPECT_EQ(t->fields[3].size, 60);
    EXPECT_EQ(t->fieldIndex(QStringLiteral("SECTIONNAME")), 3);
    EXPECT_EQ(t->fieldIndex(QStringLiteral("Colour")), -1);
    ASSERT_EQ(t->rows.size(), 11u);
    EXPECT_EQ(t->rows[2][2].toString(), QStringLiteral("Porte d'entrée chêne"));
    EXPECT_EQ(t->rows[10][3].toString(), QStringLiteral("Café Door.png"));
    EXPECT_FALSE(t->rows[6][3].isValid()); // blank SectionName
    EXPECT_EQ(t->rows[0][0].toLongLong(), 1);
}

// pxlib's own record reader agrees with ours on what the maker wrote.
TEST(Paradox, MakersTableReadsTheSameThroughPxlib) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("T.db"));
    QList<QVariantList> rows;
    for (int i = 0; i < 700; ++i) // several blocks
        rows.append(
            {i - 3, QStringLiteral("name %1").arg(i), i % 5 ? QVariant(i * 0.5) : QVariant()});
    kv::demo::WriteParadoxTable(file,
                                {{QStringLiteral("Id"), 'I'},
                                 {QStringLiteral("Name"), 'A', 30},
                                 {QStringLiteral("Value"), 'N'}},
                                rows);
    auto ours = kv::paradox::readTable(file);
    ASSERT_EQ(ours->rows.size(), 700u);
    PX_boot();
    pxdoc_t* doc = PX_new();
    FILE* fp = fopen(QFile::encodeName(file).constData(), "rb");
    ASSERT_TRUE(fp);
    ASSERT_EQ(PX_open_fp(doc, fp), 0);
    EXPECT_EQ(PX_get_num_records(doc), 700);
    for (int r : {0, 1, 5, 150, 699}) {
        pxval_t** values = PX_retrieve_record(doc, r);
        ASSERT_TRUE(values) << r;
        EXPECT_EQ(values[0]->value.lval, ours->rows[size_t(r)][0].toLongLong()) << r;
        EXPECT_EQ(QString::fromLatin1(values[1]->value.str.val),
                  ours->rows[size_t(r)][1].toString());
        // pxlib reports a blank number as 0 rather than null; the value agrees either way.
        if (!values[2]->isnull)
            EXPECT_DOUBLE_EQ(values[2]->value.dval, ours->rows[size_t(r)][2].toDouble()) << r;
        for (int f = 0; f < 3; ++f) {
            if (values[f]->type == pxfAlpha && values[f]->value.str.val)
                doc->free(doc, values[f]->value.str.val);
            doc->free(doc, values[f]);
        }
        doc->free(doc, values);
    }
    PX_close(doc);
    PX_delete(doc);
    fclose(fp);
}

// Dates and timestamps count days from 1 January of year 1: every day of a stride through the
// ten thousand years a date field may hold reads as pxlib, which reckons the calendar its own
// way, writes it.
TEST(Paradox, DatesAndTimestampsReadAsPxlibGivesThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Dates.db"));
    QList<QVariantList> rows;
    QList<double> stamps;
    for (qint64 day = 1; day <= 3652059; day += day < 1200 ? 1 : 97) {
        const double stamp = double(day) * 86400000.0 + double((day * 7919) % 86400000);
        rows.append({int(day), stamp});
        stamps.append(stamp);
    }
    rows.append({3652059, 3652059.0 * 86400000.0}); // 31 December 9999
    stamps.append(rows.last()[1].toDouble());
    rows.append({3652059, 3652060.0 * 86400000.0 - 1000.0}); // its last second
    stamps.append(rows.last()[1].toDouble());
    // Written as an integer and a number, which share the date's and the timestamp's bytes,
    // then made a date and a timestamp field.
    kv::demo::WriteParadoxTable(
        file, {{QStringLiteral("Day"), 'I'}, {QStringLiteral("Stamp"), 'N'}}, rows);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray t = f.readAll();
    t[0x78] = char(pxfDate);
    t[0x7A] = char(pxfTimestamp);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(t), t.size());
    f.close();

    auto ours = kv::paradox::readTable(file);
    ASSERT_EQ(ours->rows.size(), size_t(rows.size()));
    PX_boot();
    pxdoc_t* doc = PX_new();
    const auto pxText = [&](char* text) {
        const QString s = QString::fromLatin1(text);
        doc->free(doc, text);
        return s;
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const long day = long(rows[r][0].toInt());
        EXPECT_EQ(ours->rows[size_t(r)][0].toString(), pxText(PX_date2string(doc, day, "Y-m-d")))
            << day;
        EXPECT_EQ(ours->rows[size_t(r)][1].toString(),
                  pxText(PX_timestamp2string(doc, stamps[r], "Y-m-d H:i:s")))
            << day;
    }
    PX_delete(doc);
}

TEST(Paradox, TextIsStoredInCodePage1252) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("T.db"));
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Name"), 'A', 10}},
                                {{QStringLiteral("Zoë€")}});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QByteArray("Zo\xEB\x80")));
    EXPECT_EQ(kv::paradox::readTable(file)->rows[0][0].toString(), QStringLiteral("Zoë€"));
}

TEST(Paradox, NumbersAndBlanksOfEveryWrittenType) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("T.db"));
    kv::demo::WriteParadoxTable(file,
                                {{QStringLiteral("L"), 'I'},
                                 {QStringLiteral("S"), 'S'},
                                 {QStringLiteral("N"), 'N'},
                                 {QStringLiteral("A"), 'A', 5}},
                                {{-7, -3, 2.5, QStringLiteral("x")},
                                 {0, 0, 0.0, QVariant()},
                                 {QVariant(), QVariant(), QVariant(), QVariant()}});
    auto t = kv::paradox::readTable(file);
    ASSERT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->rows[0][0].toLongLong(), -7);
    EXPECT_EQ(t->rows[0][1].toLongLong(), -3);
    EXPECT_DOUBLE_EQ(t->rows[0][2].toDouble(), 2.5);
    EXPECT_EQ(t->rows[1][0].toLongLong(), 0); // zero is not blank
    EXPECT_TRUE(t->rows[1][0].isValid());
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(t->rows[2][size_t(c)].isValid()) << c;
}

TEST(Paradox, ManyBlocksKeepTheirOrder) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Big.db"));
    QList<QVariantList> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append({i, QStringLiteral("row %1").arg(i)});
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}, {QStringLiteral("T"), 'A', 30}},
                                rows);
    auto t = kv::paradox::readTable(file);
    ASSERT_EQ(t->rows.size(), 5000u);
    for (int i = 0; i < 5000; i += 499)
        EXPECT_EQ(t->rows[size_t(i)][1].toString(), QStringLiteral("row %1").arg(i));
}

TEST(Paradox, CacheReadsAgainOnlyWhenTheFileChanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("T.db"));
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}}, {{1}});
    auto a = kv::paradox::readTableCached(file);
    EXPECT_EQ(kv::paradox::readTableCached(file), a);
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}}, {{1}, {2}});
    auto b = kv::paradox::readTableCached(file);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->rows.size(), 2u);
}

// --- the maker ---------------------------------------------------------------------------------

TEST(Maker, WritesTheWholeFolderAndNeverOverwritesData) {
    ensureApp();
    QTemporaryDir dir;
    auto summary = kv::demo::MakeDataFolder(dir.path());
    EXPECT_EQ(summary.longNames.size(), 3);
    EXPECT_EQ(summary.reservedLongName, QStringLiteral("Master Library"));
    for (const QString& shortName : summary.shortNames) {
        const QString p = dir.filePath(QStringLiteral("Projects/") + shortName);
        for (const char* t : {"Product", "Prod_lib", "Prod_cat", "Material", "Client", "Cl_Type",
                              "PlanRoom", "Plan_Cat"})
            EXPECT_TRUE(
                QFile::exists(p + QLatin1Char('/') + QLatin1String(t) + QLatin1String(".db")))
                << t;
        for (const char* d : {"Graphics", "Graphics/Logos", "Graphics/Materials", "PlanRoom"})
            EXPECT_TRUE(QDir(p + QLatin1Char('/') + QLatin1String(d)).exists()) << d;
    }
    for (const char* d : {"System/ProjName.db", "Shared/dup-frame.jpg",
                          "Shared/Logos/shared-logo.png", "Shared/Materials/shared-oak.jpg"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(d)))) << d;
    QImage picture(dir.filePath(QStringLiteral("Projects/HARBOUR/Graphics/door01.jpg")));
    EXPECT_FALSE(picture.isNull());
    // A second run leaves the data alone.
    const QByteArray before = [&] {
        QFile f(dir.filePath(QStringLiteral("System/ProjName.db")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(kv::demo::MakeDataFolder(dir.path()), kv::Error);
    QFile f(dir.filePath(QStringLiteral("System/ProjName.db")));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST(Maker, SizeParameterGivesRowsAndFiles) {
    ensureApp();
    QTemporaryDir dir;
    kv::demo::Options o;
    o.projects = 1;
    o.products = 300;
    o.pictureFiles = 5;
    o.reservedLibrary = false;
    kv::demo::MakeDataFolder(dir.path(), o);
    auto t = kv::paradox::readTable(dir.filePath(QStringLiteral("Projects/HARBOUR/Product.db")));
    EXPECT_EQ(t->rows.size(), 300u);
    QDir g(dir.filePath(QStringLiteral("Projects/HARBOUR/Graphics")));
    EXPECT_EQ(g.entryList({QStringLiteral("extra-orphan-*")}, QDir::Files).size(), 5);
    EXPECT_EQ(g.entryList({QStringLiteral("prod-*")}, QDir::Files).size(), 5);
    auto names = kv::paradox::readTable(dir.filePath(QStringLiteral("System/ProjName.db")));
    EXPECT_EQ(names->rows.size(), 1u);
}

// --- real tables written by other software ------------------------------------------------------

QString paradoxData() {
    const QString root = kvtest::testDataDir();
    return root.isEmpty() ? QString() : root + QStringLiteral("/paradox/leonhad-paradoxdriver");
}

TEST(RealTables, EveryTableReadsOrRaisesAClearError) {
    const QString root = paradoxData();
    if (root.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "no test data";
    QDirIterator it(root, {QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int read = 0, refused = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        try {
            auto t = kv::paradox::readTable(path);
            EXPECT_FALSE(t->fields.empty()) << qPrintable(path);
            ++read;
        } catch (const kv::Error& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.what();
            EXPECT_TRUE(path.contains(QStringLiteral("encrypt"))) << e.what();
            ++refused;
        }
    }
    EXPECT_GT(read, 20);
    EXPECT_EQ(refused, 2);
}

TEST(RealTables, KnownFacts) {
    const QString root = paradoxData();
    if (root.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "no test data";
    auto general = kv::paradox::readTable(root + QStringLiteral("/db/GENERAL.DB"));
    ASSERT_EQ(general->rows.size(), 3u);
    const QList<std::tuple<qlonglong, QString, double>> expected = {
        {1, "Mari", 100.0}, {2, "Katty", 150.0}, {333333333, "Elizabet", 75.0}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(general->rows[size_t(r)][0].toLongLong(), std::get<0>(expected[r]));
        EXPECT_EQ(general->rows[size_t(r)][1].toString(), std::get<1>(expected[r]));
        EXPECT_DOUBLE_EQ(general->rows[size_t(r)][2].toDouble(), std::get<2>(expected[r]));
    }
    EXPECT_EQ(kv::paradox::readTable(root + QStringLiteral("/areas/ZIPCODES.DB"))->rows.size(),
              43185u);
    auto customer = kv::paradox::readTable(root + QStringLiteral("/db/CUSTOMER.DB"));
    ASSERT_EQ(customer->rows.size(), 20u);
    const int email = customer->fieldIndex(QStringLiteral("email"));
    ASSERT_GE(email, 0);
    EXPECT_EQ(customer->rows[0][size_t(email)].toString(), QStringLiteral("luke@fun.com"));
    EXPECT_EQ(customer->rows[1][size_t(email)].toString(), QStringLiteral("fmallory@freeport.org"));
    auto longs = kv::paradox::readTable(root + QStringLiteral("/fields/long.db"));
    ASSERT_EQ(longs->rows.size(), 3u);
    EXPECT_EQ(longs->rows[0][1].toLongLong(), 1);
    EXPECT_EQ(longs->rows[1][1].toLongLong(), 2);
    EXPECT_FALSE(longs->rows[2][1].isValid());
}

TEST(RealTables, QueriedThroughTheEngine) {
    const QString root = paradoxData();
    if (root.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "no test data";
    kv::TQuery q;
    q.DatabaseName = root + QStringLiteral("/areas");
    q.SQL.Add(QStringLiteral("SELECT * FROM zipcodes WHERE State=\"NY\" ORDER BY City"));
    q.Open();
    EXPECT_GT(q.RecordCount(), 1000);
    q.Filtered = true;
    q.Filter = QStringLiteral("City='PLEASANTVILLE'");
    EXPECT_GE(q.RecordCount(), 1);
}

TEST(RealTables, EncryptedTableSaysSo) {
    const QString root = paradoxData();
    if (root.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "no test data";
    kv::TQuery q;
    q.DatabaseName = root + QStringLiteral("/encrypt");
    q.SQL.Add(QStringLiteral("SELECT * FROM encrypted"));
    try {
        q.Open();
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("encrypted.db"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("encrypted"))) << e.what();
    }
}

} // namespace
