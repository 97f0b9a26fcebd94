// The Catalog page with the product picture rename, and the Logo page.
#include "DemoData.h"
#include "OtherUserProcess.h"
#include "ParadoxFile.h"
#include "ReportPageText.h"
#include "SweeperFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QtTest>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

using kv::demo::FieldSpec;

namespace {

const QString Rule(40, QLatin1Char('='));

QVariant Blank() {
    return QVariant();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList FolderFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
    return names;
}

// One product of a fixture: its key, category, description and picture name.
struct ProductRow {
    int key;
    int category;
    QString description;
    QVariant picture;
};

#ifndef _WIN32
// A folder nobody may write into while the object lives: without write permission for an
// ordinary user; immutable for the superuser, who ignores permissions.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : FFolder(folder) {
        if (geteuid() != 0) {
            FLocked = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
#ifdef __linux__
        FLocked = SetImmutable(true);
#endif
    }
    ~ReadOnlyFolder() {
        Unlock();
    }
    bool Locked() const {
        return FLocked;
    }
    void Unlock() {
        if (!FLocked)
            return;
        FLocked = false;
        if (geteuid() != 0) {
            QFile::setPermissions(FFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
            return;
        }
#ifdef __linux__
        SetImmutable(false);
#endif
    }

private:
#ifdef __linux__
    bool SetImmutable(bool on) {
        const int fd = open(QFile::encodeName(FFolder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }
#endif
    QString FFolder;
    bool FLocked = false;
};
#endif

} // namespace

class TestSweeperListCatLogo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void productImageName_data();
    void productImageName();
    void productImageNameTellsBlanksApart();

    void catalogPageLinesAndColours();
    void dryRunWritesTestLinesAndChangesNothing();
    void armedRenameCopiesAndRelinks();
    void armedRenameNeverReplacesAFile();
    void renameWhoseCopyFailsKeepsTheTestTag();
    void renameIntoAReadOnlyFolderKeepsTheTestTag();
    void renameThatCannotBePostedShowsTheMessage();
    void renameLeavesARowAnotherUserChanged();
    void rowThatCannotBeWrittenLeavesNoCopy_data();
    void rowThatCannotBeWrittenLeavesNoCopy();
    void missingTableShowsTheMessage_data();
    void missingTableShowsTheMessage();

    void logoPageLinesAndColours();
    void logoWithoutClientTypesWritesFrameOnly();

    void catalogOfManyProductsFindsRowsByIndex();

    void demoProjectLogoPage();
    void demoProjectRenameLosesNoPictureAndNoRow();

private:
    QString Graphics() const { return FProject + QStringLiteral("/Graphics"); }
    QString ProductFile() const { return FProject + QStringLiteral("/Product.db"); }
    void WriteCatalog(const QList<QVariantList>& libraries, const QList<QVariantList>& categories,
                      const QList<ProductRow>& products, int sectionNameSize = 60);
    void WriteLogos(const QList<QVariantList>& types, const QList<QVariantList>& clients);
    // The page's paragraphs after the frame's header and legend (and heading, if any).
    static QStringList Body(const ReportPage* page);
    // The SectionName of each product, read back by a query of its own.
    QStringList SectionNames() const;
    std::unique_ptr<TMainFrm> Window();
    // A demo data folder of one project in place of the test's own; its project folder.
    QString UseDemoProject();

    QScopedPointer<QTemporaryDir> FTemp;
    QString FData;
    QString FProject;
    QString FShared;
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperListCatLogo::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperListCatLogo::init() {
    FTemp.reset(new QTemporaryDir);
    FData = kvtest::Native(FTemp->filePath(QStringLiteral("data")));
    FProject = kvtest::Native(FData + QStringLiteral("/Projects/P1"));
    FShared = kvtest::Native(FData + QStringLiteral("/Shared"));
    QDir().mkpath(Graphics() + QStringLiteral("/Logos"));
    QDir().mkpath(FShared + QStringLiteral("/Logos"));
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), FData);
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);
}

void TestSweeperListCatLogo::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

void TestSweeperListCatLogo::WriteCatalog(const QList<QVariantList>& libraries,
                                          const QList<QVariantList>& categories,
                                          const QList<ProductRow>& products, int sectionNameSize) {
    kv::demo::WriteParadoxTable(FProject + QStringLiteral("/Prod_lib.db"),
                                {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}},
                                libraries);
    kv::demo::WriteParadoxTable(FProject + QStringLiteral("/Prod_cat.db"),
                                {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}},
                                categories);
    QList<QVariantList> rows;
    for (const ProductRow& p : products)
        rows.append({p.key, p.category, p.description, p.picture});
    kv::demo::WriteParadoxTable(ProductFile(),
                                {{"Link_prod", 'I'},
                                 {"Link_cat", 'I'},
                                 {"Desct", 'A', 60},
                                 {"SectionName", 'A', sectionNameSize}},
                                rows);
}

