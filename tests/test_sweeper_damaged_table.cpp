// A damaged Product table in front of an armed purge: the orphan scan says "Open Error: " with
// the reader's reason and moves no picture, where the table read as a shorter one once made the
// pictures of its lost rows look unused and purged them. A picture name field of another type
// (one byte of the header) is refused the same way: it read as blank in every row.
#include "DemoData.h"
#include "ParadoxFile.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QCheckBox>
#include <QDirIterator>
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
    void mistypedNameFieldStopsEveryAction_data();
    void mistypedNameFieldStopsEveryAction();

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

namespace {

// One picture table of each section, every row naming a picture: one in the project's folder
// and one only in Shared (for the download); each project folder holds an orphan besides.
void WriteSections(const QString& project, const QString& shared) {
    using kv::demo::WriteParadoxTable;
    WriteParadoxTable(
        project + "/Product.db",
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 40}, {"SectionName", 'A', 40}},
        {{1, 10, "Sink", "sink.jpg"}, {2, 10, "Hinge", "hinge.jpg"}});
    WriteParadoxTable(project + "/Client.db",
                      {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 40}},
                      {{1, "Archer", "archer.png"}, {1, "Baker", "baker.png"}});
    WriteParadoxTable(
        project + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 40}, {"MatImage2", 'A', 40}},
        {{20, "Oak", "oak1.jpg", "oak2.jpg"}, {20, "Ash", "ash.jpg", QVariant()}});
    WriteParadoxTable(
        project + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 8}},
        {{1, "Ground floor", "ground", "pdf"}, {1, "Roof", "roof", "pdf"}});
    for (const char* file :
         {"Graphics/sink.jpg", "Graphics/orphan.jpg", "Graphics/Logos/archer.png",
          "Graphics/Logos/orphan.png", "Graphics/Materials/oak1.jpg", "Graphics/Materials/oak2.jpg",
          "Graphics/Materials/orphan.jpg", "PlanRoom/ground.pdf", "PlanRoom/orphan.pdf"})
        WriteFile(project + "/" + file, file);
    for (const char* file : {"hinge.jpg", "Logos/baker.png", "Materials/ash.jpg", "roof.pdf"})
        WriteFile(shared + "/" + file, file);
}

// Gives one field of a table written by pxlib another type, as one changed header byte does.
void Retype(const QString& table, const QString& field, int type) {
    QByteArray bytes = ReadFile(table);
    const int fields = U16(bytes, 0x21);
    const int fieldInfo = uchar(bytes[0x39]) >= 5 ? 0x78 : 0x58;
    auto layout = kv::paradox::readTable(table);
    const int index = layout->fieldIndex(field);
    QVERIFY(index >= 0 && index < fields);
    bytes[fieldInfo + 2 * index] = char(type);
    QVERIFY(WriteFile(table, bytes));
}

// The files of a folder, and of its sub-folders when deep.
QStringList FilesBelow(const QString& folder, bool deep = true) {
    QStringList files;
    QDirIterator it(folder, QDir::Files,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

void TestSweeperDamagedTable::mistypedNameFieldStopsEveryAction_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("folder");
    QTest::newRow("SectionName a memo") << "Product.db"
                                        << "SectionName" << 0x0C << "memo"
                                        << "a) Catalog @ \\Graphics"
                                        << "Graphics";
    QTest::newRow("LogoImage a memo") << "Client.db"
                                      << "LogoImage" << 0x0C << "memo"
                                      << "b) Logos @ \\Graphics\\Logos"
                                      << "Graphics/Logos";
    QTest::newRow("MatImage2 a formatted memo") << "Material.db"
                                                << "MatImage2" << 0x0E << "memo"
                                                << "c) Materials @ \\Graphics\\Materials"
                                                << "Graphics/Materials";
    QTest::newRow("DrwExt a number") << "PlanRoom.db"
                                     << "DrwExt" << 0x06 << "number"
                                     << "d) PlanRoom @ \\PlanRoom"
                                     << "PlanRoom";
}

void TestSweeperDamagedTable::mistypedNameFieldStopsEveryAction() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(QString, heading);
    QFETCH(QString, folder);
    const QString shared = N(FTemp->filePath(QStringLiteral("data/Shared")));
    WriteSections(FProject, shared);
    Retype(FProject + "/" + table, field, type);
    const QString project = FProject + "/" + folder;
    const QStringList before = FilesBelow(project, false);

    auto window = kvtest::ProjectWindow(FTemp->path(), {FProject, shared, FBackup});
    for (QCheckBox* box :
         {window->cbRemoveOrphans, window->cbDownloadFromShared, window->cbUploadToShared})
        box->setChecked(true);
    window->ScanOrphans();
    window->ScanMissing();

    // Both scans refuse the section like a damaged table, and act on nothing in its folder.
    const QString error = QStringLiteral("{k}Open Error: Table \"%1\": field \"%2\" is a %3 field "
                                         "where a text field belongs. The table is not read.")
                              .arg(table, field, kind);
    const QStringList lines = kvtest::MarkedParagraphs(window->MemoSum->document());
    QList<int> headings;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == "{k}" + heading)
            headings << i;
    QCOMPARE(headings.size(), 2);
    for (int at : headings)
        QCOMPARE(lines.value(at + 1), error);
    QCOMPARE(FilesBelow(project, false), before);
    // The other sections were armed all the same: their orphans went and their shared
    // pictures came.
    QCOMPARE(FilesBelow(FBackup).size(), 3);
    for (const QString& downloaded :
         {QStringLiteral("Graphics/hinge.jpg"), QStringLiteral("Graphics/Logos/baker.png"),
          QStringLiteral("Graphics/Materials/ash.jpg"), QStringLiteral("PlanRoom/roof.pdf")})
        QCOMPARE(QFileInfo::exists(FProject + "/" + downloaded),
                 QFileInfo(downloaded).path() != folder);

    if (table != QLatin1String("Product.db"))
        return;
    // The rename, which names pictures of the same field, is refused in a message too.
    kv::demo::WriteParadoxTable(FProject + "/Prod_lib.db",
                                {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}},
                                {{1, 5, "Kitchen"}});
    kv::demo::WriteParadoxTable(FProject + "/Prod_cat.db",
                                {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}},
                                {{10, 1, "Base"}});
    const QStringList graphics = FilesBelow(project, false);
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    QCOMPARE(FBoxes.messages, QStringList{error.mid(3 + 12)});
    QCOMPARE(FilesBelow(project, false), graphics);
}

QTEST_MAIN(TestSweeperDamagedTable)
#include "test_sweeper_damaged_table.moc"
