// Figures for the data layer: reading a 100,000-row Product table and running the grouped
// statement of the missing-files scan; filter changes with a row count on results of several
// sizes (the cost per filter must not grow with the rows); what keeping a digest of every record
// adds to reading and loading the table.

#include "Dataset.h"
#include "DemoData.h"
#include "ParadoxFile.h"

#include "../BenchSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QList<kv::demo::FieldSpec> kProductFields = {{QStringLiteral("Link_prod"), 'I'},
                                                   {QStringLiteral("Link_cat"), 'I'},
                                                   {QStringLiteral("Desct"), 'A', 60},
                                                   {QStringLiteral("SectionName"), 'A', 60}};

// Rows whose pictures repeat now and then, as a real catalog's do.
void writeProducts(const QString& file, int rows) {
    QList<QVariantList> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i)
        data.append({i + 1, 10 + i % 50, QStringLiteral("Product %1").arg(i % (rows / 2 + 1)),
                     i % 9 == 0
                         ? QVariant()
                         : QVariant(QStringLiteral("Pic-%1.jpg").arg(i % (rows * 3 / 4 + 1)))});
    kv::demo::WriteParadoxTable(file, kProductFields, data);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void openAndGroup() {
    QTemporaryDir dir;
    const int rows = 100000;
    writeProducts(dir.filePath(QStringLiteral("Product.db")), rows);
    std::printf("Product table of %d rows (%lld bytes)\n", rows,
                QFileInfo(dir.filePath(QStringLiteral("Product.db"))).size());

    QElapsedTimer t;
    t.start();
    auto table = kv::paradox::readTable(dir.filePath(QStringLiteral("Product.db")));
    std::printf("  read the table (pxlib header, own block walk):  %8.1f ms\n", ms(t));

    const QStringList grouped = {
        QStringLiteral("SELECT P.SectionName AS fName, P.Desct AS Item FROM Product.db AS P "),
        QStringLiteral("WHERE P.SectionName<>\"\" "),
        QStringLiteral("GROUP BY P.SectionName, P.Desct")};
    kv::TQuery q;
    q.DatabaseName = dir.path();
    for (const QString& l : grouped)
        q.SQL.Add(l);
    t.restart();
    q.Open();
    const int n = q.RecordCount();
    std::printf("  grouped statement, first open (read + load + run): %8.1f ms, %d rows\n", ms(t),
                n);
    q.Close();
    t.restart();
    q.Open();
    std::printf("  grouped statement, table already loaded:         %8.1f ms\n", ms(t));
    q.Close();
    t.restart();
    int visited = 0;
    q.Open();
    const int count = q.RecordCount();
    for (int i = 0; i < count; ++i) {
        visited += q.FieldByName(QStringLiteral("fName")).AsString().size() > 0;
        q.Next();
    }
    std::printf("  ... and visiting every row by count (%d):        %8.1f ms\n", visited, ms(t));
    kv::TQuery all;
    all.DatabaseName = dir.path();
    all.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    t.restart();
    all.Open();
    std::printf("  SELECT * FROM Product (loaded):                  %8.1f ms, %d rows\n", ms(t),
                all.RecordCount());
    // The Catalog listing opens the product statement once per category.
    kv::TQuery item;
    item.DatabaseName = dir.path();
    item.SQL.Add(QStringLiteral("SELECT * FROM Product WHERE Link_cat=:Cat ORDER BY Desct"));
    t.restart();
    int listed = 0;
    for (int cat = 10; cat < 60; ++cat) {
        item.Close();
        item.ParamByName(QStringLiteral("Cat")).AsInteger = cat;
        item.Open();
        listed += item.RecordCount();
    }
    std::printf("  50 openings of the Catalog's product statement:  %8.1f ms, %d rows\n", ms(t),
                listed);
}