void TestSweeperListCatLogo::WriteLogos(const QList<QVariantList>& types,
                                        const QList<QVariantList>& clients) {
    kv::demo::WriteParadoxTable(FProject + QStringLiteral("/Cl_Type.db"),
                                {{"LinkClientType", 'I'}, {"ClientTypeDesc", 'A', 40}}, types);
    kv::demo::WriteParadoxTable(
        FProject + QStringLiteral("/Client.db"),
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 40}}, clients);
}

QStringList TestSweeperListCatLogo::Body(const ReportPage* page) {
    const QStringList all = kvtest::MarkedParagraphs(page->document());
    // Header (3), the framed legend (rule, title, three lines, rule, empty line).
    return all.mid(3 + 7);
}

QStringList TestSweeperListCatLogo::SectionNames() const {
    kv::TQuery q;
    q.DatabaseName = FProject;
    q.SQL.Add(QStringLiteral("SELECT * FROM Product ORDER BY Link_prod"));
    q.Open();
    QStringList names;
    const int n = q.RecordCount();
    for (int i = 0; i < n; ++i) {
        names << q.FieldByName(QStringLiteral("SectionName")).AsString();
        q.Next();
    }
    return names;
}

std::unique_ptr<TMainFrm> TestSweeperListCatLogo::Window() {
    auto window = std::make_unique<TMainFrm>(TStartInfo{FTemp->path(), {}});
    {
        const QSignalBlocker blocker(window->comboProjects);
        window->comboProjects->addItem(QStringLiteral("Kitchen Remodel"));
    }
    window->ProjectPath = FProject;
    window->SharedPath = FShared;
    return window;
}

// ---------------------------------------------------------------------------------------------

void TestSweeperListCatLogo::productImageName_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");
    QTest::newRow("example") << "Base Cabinets"
                             << "Sink Base 36"
                             << "basecabinets_2057183634";
    QTest::newRow("description case ignored") << "Base Cabinets"
                                              << "SINK BASE 36"
                                              << "basecabinets_2057183634";
    QTest::newRow("category letters and digits only") << "Base-Cabinets (2)!"
                                                      << "Sink Base 36"
                                                      << "basecabinets2_2057183634";
    QTest::newRow("category without letters or digits") << "--- ***"
                                                        << "Sink Base 36"
                                                        << "_2057183634";
    // The one hash without a positive counterpart keeps its minus sign.
    QTest::newRow("hash -2147483648") << "Base Cabinets"
                                      << "Sink Base 1942 OY5Y"
                                      << "basecabinets_-2147483648";
    // The hash is of the Windows-1252 bytes; accented letters keep their case.
    QTest::newRow("accents as single bytes") << "Portes"
                                             << "Porte d'entrée chêne"
                                             << "portes_812621296";
    QTest::newRow("empty description") << "Doors"
                                       << ""
                                       << "doors_0";
}

void TestSweeperListCatLogo::productImageName() {
    QFETCH(QString, category);
    QFETCH(QString, description);
    QFETCH(QString, name);
    QCOMPARE(TMainFrm::ProductImageName(category, description), name);
}

void TestSweeperListCatLogo::productImageNameTellsBlanksApart() {
    QVERIFY(TMainFrm::ProductImageName(QStringLiteral("Base Cabinets"),
                                       QStringLiteral("Sink Base 36 ")) !=
            TMainFrm::ProductImageName(QStringLiteral("Base Cabinets"),
                                       QStringLiteral("Sink Base 36")));
    QCOMPARE(TMainFrm::ProductImageName(QStringLiteral("Base Cabinets"),
                                        QStringLiteral("Sink Base 36 ")),
             QStringLiteral("basecabinets_1139008196"));
}

// ---------------------------------------------------------------------------------------------

