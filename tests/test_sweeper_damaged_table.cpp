// A damaged Product table in front of an armed purge: the orphan scan says "Open Error: " with
// the reader's reason and moves no picture, where the table read as a shorter one once made the
// pictures of its lost rows look unused and purged them.
#include "DemoData.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QCheckBox>
#include <QtTest>

namespace {

constexpr int kProducts = 400;

QString N(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Put16(QByteArray& t, int at, int v) {
    t[at] = char(v & 0xff);
    t[at + 1] = char((v >> 8) & 0xff);
}

int U16(const QByteArray& t, int at) {
    return uchar(t[at]) | (uchar(t[at + 1]) << 8);
}

} // namespace

class TestSweeperDamagedTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void damagedProductTableStopsThePurge_data();
    void damagedProductTableStopsThePurge();

private:
    QScopedPointer<QTemporaryDir> FTemp;
    QString FProject;
    QString FBackup;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperDamagedTable::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperDamagedTable::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    kvtest::ProjectFolders folders;
    QVERIFY(kvtest::MakeProjectFolders(*FTemp, folders));
    FProject = folders.project;
    FBackup = folders.backup;
    QVERIFY(QDir().mkpath(FProject + QStringLiteral("/Graphics")));
    kvtest::BeginWindowTest(FBoxes);
}

void TestSweeperDamagedTable::cleanup() {
    kvtest::EndWindowTest();
}

void TestSweeperDamagedTable::damagedProductTableStopsThePurge_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("sound table") << "";
    QTest::newRow("first block field zeroed") << "first";
    QTest::newRow("chain cut") << "cut";
    QTest::newRow("block size out of range") << "size";
    QTest::newRow("record count alone stale") << "count";
}

void TestSweeperDamagedTable::damagedProductTableStopsThePurge() {
    QFETCH(QString, damage);
    // Every product names a picture of the folder; one file more is the only orphan.
    QList<QVariantList> rows;
    for (int i = 1; i <= kProducts; ++i) {
        rows.append({i, 10, QStringLiteral("Product %1").arg(i), QStringLiteral("p%1.jpg").arg(i)});
        QVERIFY(WriteFile(FProject + QStringLiteral("/Graphics/p%1.jpg").arg(i), "x"));
    }
    QVERIFY(WriteFile(FProject + QStringLiteral("/Graphics/orphan.jpg"), "o"));
    const QString table = FProject + QStringLiteral("/Product.db");
    kv::demo::WriteParadoxTable(
        table,
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 40}, {"SectionName", 'A', 60}},
        rows);
    QByteArray bytes = ReadFile(table);
    const int headerSize = U16(bytes, 0x02);
    const int blockSize = uchar(bytes[0x05]) * 0x400;
    QVERIFY(U16(bytes, 0x0C) >= 5);
    if (damage == QLatin1String("first"))
        Put16(bytes, 0x0E, 0);
    else if (damage == QLatin1String("cut"))
        Put16(bytes, headerSize + 3 * blockSize, 0); // block 4 ends the chain
    else if (damage == QLatin1String("size"))
        Put16(bytes, headerSize + 2 * blockSize + 4, 30000);
    else if (damage == QLatin1String("count"))
        Put16(bytes, 0x06, kProducts - 2); // every block sound, the header's count behind
    QVERIFY(WriteFile(table, bytes));

    TMainFrm window(TStartInfo{FTemp->path(), {}});
    window.ProjectPath = FProject;
    window.SharedPath = N(FTemp->filePath(QStringLiteral("data/Shared")));
    window.DeletedGraphicsPath = FBackup;
    window.qrySweep.Close();
    window.qrySweep.DatabaseName = FProject;
    window.qrySweep.Filtered = false;
    window.MemoSum->SetUp({20, 40, 200, 360});
    window.cbRemoveOrphans->setChecked(true);
    window.ScanOrphans();

    const QStringList lines = kvtest::MarkedParagraphs(window.MemoSum->document());
    const int catalog = lines.indexOf(QStringLiteral("{k}a) Catalog @ \\Graphics"));
    QVERIFY(catalog > 0);
    const QDir graphics(FProject + QStringLiteral("/Graphics"));
    if (damage.isEmpty()) {
        // The control: the same folder with a sound table loses its one orphan.
        QVERIFY(!graphics.exists(QStringLiteral("orphan.jpg")));
        QCOMPARE(QDir(FBackup).entryList(QDir::Files), QStringList{QStringLiteral("orphan.jpg")});
        return;
    }
    if (damage == QLatin1String("count")) {
        // Read, listed and said so; the armed purge leaves the folder as it is.
        const QString doubt = lines.value(catalog + 1);
        QVERIFY2(doubt.startsWith(QStringLiteral("{k}\t>>Table \"Product.db\": the header counts "
                                                 "398 records, its data blocks hold 400.")),
                 qPrintable(doubt));
        QCOMPARE(graphics.entryList(QDir::Files).size(), kProducts + 1);
        QVERIFY(QDir(FBackup).entryList(QDir::Files).isEmpty());
        QCOMPARE(window.OrphanCount, 1);
        return;
    }
    const QString error = lines.value(catalog + 1);
    QVERIFY2(error.startsWith(QStringLiteral("{k}Open Error: ")) &&
                 error.contains(QStringLiteral("Product.db")) &&
                 error.contains(QStringLiteral("damaged")),
             qPrintable(error));
    QCOMPARE(graphics.entryList(QDir::Files).size(), kProducts + 1);
    QVERIFY(QDir(FBackup).entryList(QDir::Files).isEmpty());
    QCOMPARE(window.OrphanCount, 0);
}

QTEST_MAIN(TestSweeperDamagedTable)
#include "test_sweeper_damaged_table.moc"