void filters(int rows, int changes) {
    QTemporaryDir dir;
    writeProducts(dir.filePath(QStringLiteral("Product.db")), rows);
    kv::TQuery q;
    q.DatabaseName = dir.path();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.Filtered = true;
    QElapsedTimer t;
    t.start();
    q.Filter = QStringLiteral("SectionName='pic-1.jpg'");
    q.RecordCount();
    const double first = ms(t);
    QStringList names;
    QRandomGenerator rng(42);
    for (int i = 0; i < changes; ++i)
        names << QStringLiteral("SectionName='PIC-%1.JPG'").arg(rng.bounded(rows));
    long long matched = 0;
    t.restart();
    for (const QString& f : names) {
        q.Filter = f;
        matched += q.RecordCount();
    }
    const double total = ms(t);
    std::printf("  %6d rows: first filter (builds the index) %7.2f ms; %d changes %7.1f ms = "
                "%6.2f us per filter (%lld rows matched)\n",
                rows, first, changes, total, total * 1000.0 / changes, matched);
}

void orFilters(int rows, int changes) {
    QTemporaryDir dir;
    QList<QVariantList> data;
    for (int i = 0; i < rows; ++i)
        data.append({i, QStringLiteral("Material %1").arg(i), QStringLiteral("m-%1.jpg").arg(i),
                     QStringLiteral("m-%1.jpg").arg(rows - i)});
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("Material.db")),
                                {{QStringLiteral("Link_cat"), 'I'},
                                 {QStringLiteral("Desct"), 'A', 40},
                                 {QStringLiteral("MatImage1"), 'A', 40},
                                 {QStringLiteral("MatImage2"), 'A', 40}},
                                data);
    kv::TQuery q;
    q.DatabaseName = dir.path();
    q.SQL.Add(QStringLiteral("SELECT * FROM Material"));
    q.Open();
    q.Filtered = true;
    q.Filter = QStringLiteral("(MatImage1='x')OR(MatImage2='x')");
    q.RecordCount();
    QElapsedTimer t;
    t.start();
    long long matched = 0;
    for (int i = 0; i < changes; ++i) {
        const QString n = QStringLiteral("M-%1.JPG").arg(i % rows);
        q.Filter = QStringLiteral("(MatImage1='%1')OR(MatImage2='%1')").arg(n);
        matched += q.RecordCount();
    }
    const double total = ms(t);
    std::printf("  %6d rows, two-field form: %d changes %7.1f ms = %6.2f us per filter (%lld "
                "rows matched)\n",
                rows, changes, total, total * 1000.0 / changes, matched);
}

// The table read record by record, every record only counted, or also digested whole as the
// query engine keeps it for the check before a write; and the engine's own load of the table
// (read, digest, insert) for scale. Each run reads the file afresh from a folder of its own.
void recordDigests(int rows, int runs) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Product.db"));
    writeProducts(source, rows);
    struct Count : kv::paradox::RecordSink {
        qint64 records = 0;
        void record(const kv::paradox::Record&) override { ++records; }
    };
    struct Digest : kv::paradox::RecordSink {
        quint64 all = 0;
        void record(const kv::paradox::Record& r) override { all ^= r.digest(); }
    };
    std::vector<double> read, digested, loaded;
    quint64 keep = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        Count count;
        t.start();
        kv::paradox::readTable(source, count);
        read.push_back(ms(t));
        Digest digest;
        t.restart();
        kv::paradox::readTable(source, digest);
        digested.push_back(ms(t));
        keep ^= digest.all + quint64(count.records);
        QTemporaryDir folder;
        QFile::copy(source, folder.filePath(QStringLiteral("Product.db")));
        kv::TQuery all;
        all.DatabaseName = folder.path();
        all.SQL.Add(QStringLiteral("SELECT * FROM Product"));
        t.restart();
        all.Open();
        loaded.push_back(ms(t));
    }
    const auto line = [runs](const char* what, const std::vector<double>& v) {
        const kvbench::Stats s = kvbench::stats(v);
        std::printf("  %-44s median %7.1f ms (%.1f to %.1f, %d runs)\n", what, s.median, s.low,
                    s.high, runs);
    };
    std::printf("Product table of %d rows, read record by record\n", rows);
    line("read, each record counted:", read);
    line("read, each record digested whole:", digested);
    line("loaded by the query engine (digests kept):", loaded);
    if (keep == 42)
        std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("Opening a large Product table and running the grouped statement\n");
    openAndGroup();
    std::printf("\n20,000 filter changes, each followed by RecordCount\n");
    for (int rows : {5000, 20000, 80000})
        filters(rows, 20000);
    orFilters(20000, 20000);
    std::printf("\n");
    recordDigests(100000, 7);
    return 0;
}