void TestSweeperListCatLogo::catalogPageLinesAndColours() {
    WriteCatalog({{1, 5, "Kitchen"}, {2, 5, "Bath"}, {3, 6, "Archive"}},
                 {{10, 1, "Base Cabinets"}, {11, 1, "Empty category"}, {30, 3, "Old"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"},
                  {2, 10, "Wall Unit", "wall.jpg"},
                  {3, 10, "Tall Unit", "tall.jpg"},
                  {4, 10, "Drawer", "missing.jpg"},
                  {5, 10, "Plain", Blank()},
                  {6, 10, "Escape", "../sink36.jpg"},
                  {7, 30, "Archived", "old.jpg"}});
    QVERIFY(kvtest::TouchFile(Graphics() + "/sink36.jpg"));
    QVERIFY(kvtest::TouchFile(FShared + "/SINK36.JPG"));
    QVERIFY(kvtest::TouchFile(Graphics() + "/Wall.jpg"));
    QVERIFY(kvtest::TouchFile(FShared + "/tall.jpg"));
    QVERIFY(kvtest::TouchFile(FShared + "/Logos/missing.jpg"));
    auto window = Window();
    window->MemoCat->Line(QStringLiteral("last run"));
    window->ListCatalog();

    QCOMPARE(
        Body(window->MemoCat),
        (QStringList{"{k}\t**PRODUCTS**", "{k}Bath", "", "{k}Kitchen", "{k}\tBase Cabinets",
                     "{k}\t\tDrawer\t[{r}missing.jpg{k}]", "{k}\t\tEscape\t[{r}../sink36.jpg{k}]",
                     "{k}\t\tPlain", "{k}\t\tSink Base 36\t[{b}sink36.jpg{k}]",
                     "{k}\t\tTall Unit\t[{g}tall.jpg{k}]", "{k}\t\tWall Unit\t[wall.jpg]",
                     "{k}\tEmpty category", "", "{k}DONE.", ""}));
    const QStringList all = kvtest::MarkedParagraphs(window->MemoCat->document());
    QCOMPARE(all.first(), QStringLiteral("{k}Graphics for project: Kitchen Remodel"));
    QCOMPARE(all.at(4), QStringLiteral("{k}** Catalog ** Graphics legend."));
    QCOMPARE(window->ProgressBar1->maximum(), 2);
    QCOMPARE(window->ProgressBar1->value(), 2);
    QCOMPARE(window->StatusText(0), QStringLiteral("CATALOG"));
    QCOMPARE(window->StatusText(1), QStringLiteral("Kitchen"));
    QVERIFY(FBoxes.messages.isEmpty());
    QVERIFY(!window->qryLv1.Active() && !window->qryLv2.Active() && !window->qryItem.Active());
}

// The products of the rename cases, all in library Kitchen, category Base Cabinets.
static const QList<ProductRow> RenameCases = {
    {1, 10, "Sink Base 36", "sink36.jpg"},
    {2, 10, "Corner Unit", "corner.JPG"},
    {3, 10, "Default one", "default.gif"},
    {4, 10, "Default two", "Default.JPG"},
    {5, 10, "Default three", "DEFAULT"},
    {6, 10, "SINK BASE 36", "KTCH_basecabinets_2057183634.png"}, // named already
    {7, 10, "Shared only", "shared.jpg"},
    {8, 10, "Nowhere", "gone.jpg"},
    {9, 10, "Escape", "../outside.jpg"},
};

static QString SystematicName(const QString& description, const QString& ext) {
    return QStringLiteral("KTCH_") +
           TMainFrm::ProductImageName(QStringLiteral("Base Cabinets"), description) + ext;
}

void TestSweeperListCatLogo::dryRunWritesTestLinesAndChangesNothing() {
    QList<ProductRow> products = RenameCases;
    // Same name but for letter case: it is due a rename line.
    products.append({10, 10, "sink base 36", "ktch_basecabinets_2057183634.png"});
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}}, products);
    for (const char* file : {"sink36.jpg", "corner.JPG", "default.gif", "Default.JPG", "DEFAULT",
                             "KTCH_basecabinets_2057183634.png"})
        QVERIFY(WriteBytes(Graphics() + "/" + file, QByteArray(file)));
    QVERIFY(kvtest::TouchFile(FShared + "/shared.jpg"));
    QVERIFY(kvtest::TouchFile(FProject + "/outside.jpg"));
    const QStringList before = FolderFiles(Graphics());
    const QByteArray table = ReadAll(ProductFile());

    auto window = Window();
    window->cbRenameProd->setEnabled(true);
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(true);
    window->ListCatalog();

    const QString corner = SystematicName("Corner Unit", ".JPG");
    QCOMPARE(corner.right(4), QStringLiteral(".JPG"));
    QCOMPARE(
        Body(window->MemoCat),
        (QStringList{"{k}\t**PRODUCTS**", "{k}Kitchen", "{k}\tBase Cabinets",
                     "{k}\t\tCorner Unit\t[corner.JPG]", "{k}\t\t\t  **TEST** " + corner,
                     "{k}\t\tDefault one\t[default.gif]", "{k}\t\tDefault three\t[DEFAULT]",
                     "{k}\t\tDefault two\t[Default.JPG]", "{k}\t\tEscape\t[{r}../outside.jpg{k}]",
                     "{k}\t\tNowhere\t[{r}gone.jpg{k}]", "{k}\t\tShared only\t[{g}shared.jpg{k}]",
                     "{k}\t\tSINK BASE 36\t[KTCH_basecabinets_2057183634.png]",
                     "{k}\t\tSink Base 36\t[sink36.jpg]",
                     "{k}\t\t\t  **TEST** KTCH_basecabinets_2057183634.jpg",
                     "{k}\t\tsink base 36\t[ktch_basecabinets_2057183634.png]",
                     "{k}\t\t\t  **TEST** KTCH_basecabinets_2057183634.png", "", "{k}DONE.", ""}));
    QCOMPARE(FolderFiles(Graphics()), before);
    QCOMPARE(ReadAll(ProductFile()), table);
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListCatLogo::armedRenameCopiesAndRelinks() {
    WriteCatalog({{1, 5, "Kitchen"}, {2, 5, "Oak"}, {3, 5, "!!"}},
                 {{10, 1, "Base Cabinets"}, {20, 2, "***"}, {30, 3, "Tops"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"},
                  {2, 10, "SINK BASE 36", "other.jpg"}, // comes to the same new name
                  {3, 10, "Corner Unit", "Corner.JPG"},
                  {4, 20, "Sink Base 36", "oak.png"},
                  {5, 30, "Worktop", "top.jpg"},
                  {6, 10, "Wall Unit", "sink36.jpg"}}); // shares the picture of product 1
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    QVERIFY(WriteBytes(Graphics() + "/other.jpg", "other picture"));
    QVERIFY(WriteBytes(Graphics() + "/corner.jpg", "corner picture")); // other letter case
    QVERIFY(WriteBytes(Graphics() + "/oak.png", "oak picture"));
    QVERIFY(WriteBytes(Graphics() + "/top.jpg", "top picture"));
    const QByteArray before = ReadAll(ProductFile());

    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));

    const QString sink = QStringLiteral("KTCH_basecabinets_2057183634.jpg");
    const QString corner = SystematicName("Corner Unit", ".JPG");
    const QString wall = SystematicName("Wall Unit", ".jpg");
    const QString oak = QStringLiteral("OK00__2057183634.png");
    const QString top = QStringLiteral("0000_tops_") +
                        TMainFrm::ProductImageName(QString(), QStringLiteral("Worktop")).mid(1) +
                        ".jpg";
    QCOMPARE(Body(window->MemoCat), (QStringList{"{k}\t**PRODUCTS**",
                                                 "{k}!!",
                                                 "{k}\tTops",
                                                 "{k}\t\tWorktop\t[top.jpg]",
                                                 "{k}\t\t\t  **RENAMED** " + top,
                                                 "",
                                                 "{k}Kitchen",
                                                 "{k}\tBase Cabinets",
                                                 "{k}\t\tCorner Unit\t[Corner.JPG]",
                                                 "{k}\t\t\t  **RENAMED** " + corner,
                                                 "{k}\t\tSINK BASE 36\t[other.jpg]",
                                                 "{k}\t\t\t  **RENAMED** " + sink,
                                                 "{k}\t\tSink Base 36\t[sink36.jpg]",
                                                 "{k}\t\t\t  **TEST** " + sink,
                                                 "{k}\t\tWall Unit\t[sink36.jpg]",
                                                 "{k}\t\t\t  **RENAMED** " + wall,
                                                 "",
                                                 "{k}Oak",
                                                 "{k}\t***",
                                                 "{k}\t\tSink Base 36\t[oak.png]",
                                                 "{k}\t\t\t  **RENAMED** " + oak,
                                                 "",
                                                 "{k}DONE.",
                                                 ""}));

    // Each new file is a copy; every old file stays.
    QCOMPARE(ReadAll(Graphics() + "/" + sink), QByteArray("other picture"));
    QCOMPARE(ReadAll(Graphics() + "/" + corner), QByteArray("corner picture"));
    QCOMPARE(ReadAll(Graphics() + "/" + wall), QByteArray("sink picture"));
    QCOMPARE(ReadAll(Graphics() + "/" + oak), QByteArray("oak picture"));
    QCOMPARE(ReadAll(Graphics() + "/" + top), QByteArray("top picture"));
    for (const char* old : {"sink36.jpg", "other.jpg", "corner.jpg", "oak.png", "top.jpg"})
        QVERIFY2(QFileInfo(Graphics() + "/" + old).isFile(), old);

    // The table read afresh: only the renamed rows changed, and only their SectionName bytes.
    QCOMPARE(SectionNames(), (QStringList{"sink36.jpg", sink, corner, oak, top, wall}));
    const QByteArray after = ReadAll(ProductFile());
    QCOMPARE(after.size(), before.size());
    auto table = kv::paradox::readTable(ProductFile());
    const int field = table->fieldIndex(QStringLiteral("SectionName"));
    QList<QPair<qint64, qint64>> ranges;
    for (size_t r = 0; r < table->rows.size(); ++r) {
        const qint64 start = table->recordOffsets[r] + table->fields[size_t(field)].offset;
        ranges.append({start, start + table->fields[size_t(field)].size});
    }
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        bool inField = false;
        for (const auto& range : ranges)
            inField = inField || (i >= range.first && i < range.second);
        QVERIFY2(inField, qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }

    // The next run shows the new names without rename lines.
    window->ListCatalog();
    const QStringList again = Body(window->MemoCat);
    QVERIFY(again.contains("{k}\t\tWall Unit\t[" + wall + "]"));
    QCOMPARE(again.filter(QStringLiteral("**RENAMED**")), QStringList());
    QCOMPARE(again.filter(QStringLiteral("**TEST**")),
             QStringList{"{k}\t\t\t  **TEST** " + sink}); // product 1 still waits for its name
}

