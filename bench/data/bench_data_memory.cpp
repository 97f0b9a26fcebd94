// Time and peak memory of loading a Product table and running the missing-files scan's grouped
// statement, at 10,000, 100,000 and 1,000,000 rows, against the sqlite3 C library doing the same
// load and statement in the same program (and the sqlite3 shell, when installed).
//
// Each measurement runs in a child process of its own, so that one run's peak is not another's:
// the child resets its peak (/proc/self/clear_refs), notes its resident size, does the work and
// reports the time and the growth of its peak above that start. Every figure is the median and
// the range of several runs.
//
// Usage: bench_data_memory [runs (default 5)] [largest row count (default 1000000)]

#include "../BenchSupport.h"
#include "Dataset.h"
#include "DemoData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A product row of 133 bytes, as the estimating product's own: two links, the description, the
// picture name and a unit.
const QList<kv::demo::FieldSpec> kProductFields = {{QStringLiteral("Link_prod"), 'I'},
                                                   {QStringLiteral("Link_cat"), 'I'},
                                                   {QStringLiteral("Desct"), 'A', 60},
                                                   {QStringLiteral("SectionName"), 'A', 60},
                                                   {QStringLiteral("Unit"), 'A', 5}};

// Pictures repeat now and then and some rows have none, as in a real catalog.
void writeProducts(const QString& file, int rows) {
    QList<QVariantList> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i)
        data.append(
            {i + 1, 10 + i % 500, QStringLiteral("Product description %1").arg(i % (rows / 2 + 1)),
             i % 9 == 0 ? QVariant()
                        : QVariant(QStringLiteral("pic-%1.jpg").arg(i % (rows * 3 / 4 + 1))),
             QStringLiteral("ea")});
    kv::demo::WriteParadoxTable(file, kProductFields, data);
}

const QStringList kGrouped = {
    QStringLiteral("SELECT P.SectionName AS fName, P.Desct AS Item FROM Product.db AS P "),
    QStringLiteral("WHERE P.SectionName<>\"\" "),
    QStringLiteral("GROUP BY P.SectionName, P.Desct")};

long statusKb(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0 && line[n] == ':')
            kb = atol(line + n + 1);
    fclose(f);
    return kb;
}

struct Figure {
    double ms = 0;
    double peakMb = 0; // growth of the peak above the child's start
    long rows = 0;     // what the work reports (result rows), to show both did the same
};

// Runs work in a child process and returns what it measured.
Figure inChild(const std::function<long()>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
            (void)!write(fd, "5", 1); // resets the peak to the present size
            close(fd);
        }
        const long start = statusKb("VmRSS");
        QElapsedTimer t;
        t.start();
        Figure f;
        f.rows = work();
        f.ms = double(t.nsecsElapsed()) / 1e6;
        f.peakMb = double(statusKb("VmHWM") - start) / 1024.0;
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    Figure f;
    if (read(fds[0], &f, sizeof f) != sizeof f)
        f = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

// The data layer: the sweeper's grouped statement opened on the table, its rows counted and
// every row visited the way the scan loops.
long ours(const QString& folder) {
    kv::TQuery q;
    q.DatabaseName = folder;
    for (const QString& line : kGrouped)
        q.SQL.Add(line);
    q.Open();
    const int n = q.RecordCount();
    long chars = 0;
    q.First();
    for (int i = 0; i < n; ++i) {
        chars += q.FieldByName(QStringLiteral("fName")).AsString().size();
        chars += q.FieldByName(QStringLiteral("Item")).AsString().size();
        q.Next();
    }
    return chars > 0 ? n : -1;
}

// The orphan scan's way: the whole table opened, then a filter on the picture name for each of
// 1,000 files, each followed by a row count.
long oursFiltered(const QString& folder, int rows) {
    kv::TQuery q;
    q.DatabaseName = folder;
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.Filtered = true;
    long matched = 0;
    for (int i = 0; i < 1000; ++i) {
        q.Filter = QStringLiteral("SectionName='PIC-%1.JPG'").arg(i * (rows / 1000));
        matched += q.RecordCount();
    }
    return matched;
}