void TestSweeperListCatLogo::armedRenameNeverReplacesAFile() {
    const QString sink = QStringLiteral("KTCH_basecabinets_2057183634.jpg");
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}, {2, 10, "Tap", "tap.jpg"}});
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    QVERIFY(WriteBytes(Graphics() + "/tap.jpg", "tap picture"));
    // Another product's picture already bears the new name, in another letter case.
    QVERIFY(WriteBytes(Graphics() + "/" + sink.toLower(), "someone else's picture"));
    const QByteArray before = ReadAll(ProductFile());

    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();

    const QStringList body = Body(window->MemoCat);
    QVERIFY(body.contains("{k}\t\t\t  **TEST** " + sink));
    QCOMPARE(ReadAll(Graphics() + "/" + sink.toLower()), QByteArray("someone else's picture"));
    QVERIFY(!QFileInfo::exists(Graphics() + "/" + sink) || sink == sink.toLower());
    QCOMPARE(SectionNames().first(), QStringLiteral("sink36.jpg"));
    QCOMPARE(ReadAll(Graphics() + "/sink36.jpg"), QByteArray("sink picture"));
    QVERIFY(body.filter(QStringLiteral("**RENAMED**")).size() == 1); // the tap goes on
    QVERIFY(ReadAll(ProductFile()) != before);
}

void TestSweeperListCatLogo::renameWhoseCopyFailsKeepsTheTestTag() {
#ifdef _WIN32
    QSKIP("needs a file size limit and a named pipe");
#else
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}, {2, 10, "Tap", "tap.jpg"}});
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", QByteArray(64 * 1024, 's')));
    // A name the folder lists that is no picture at all: it is never copied.
    QCOMPARE(mkfifo(QFile::encodeName(Graphics() + "/tap.jpg").constData(), 0644), 0);
    const QByteArray before = ReadAll(ProductFile());
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    // Files may not grow past 8 KiB while the listing runs: the copy fails part-way, as on a
    // full disk, and that holds for root too.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    window->ListCatalog();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    const QStringList body = Body(window->MemoCat);
    QVERIFY(body.contains("{k}\t\t\t  **TEST** KTCH_basecabinets_2057183634.jpg"));
    QVERIFY(body.contains("{k}\t\tTap\t[{r}tap.jpg{k}]"));
    QCOMPARE(body.filter("\t\t\t  **").size(), 1);
    // Nothing is left of the failed copy, not even a hidden temporary file.
    QCOMPARE(QDir(Graphics()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
             (QStringList{"sink36.jpg", "tap.jpg"}));
    QCOMPARE(ReadAll(ProductFile()), before);
    QVERIFY(FBoxes.messages.isEmpty());
#endif
}

void TestSweeperListCatLogo::renameIntoAReadOnlyFolderKeepsTheTestTag() {
#ifdef _WIN32
    QSKIP("folder permissions are POSIX here");
#else
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}});
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    const QByteArray before = ReadAll(ProductFile());
    ReadOnlyFolder locked(Graphics());
    if (!locked.Locked())
        QSKIP("the folder cannot be made read-only for this user");
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    locked.Unlock();
    QVERIFY(Body(window->MemoCat).contains("{k}\t\t\t  **TEST** KTCH_basecabinets_2057183634.jpg"));
    QCOMPARE(FolderFiles(Graphics()), QStringList{"sink36.jpg"});
    QCOMPARE(ReadAll(Graphics() + "/sink36.jpg"), QByteArray("sink picture"));
    QCOMPARE(ReadAll(ProductFile()), before);
    QVERIFY(FBoxes.messages.isEmpty());
#endif
}