quint32 be32(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

void bindAlpha(sqlite3_stmt* st, int column, const unsigned char* p, int size) {
    const void* end = memchr(p, 0, size_t(size));
    const int n = end ? int(static_cast<const unsigned char*>(end) - p) : size;
    if (n == 0)
        sqlite3_bind_null(st, column);
    else
        sqlite3_bind_text(st, column, reinterpret_cast<const char*>(p), n, SQLITE_TRANSIENT);
}

// The library on its own: the same file read block by block with plain stdio, its records
// inserted into an in-memory database, the same statement stepped through (what the data layer
// runs it as), each row's two texts read.
sqlite3* peerLoad(const QString& file) {
    FILE* fp = fopen(QFile::encodeName(file).constData(), "rb");
    if (!fp)
        return nullptr;
    unsigned char head[0x20];
    if (fread(head, 1, sizeof head, fp) != sizeof head)
        return nullptr;
    const int recordSize = head[0] | (head[1] << 8);
    const int headerSize = head[2] | (head[3] << 8);
    const int blockSize = head[5] * 1024;
    int block = head[0x0E] | (head[0x0F] << 8);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE \"product\" (\"Link_prod\" INTEGER, \"Link_cat\" INTEGER, "
                 "\"Desct\" TEXT, \"SectionName\" TEXT, \"Unit\" TEXT); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"product\" VALUES (?,?,?,?,?)", -1, &insert, nullptr);
    std::vector<unsigned char> b(static_cast<size_t>(blockSize), 0);
    while (block != 0) {
        fseek(fp, long(headerSize) + long(block - 1) * blockSize, SEEK_SET);
        const size_t got = fread(b.data(), 1, b.size(), fp);
        if (got < 6)
            break;
        const int add = short(b[4] | (b[5] << 8));
        const int records = add / recordSize + 1;
        for (int r = 0; r < records; ++r) {
            const unsigned char* rec = b.data() + 6 + size_t(r) * size_t(recordSize);
            for (int c = 0; c < 2; ++c) {
                const unsigned char* p = rec + 4 * c;
                if (be32(p) == 0)
                    sqlite3_bind_null(insert, c + 1);
                else
                    sqlite3_bind_int64(insert, c + 1, qint64(qint32(be32(p) ^ 0x80000000u)));
            }
            bindAlpha(insert, 3, rec + 8, 60);
            bindAlpha(insert, 4, rec + 68, 60);
            bindAlpha(insert, 5, rec + 128, 5);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        block = b[0] | (b[1] << 8);
    }
    fclose(fp);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

long peer(const QString& file) {
    sqlite3* db = peerLoad(file);
    if (!db)
        return -1;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT P.SectionName AS fName, P.Desct AS Item FROM \"product\" AS P "
                       "WHERE P.SectionName<>'' GROUP BY P.SectionName, P.Desct",
                       -1, &st, nullptr);
    long n = 0;
    long chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        chars += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
        ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return chars > 0 ? n : -1;
}

// The library's way to the same counts: an index on the picture name without regard to case,
// and a counting statement per name.
long peerFiltered(const QString& file, int rows) {
    sqlite3* db = peerLoad(file);
    if (!db)
        return -1;
    sqlite3_exec(db, "CREATE INDEX byname ON product (SectionName COLLATE NOCASE)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM product WHERE SectionName = ? COLLATE NOCASE", -1,
                       &st, nullptr);
    long matched = 0;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray name = QStringLiteral("PIC-%1.JPG").arg(i * (rows / 1000)).toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            matched += sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return matched;
}

// The sqlite3 shell on the same rows as CSV: its own peak resident size, whole.
double shellPeakMb(const QString& sqlite3, const QString& sqlFile) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(QFile::encodeName(sqlFile).constData(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        execl(QFile::encodeName(sqlite3).constData(), "sqlite3", ":memory:", nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    return double(use.ru_maxrss) / 1024.0;
}

using kvbench::Stats;
using kvbench::stats;

void printRow(const char* what, const std::vector<Figure>& runs) {
    std::vector<double> ms, mb;
    for (const Figure& f : runs) {
        ms.push_back(f.ms);
        mb.push_back(f.peakMb);
    }
    const Stats t = stats(ms), m = stats(mb);
    std::printf("  %-34s %9.1f ms [%8.1f .. %8.1f]   %8.1f MB [%7.1f .. %7.1f]   %ld rows\n", what,
                t.median, t.low, t.high, m.median, m.low, m.high, runs.front().rows);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 5;
    const int largest = argc > 2 ? atoi(argv[2]) : 1000000;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    std::printf(
        "Product table (133-byte rows) loaded and the grouped statement of the missing-files "
        "scan run;\nmedian [range] of %d runs each; memory is the growth of the peak "
        "resident size.\n\n",
        runs);
    for (int rows : {10000, 100000, 1000000}) {
        if (rows > largest)
            break;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Product.db"));
        // Written in a child: the maker holds every row while it writes.
        inChild([&] {
            writeProducts(file, rows);
            return 0L;
        });
        std::printf("%d rows, %.1f MB file\n", rows, double(QFileInfo(file).size()) / 1e6);
        std::vector<Figure> a, b;
        for (int r = 0; r < runs; ++r) {
            a.push_back(inChild([&] { return ours(dir.path()); }));
            b.push_back(inChild([&] { return peer(file); }));
        }
        printRow("data layer (TQuery)", a);
        printRow("sqlite3 library, same process", b);
        std::vector<double> ratio;
        for (int r = 0; r < runs; ++r)
            ratio.push_back(b[size_t(r)].peakMb > 0 ? a[size_t(r)].peakMb / b[size_t(r)].peakMb
                                                    : 0);
        const Stats q = stats(ratio);
        std::printf("  peak memory, data layer / library: %.2f [%.2f .. %.2f]\n", q.median, q.low,
                    q.high);
        std::vector<Figure> c, d;
        for (int r = 0; r < runs; ++r) {
            c.push_back(inChild([&] { return oursFiltered(dir.path(), rows); }));
            d.push_back(inChild([&] { return peerFiltered(file, rows); }));
        }
        std::printf("  whole table, then 1,000 filters on the picture name with a count each "
                    "(rows = matches):\n");
        printRow("data layer (TQuery)", c);
        printRow("sqlite3 library, index + count", d);
        if (!shell.isEmpty()) {
            // The same rows as CSV, imported by the shell into the same table and queried.
            const QString csv = dir.filePath(QStringLiteral("product.csv"));
            const QString sql = dir.filePath(QStringLiteral("run.sql"));
            inChild([&] {
                kv::TQuery all;
                all.DatabaseName = dir.path();
                all.SQL.Add(QStringLiteral("SELECT * FROM Product"));
                all.Open();
                QFile out(csv);
                out.open(QIODevice::WriteOnly);
                const int n = all.RecordCount();
                for (int i = 0; i < n; ++i) {
                    QStringList cells;
                    for (int c = 0; c < all.FieldCount(); ++c)
                        cells << all.FieldByName(kProductFields[c].name).AsString();
                    out.write((cells.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
                    all.Next();
                }
                return 0L;
            });
            QFile script(sql);
            script.open(QIODevice::WriteOnly);
            script.write("CREATE TABLE product (Link_prod INTEGER, Link_cat INTEGER, Desct TEXT, "
                         "SectionName TEXT, Unit TEXT);\n.mode csv\n.import " +
                         QFile::encodeName(csv) +
                         " product\nSELECT P.SectionName AS fName, P.Desct AS Item FROM product "
                         "AS P WHERE P.SectionName<>'' GROUP BY P.SectionName, P.Desct;\n");
            script.close();
            const QString idle = dir.filePath(QStringLiteral("idle.sql"));
            QFile none(idle);
            none.open(QIODevice::WriteOnly);
            none.write("SELECT 1;\n");
            none.close();
            std::vector<double> whole, base;
            for (int r = 0; r < runs; ++r) {
                whole.push_back(shellPeakMb(shell, sql));
                base.push_back(shellPeakMb(shell, idle));
            }
            const Stats s = stats(whole), i = stats(base);
            std::printf("  sqlite3 shell, peak resident size: %.1f MB [%.1f .. %.1f] (idle shell "
                        "%.1f MB)\n",
                        s.median, s.low, s.high, i.median);
        }
        std::printf("\n");
    }
    return 0;
}