void TestSweeperListCatLogo::renameThatCannotBePostedShowsTheMessage() {
    // A SectionName field too narrow for the new name: the layer refuses the post.
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}, {2, 10, "Tap", "tap.jpg"}}, 20);
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    const QByteArray before = ReadAll(ProductFile());
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    QCOMPARE(FBoxes.messages.size(), 1);
    QCOMPARE(ReadAll(ProductFile()), before);
    QCOMPARE(ReadAll(Graphics() + "/sink36.jpg"), QByteArray("sink picture"));
    QCOMPARE(FolderFiles(Graphics()), QStringList{"sink36.jpg"}); // no copy for the refused row
    // The body ended on the product's unfinished line; the frame still closes the page.
    const QStringList body = Body(window->MemoCat);
    QCOMPARE(body.mid(body.size() - 3), (QStringList{"{k}\t\tSink Base 36\t[", "{k}DONE.", ""}));
    QVERIFY(!window->qryItem.Active());
}

void TestSweeperListCatLogo::renameLeavesARowAnotherUserChanged() {
#ifdef _WIN32
    QSKIP("the other user is a forked process");
#else
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}, {2, 10, "Tap", "tap.jpg"}});
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    QVERIFY(WriteBytes(Graphics() + "/tap.jpg", "tap picture"));
    const QString sink = QStringLiteral("KTCH_basecabinets_2057183634.jpg");
    const QString tap = SystematicName("Tap", ".jpg");
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    // After the listing has read the sink's row, another user of the product gives it another
    // picture in place, under the record's lock.
    const kvtest::RecordRange record =
        kvtest::RecordOfKey(ProductFile(), QStringLiteral("Link_prod"), 1);
    const qint64 field = kvtest::FieldOffset(ProductFile(), QStringLiteral("SectionName"), record);
    bool written = false;
    window->OnRenameStep = [&](TMainFrm::TRenameStep step, const QString& newName) {
        if (step == TMainFrm::TRenameStep::LockingRow && newName == sink)
            written = kvtest::AnotherUserWrites(ProductFile(), record, field,
                                                QByteArray("theirs.jpg").leftJustified(60, '\0'));
    };
    window->ListCatalog();
    QVERIFY(written);

    // Their picture stands; nothing was copied for the row, and its line says why. The
    // listing goes on with the next product.
    const QStringList body = Body(window->MemoCat);
    QVERIFY2(
        body.contains("{k}\t\t\t  **TEST** " + sink + " (the row was changed by another user)"),
        qPrintable(body.join('\n')));
    QVERIFY(body.contains("{k}\t\t\t  **RENAMED** " + tap));
    QCOMPARE(SectionNames(), (QStringList{"theirs.jpg", tap}));
    QCOMPARE(FolderFiles(Graphics()), (QStringList{tap, "sink36.jpg", "tap.jpg"}));
    QVERIFY(FBoxes.messages.isEmpty());
#endif
}

void TestSweeperListCatLogo::rowThatCannotBeWrittenLeavesNoCopy_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // Marked read-only: the table's writer refuses it, for the superuser too.
    QTest::newRow("read-only table") << "read-only"
                                     << "read-only";
    QTest::newRow("record locked by another user") << "locked"
                                                   << "locked by another user";
    // A program that ignores record locks changes the row once its picture is copied: the write
    // is refused after the copy.
    QTest::newRow("row changed behind the lock") << "behind"
                                                 << "changed by another user";
}

void TestSweeperListCatLogo::rowThatCannotBeWrittenLeavesNoCopy() {
#ifdef _WIN32
    QSKIP("the other user is a forked process");
#else
    QFETCH(QString, fault);
    QFETCH(QString, message);
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}});
    QVERIFY(WriteBytes(Graphics() + "/sink36.jpg", "sink picture"));
    const kvtest::RecordRange record =
        kvtest::RecordOfKey(ProductFile(), QStringLiteral("Link_prod"), 1);
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    kvtest::AnotherUserHoldsLock holder;
    if (fault == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(ProductFile(), QFileDevice::ReadOwner |
                                                         QFileDevice::ReadGroup |
                                                         QFileDevice::ReadOther));
    if (fault == QLatin1String("locked"))
        QVERIFY(holder.Hold(ProductFile(), record));
    window->OnRenameStep = [&](TMainFrm::TRenameStep step, const QString&) {
        if (fault != QLatin1String("behind") || step != TMainFrm::TRenameStep::PictureCopied)
            return;
        QFile table(ProductFile());
        QVERIFY(table.open(QIODevice::ReadWrite));
        table.seek(kvtest::FieldOffset(ProductFile(), QStringLiteral("Desct"), record));
        table.write("Sink Base 42");
    };
    window->ListCatalog();
    holder.Release();
    QFile::setPermissions(ProductFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY2(FBoxes.messages.first().contains(message), qPrintable(FBoxes.messages.first()));
    QCOMPARE(FolderFiles(Graphics()), QStringList{"sink36.jpg"});
    QCOMPARE(ReadAll(Graphics() + "/sink36.jpg"), QByteArray("sink picture"));
    QCOMPARE(SectionNames(), QStringList{"sink36.jpg"});
    QVERIFY(kvtest::AnotherUserCanLock(ProductFile(), record)); // the sweep let go of the row
#endif
}

void TestSweeperListCatLogo::missingTableShowsTheMessage_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("catalog");
    QTest::newRow("Product") << "Product.db" << true;
    QTest::newRow("Prod_lib") << "Prod_lib.db" << true;
    QTest::newRow("Cl_Type") << "Cl_Type.db" << false;
}

void TestSweeperListCatLogo::missingTableShowsTheMessage() {
    QFETCH(QString, table);
    QFETCH(bool, catalog);
    WriteCatalog({{1, 5, "Kitchen"}}, {{10, 1, "Base Cabinets"}},
                 {{1, 10, "Sink Base 36", "sink36.jpg"}});
    WriteLogos({{1, "Architects"}}, {{1, "Archer", "archer.png"}});
    QVERIFY(QFile::remove(FProject + "/" + table));
    auto window = Window();
    ReportPage* page = catalog ? window->MemoCat : window->MemoLogo;
    if (catalog)
        window->ListCatalog();
    else
        window->ListLogos();
    QCOMPARE(FBoxes.messages.size(), 1);
    QVERIFY(FBoxes.errors.isEmpty());
    QStringList expected;
    if (catalog)
        expected << "{k}\t**PRODUCTS**";
    expected << "{k}DONE."
             << "";
    QCOMPARE(Body(page), expected);
    QVERIFY(!window->qryLv1.Active());
}

// ---------------------------------------------------------------------------------------------

void TestSweeperListCatLogo::logoPageLinesAndColours() {
    WriteLogos({{1, "Architects"}, {2, "builders"}, {3, "Empty type"}},
               {{1, "Zed & Co", "both.png"},
                {1, "Archer", "project.png"},
                {2, "Builders Ltd", "shared.png"},
                {2, "Mason", "nowhere.png"},
                {2, "Root", "root.png"},
                {2, "Cole", Blank()},
                {1, "O'Neill", "../both.png"}});
    for (const char* f : {"Logos/both.png", "Logos/PROJECT.PNG", "Logos/../root.png"})
        QVERIFY(kvtest::TouchFile(Graphics() + "/" + f));
    for (const char* f : {"Logos/Both.png", "Logos/shared.png", "root.png"})
        QVERIFY(kvtest::TouchFile(FShared + "/" + f));
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    const QStringList before = FolderFiles(Graphics() + "/Logos");
    window->ListLogos();

    QCOMPARE(Body(window->MemoLogo),
             (QStringList{"{k}Architects", "{k}\tArcher\t[project.png]",
                          "{k}\tO'Neill\t[{r}../both.png{k}]", "{k}\tZed & Co\t[{b}both.png{k}]",
                          "", "{k}builders", "{k}\tBuilders Ltd\t[{g}shared.png{k}]", "{k}\tCole",
                          "{k}\tMason\t[{r}nowhere.png{k}]", "{k}\tRoot\t[{r}root.png{k}]", "",
                          "{k}Empty type", "", "{k}DONE.", ""}));
    QCOMPARE(kvtest::MarkedParagraphs(window->MemoLogo->document()).at(4),
             QStringLiteral("{k}** Logo ** Graphics legend."));
    QCOMPARE(window->ProgressBar1->maximum(), 3);
    QCOMPARE(window->ProgressBar1->value(), 3);
    QCOMPARE(window->StatusText(0), QStringLiteral("LOGO"));
    QCOMPARE(window->StatusText(1), QStringLiteral("Empty type"));
    QCOMPARE(FolderFiles(Graphics() + "/Logos"), before);
    QVERIFY(!window->qryLv1.Active() && !window->qryItem.Active());
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListCatLogo::logoWithoutClientTypesWritesFrameOnly() {
    WriteLogos({}, {{1, "Archer", "archer.png"}});
    auto window = Window();
    window->ProgressBar1->setMaximum(7);
    window->ListLogos();
    QCOMPARE(Body(window->MemoLogo), (QStringList{"{k}DONE.", ""}));
    QCOMPARE(window->ProgressBar1->maximum(), 0);
}

// ---------------------------------------------------------------------------------------------

void TestSweeperListCatLogo::catalogOfManyProductsFindsRowsByIndex() {
    // 100,000 products in 20 libraries of 10 categories; every picture is renamed in the dry
    // run, so each product goes through the whole rename step but the copy.
    const int libraries = 20, categoriesPerLibrary = 10, products = 100000;
    QList<QVariantList> libs, cats;
    for (int l = 1; l <= libraries; ++l) {
        libs.append({l, 5, QStringLiteral("Library %1").arg(l, 2, 10, QLatin1Char('0'))});
        for (int c = 0; c < categoriesPerLibrary; ++c)
            cats.append({l * 100 + c, l, QStringLiteral("Category %1").arg(c)});
    }
    QList<ProductRow> rows;
    rows.reserve(products);
    for (int p = 1; p <= products; ++p) {
        const int l = 1 + p % libraries, c = (p / libraries) % categoriesPerLibrary;
        rows.append({p, l * 100 + c, QStringLiteral("Product %1").arg(p),
                     QStringLiteral("p%1.jpg").arg(p % 500)});
    }
    WriteCatalog(libs, cats, rows);
    for (int i = 0; i < 500; ++i)
        QVERIFY(kvtest::TouchFile(Graphics() + QStringLiteral("/p%1.jpg").arg(i)));
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(true);
    QElapsedTimer timer;
    timer.start();
    window->ListCatalog();
    const qint64 ms = timer.elapsed();
    qInfo("Catalog of %d products: %lld ms", products, ms);
    QVERIFY(FBoxes.messages.isEmpty());
    const QStringList lines = kvtest::PlainLines(window->MemoCat->document());
    QCOMPARE(lines.filter(QStringLiteral("**TEST**")).size(), products);
    QCOMPARE(window->ProgressBar1->value(), libraries);
}

// ---------------------------------------------------------------------------------------------

QString TestSweeperListCatLogo::UseDemoProject() {
    const QString data = kvtest::Native(FTemp->filePath(QStringLiteral("demo")));
    kv::demo::Options options;
    options.projects = 1;
    options.products = 11;
    options.pictureSize = 8;
    const kv::demo::Summary demo = kv::demo::MakeDataFolder(data, options);
    FProject = kvtest::Native(data + "/Projects/" + demo.shortNames.first());
    FShared = kvtest::Native(data + "/Shared");
    return FProject;
}

void TestSweeperListCatLogo::demoProjectLogoPage() {
    UseDemoProject();
    auto window = Window();
    window->ListLogos();
    QCOMPARE(Body(window->MemoLogo),
             (QStringList{"{k}Architects", "{k}\tArcher & Co\t[archer.png]",
                          "{k}\tBöhm Architekten\t[BOHM.PNG]", "", "{k}builders",
                          "{k}\tBuilders Ltd\t[{g}shared-logo.png{k}]",
                          "{k}\tO'Neill Build\t[{b}dup-logo.png{k}]", "", "{k}Private clients",
                          "{k}\tMr Smith\t[{r}missing-logo.png{k}]", "{k}\tMs Jones", "",
                          "{k}DONE.", ""}));
    QVERIFY(FBoxes.messages.isEmpty());
}

void TestSweeperListCatLogo::demoProjectRenameLosesNoPictureAndNoRow() {
    UseDemoProject();
    // Every picture of the folder, by its case-folded name.
    auto pictures = [this] {
        QHash<QString, QByteArray> files;
        for (const QString& name : FolderFiles(Graphics()))
            files.insert(name.toCaseFolded(), ReadAll(Graphics() + "/" + name));
        return files;
    };
    const QHash<QString, QByteArray> before = pictures();
    const QStringList namesBefore = SectionNames();
    auto window = Window();
    window->cbRenameProd->setChecked(true);
    window->cbTest->setChecked(false);
    window->ListCatalog();
    QVERIFY2(FBoxes.messages.isEmpty(), qPrintable(FBoxes.messages.join('\n')));

    const QHash<QString, QByteArray> after = pictures();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    const QStringList namesAfter = SectionNames();
    QCOMPARE(namesAfter.size(), namesBefore.size());
    int renamed = 0;
    for (int i = 0; i < namesAfter.size(); ++i) {
        if (namesAfter[i] == namesBefore[i])
            continue;
        ++renamed;
        // A new name is a bare, plain name whose file is a copy of the old picture.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z0-9]{4}_[a-z0-9]*_-?[0-9]+\\.[A-Za-z]+$"))
                     .match(namesAfter[i])
                     .hasMatch(),
                 qPrintable(namesAfter[i]));
        QVERIFY(!before.contains(namesAfter[i].toCaseFolded()));
        QCOMPARE(after.value(namesAfter[i].toCaseFolded()),
                 before.value(namesBefore[i].toCaseFolded()));
    }
    // The pictures of the project's own folder: door01 (the second product of the same
    // category and description keeps its name), Door02, bird's eye, the accented café
    // picture and dup-frame, which Shared holds too.
    QCOMPARE(renamed, 6);
    const QStringList lines = kvtest::PlainLines(window->MemoCat->document());
    QCOMPARE(lines.filter("**RENAMED**").size(), 6);
    QCOMPARE(lines.filter("**TEST**").size(), 1);
}

QTEST_MAIN(TestSweeperListCatLogo)
#include "test_sweeper_list_cat_logo.moc"
