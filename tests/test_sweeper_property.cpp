// Whole refresh runs with every action armed, over many small data folders laid out at random
// the way real ones are: names in other letter case, project folders linked into Shared or to
// another project, links whose target is gone, hard links, a Product key used by several rows,
// Shared namesakes with the same or other bytes, read-only files, earlier backups, a backup
// folder that cannot be made, and another user giving a product a picture while the purge is
// under way. Whatever the layout, the runs keep every picture:
//   - every file's bytes that existed before are still somewhere in the data or backup folder;
//   - no file of Shared is removed or changed;
//   - a file of the other project leaves its folder only as a duplicate of Shared;
//   - every Product row is byte for byte what it was (or as the other user wrote it), except
//     the rows the Catalog page says were renamed, which differ in their picture name alone;
//   - the picture the other user gave a product is still there for its row;
//   - a renamed picture holds the bytes of the file its row named.
// The seeds are fixed, so a failure reproduces; its message gives the seed and the layout.
#include "DemoData.h"
#include "ParadoxFile.h"
#include "SweeperFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <paradox.h>
}

namespace {

// Picture names; every one is written in several letter cases across tables and folders.
const QStringList BaseNames = {"a.jpg", "b.png", "c.jpg", "o'k.png", "sp ace.jpg", "d.bmp"};

QString JoinP(const QString& a, const QString& b) {
    return a + QLatin1Char('/') + b;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsRegularNoLink(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every regular file below the folder, links neither listed nor followed: path -> bytes.
QMap<QString, QByteArray> RegularFiles(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (IsRegularNoLink(path) && !path.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            files.insert(path, ReadBytes(path));
    }
    return files;
}

// Every Product row as the file stores it.
QList<QByteArray> ProductRecords(const QString& table) {
    QList<QByteArray> rows;
    pxdoc_t* doc = PX_new();
    if (doc && PX_open_file(doc, QFile::encodeName(table).constData()) == 0) {
        const int n = PX_get_num_records(doc);
        QByteArray record(PX_get_recordsize(doc), '\0');
        for (int i = 0; i < n; ++i)
            if (PX_get_record(doc, i, record.data()))
                rows << record;
        PX_close(doc);
    }
    if (doc)
        PX_delete(doc);
    return rows;
}

// The Product table's layout in this test: Link_prod, Link_cat, Desct, SectionName.
constexpr int DesctAt = 8;
constexpr int DesctSize = 40;
constexpr int PictureAt = DesctAt + DesctSize;
constexpr int PictureSize = 60;

QString AlphaField(const QByteArray& record, int at, int size) {
    QByteArray bytes = record.mid(at, size);
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromLatin1(bytes);
}

struct Renamed {
    QString description;
    QString oldName;
    QString newName;
};

// The products the Catalog page reports as renamed, with the picture name each line shows.
QList<Renamed> RenamedOnPage(const QString& page) {
    QList<Renamed> found;
    const QStringList lines = page.split(QLatin1Char('\n'));
    QString lastProduct;
    for (const QString& line : lines) {
        const QString tag = QStringLiteral("\t\t\t  **RENAMED** ");
        if (line.startsWith(tag)) {
            const int open = lastProduct.indexOf(QLatin1String("\t["));
            Renamed r;
            r.description = lastProduct.mid(2, open - 2);
            r.oldName =
                lastProduct.mid(open + 2, lastProduct.lastIndexOf(QLatin1Char(']')) - open - 2);
            r.newName = line.mid(tag.size());
            found << r;
        } else if (line.startsWith(QLatin1String("\t\t")) && line.contains(QLatin1String("\t["))) {
            lastProduct = line;
        }
    }
    return found;
}

// For a lost project file: the Shared namesakes of its paired folder that stood beside it, so
// a failure tells a duplicate deleted for a namesake of other bytes from any other loss.
QString NamesakeNote(const QString& path, const QString& shared,
                     const QMap<QString, QByteArray>& sharedBefore) {
    const QRegularExpression project(
        QStringLiteral("/Projects/[^/]+/(Graphics(/Logos|/Materials)?)/"
                       "[^/]+$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = project.match(path);
    if (!m.hasMatch())
        return QString();
    const QString sub = m.captured(2).mid(1);
    const QString folder = sub.isEmpty() ? shared : JoinP(shared, sub);
    const QString name = QFileInfo(path).fileName();
    QStringList namesakes;
    for (auto it = sharedBefore.begin(); it != sharedBefore.end(); ++it)
        if (QFileInfo(it.key()).path() == folder &&
            QFileInfo(it.key()).fileName().compare(name, Qt::CaseInsensitive) == 0)
            namesakes << it.key() + QStringLiteral(" (%1 bytes)").arg(it.value().size());
    return namesakes.isEmpty() ? QString()
                               : QStringLiteral(", beside Shared's ") + namesakes.join(", ");
}

// One random data folder; Describe() says what was made, for a failure's message.
class Layout {
public:
    Layout(quint32 seed, const QString& root) : FRandom(seed), FRoot(root) {}

    QString Data() const { return JoinP(FRoot, "data"); }
    QString Install() const { return JoinP(FRoot, "install"); }
    QString Shared() const { return JoinP(Data(), FSharedName); }
    QString Swept() const { return FSwept; }       // the project folder of the swept project
    QString Other() const { return FOther; }       // the other project's folder
    QString Graphics() const { return FGraphics; } // the swept project's Graphics folder
    bool TestOn() const { return FTestOn; }
    QString Describe() const { return FLog.join(QLatin1Char('\n')); }

    void Make() {
        FTestOn = Chance(2);
        Note(QStringLiteral("Test %1").arg(FTestOn ? "on" : "off"));
        const QString projects = JoinP(Data(), Chance(8) ? "PROJECTS" : "Projects");
        // The fixed folders in the spelling the data folder may have come with.
        const QString system = Chance(10) ? "SYSTEM" : "System";
        FSharedName = Chance(10) ? "SHARED" : "Shared";
        QDir().mkpath(JoinP(Data(), system));
        kv::demo::WriteParadoxTable(
            JoinP(Data(), system + "/ProjName.db"),
            {{"LongName", 'A', 40}, {"ShortName", 'A', 20}, {"ReservedLibrary", 'S'}},
            {{"Alpha job", "ALPHA", 0}, {"Beta job", "BETA", 0}});
        FSwept = JoinP(projects, Chance(6) ? "alpha" : "ALPHA");
        FOther = JoinP(projects, "BETA");
        Note("projects: " + FSwept + ", " + FOther);

        // Shared and its two sub-folders, each mostly present.
        MakeFolder(Shared());
        for (const char* sub : {"Logos", "Materials"})
            if (!Chance(6))
                MakeFolder(JoinP(Shared(), sub));
        FillFolder(Shared(), 5);
        FillFolder(JoinP(Shared(), "Logos"), 3);
        FillFolder(JoinP(Shared(), "Materials"), 3);
        if (Chance(3)) { // a folder in Shared where a picture's file might be
            const QString name = Pick(BaseNames);
            MakeFolder(JoinP(Shared(), Variant(name)));
        }

        // The other project: real folders with pictures and tables.
        MakeProjectFolders(FOther, false);
        WriteTables(FOther);

        // The swept project: each picture folder real, missing, or a link into Shared or to
        // the other project's folder.
        MakeProjectFolders(FSwept, true);
        WriteTables(FSwept);

        // Shared namesakes of project pictures, some the same file.
        const QMap<QString, QByteArray> inGraphics = RegularFiles(FGraphics);
        for (auto it = inGraphics.begin(); it != inGraphics.end(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            const QString target = JoinP(Shared(), Chance(2) ? name : Variant(name));
            if (QFileInfo(it.key()).dir().path() != QFileInfo(FGraphics).filePath() ||
                QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                continue;
            switch (FRandom.bounded(6)) {
            case 0:
                WriteBytes(target, it.value()); // the same bytes
                break;
            case 1:
                WriteBytes(target, NewBytes()); // other bytes under the same name
                break;
            case 2:
                if (::link(QFile::encodeName(it.key()).constData(),
                           QFile::encodeName(target).constData()) == 0)
                    Note("hard link " + target + " = " + it.key());
                break;
            case 3:
                if (QFile::link(it.key(), target))
                    Note("link " + target + " -> " + it.key());
                break;
            default:
                break;
            }
        }

        // The backup folder: made by the program, holding earlier backups, or impossible to
        // make because a file stands where a folder should be.
        const QString deleted = JoinP(Install(), "DeletedProjects");
        switch (FRandom.bounded(4)) {
        case 0:
            QDir().mkpath(Install());
            WriteBytes(deleted, "a file, not a folder");
            Note("backup folder blocked by a file at " + deleted);
            break;
        case 1:
            MakeFolder(JoinP(deleted, "Graphics"));
            FillFolder(JoinP(deleted, "Graphics"), 4);
            break;
        default:
            QDir().mkpath(Install());
            break;
        }
    }

private:
    bool Chance(int oneIn) { return FRandom.bounded(oneIn) == 0; }
    QString Pick(const QStringList& from) { return from.at(int(FRandom.bounded(from.size()))); }
    // The name in a random letter case; often as it stands.
    QString Variant(const QString& name) {
        if (Chance(2))
            return name;
        QString out = name;
        for (QChar& c : out)
            if (c.isLetter() && Chance(2))
                c = c.isUpper() ? c.toLower() : c.toUpper();
        return out;
    }
    QByteArray NewBytes() {
        return QByteArray::number(++FSerial) + QByteArray(int(FRandom.bounded(40)), 'p') + '\n';
    }
    void Note(const QString& text) { FLog << text; }
    void MakeFolder(const QString& path) {
        QDir().mkpath(path);
        Note("folder " + path);
    }
    void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        Note("file " + path + " (" + QString::number(bytes.size()) + " bytes)");
    }
    // Up to max files of random names, with now and then a read-only one or a link whose
    // target is gone. Names that differ only in letter case may stand side by side.
    void FillFolder(const QString& folder, int max) {
        if (!QFileInfo(folder).isDir())
            return;
        const int count = int(FRandom.bounded(max + 1));
        for (int i = 0; i < count; ++i) {
            const QString path = JoinP(folder, Variant(Pick(BaseNames)));
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            if (Chance(8)) {
                QFile::link(JoinP(FRoot, "gone/" + QFileInfo(path).fileName()), path);
                Note("dangling link " + path);
                continue;
            }
            WriteBytes(path, NewBytes());
            if (Chance(5)) {
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther);
                Note("read-only " + path);
            }
        }
    }
    // Graphics with Logos and Materials, and PlanRoom. Only the swept project links its
    // folders elsewhere; the other project's stay real, so no link goes round in a circle.
    void MakeProjectFolders(const QString& project, bool swept) {
        MakeFolder(project);
        const QString graphicsName = swept && Chance(8) ? "GRAPHICS" : "Graphics";
        const QString graphics = JoinP(project, graphicsName);
        if (swept)
            FGraphics = graphics;
        const QList<QPair<QString, QString>> folders = {
            {graphicsName, Shared()},
            {graphicsName + "/Logos", JoinP(Shared(), "Logos")},
            {graphicsName + "/Materials", JoinP(Shared(), "Materials")},
            {"PlanRoom", Shared()}};
        for (const auto& folder : folders) {
            const QString path = JoinP(project, folder.first);
            if (QFileInfo(path).isDir())
                continue; // reached through a link made for Graphics
            if (!QFileInfo(QFileInfo(path).path()).isDir())
                continue; // its parent is missing
            const int kind = swept ? int(FRandom.bounded(10)) : 9;
            if (kind == 0) {
                Note("no folder " + path);
            } else if (kind == 1 && QFileInfo(folder.second).isDir()) {
                QFile::link(folder.second, path);
                Note("link " + path + " -> " + folder.second);
            } else if (kind == 2) {
                const QString target =
                    JoinP(FOther, folder.first == graphicsName
                                      ? QString("Graphics")
                                      : QString(folder.first).replace(graphicsName, "Graphics"));
                if (QFileInfo(target).isDir()) {
                    QFile::link(target, path);
                    Note("link " + path + " -> " + target);
                }
            } else {
                MakeFolder(path);
                FillFolder(path, 5);
            }
        }
    }
    QVariant Name(bool allowOutside = true) {
        if (Chance(6))
            return QVariant(); // no picture
        if (allowOutside && Chance(25))
            return QStringLiteral("../") + Pick(BaseNames); // never reaches outside
        return Variant(Pick(BaseNames));
    }
    void WriteTables(const QString& project) {
        using kv::demo::WriteParadoxTable;
        WriteParadoxTable(JoinP(project, "Prod_lib.db"),
                          {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}},
                          {{1, 5, "Kitchen"}, {2, 5, "Bath"}, {3, 6, "Finishes"}});
        WriteParadoxTable(
            JoinP(project, "Prod_cat.db"),
            {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}},
            {{10, 1, "Base Cabinets"}, {11, 1, "Tops"}, {20, 2, "Taps"}, {30, 3, "Paint"}});
        // A few keys for many rows, so a key is often used by more than one row; a few
        // descriptions, so rows often look alike.
        QList<QVariantList> products;
        const int rows = int(FRandom.bounded(12));
        const QStringList descriptions = {"Sink Base 36", "Wall unit", "Tap", "Worktop oak"};
        for (int i = 0; i < rows; ++i)
            products.append({int(FRandom.bounded(1, 6)), Pick({"10", "11", "20"}).toInt(),
                             Pick(descriptions), Name()});
        WriteParadoxTable(JoinP(project, "Product.db"),
                          {{"Link_prod", 'I'},
                           {"Link_cat", 'I'},
                           {"Desct", 'A', DesctSize},
                           {"SectionName", 'A', PictureSize}},
                          products);
        QList<QVariantList> clients, materials, drawings;
        for (int i = 0, n = int(FRandom.bounded(4)); i < n; ++i)
            clients.append({1, QStringLiteral("Client %1").arg(i), Name()});
        for (int i = 0, n = int(FRandom.bounded(4)); i < n; ++i)
            materials.append({30, QStringLiteral("Material %1").arg(i), Name(), Name()});
        for (int i = 0, n = int(FRandom.bounded(3)); i < n; ++i) {
            const QString name = Variant(Pick(BaseNames));
            drawings.append({1, QStringLiteral("Drawing %1").arg(i), name.section('.', 0, 0),
                             name.section('.', 1)});
        }
        WriteParadoxTable(JoinP(project, "Cl_Type.db"),
                          {{"LinkClientType", 'I'}, {"ClientTypeDesc", 'A', 40}},
                          {{1, "Builders"}});
        WriteParadoxTable(JoinP(project, "Client.db"),
                          {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 60}},
                          clients);
        WriteParadoxTable(
            JoinP(project, "Material.db"),
            {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 60}, {"MatImage2", 'A', 60}},
            materials);
        WriteParadoxTable(JoinP(project, "Plan_Cat.db"),
                          {{"Link_PlanCat", 'I'}, {"Class", 'A', 1}, {"Name", 'A', 40}},
                          {{1, "D", "Plans"}});
        WriteParadoxTable(JoinP(project, "PlanRoom.db"),
                          {{"Link_PlanCat", 'I'},
                           {"TabCaption", 'A', 40},
                           {"DrwName", 'A', 40},
                           {"DrwExt", 'A', 10}},
                          drawings);
        Note(QStringLiteral("tables of %1: %2 products, %3 clients, %4 materials, %5 drawings")
                 .arg(project)
                 .arg(rows)
                 .arg(clients.size())
                 .arg(materials.size())
                 .arg(drawings.size()));
        for (const QVariantList& row : products)
            Note(QStringLiteral("  product key %1 cat %2 \"%3\" [%4]")
                     .arg(row[0].toInt())
                     .arg(row[1].toInt())
                     .arg(row[2].toString(), row[3].toString()));
    }

    QRandomGenerator FRandom;
    QString FRoot;
    QString FSwept, FOther, FGraphics;
    QString FSharedName = QStringLiteral("Shared");
    bool FTestOn = true;
    int FSerial = 0;
    QStringList FLog;
};

// Every file below the folder as it stands, for a failure's message.
QString Tree(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        lines << path.mid(root.size()) + (info.isSymLink() ? " -> " + info.symLinkTarget()
                                          : info.isDir()
                                              ? QStringLiteral("/")
                                              : QStringLiteral(" (%1 bytes)").arg(info.size()));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// The swept Graphics folder's files as the Catalog listing finds them (after the scans'
// copies and deletions), for the bytes a renamed picture must hold.
class PropertyWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    QString graphicsFolder;
    QMap<QString, QByteArray> graphicsAtListing;

    void ListCatalog() override {
        graphicsAtListing.clear();
        for (const QFileInfo& info :
             QDir(graphicsFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (info.isFile())
                graphicsAtListing.insert(info.fileName(), ReadBytes(info.filePath()));
        TMainFrm::ListCatalog();
    }
};

} // namespace

class TestSweeperProperty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void armedRunsKeepEveryPicture_data();
    void armedRunsKeepEveryPicture();

private:
    kv::RecordingMessageBoxes FBoxes;
    // How often each action was carried out over the seeds, and how many seeds ran: a property
    // that holds because nothing happened proves nothing.
    QMap<QString, int> FActions;
    int FSeedsRun = 0;
};

void TestSweeperProperty::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
    PX_boot();
}

void TestSweeperProperty::cleanupTestCase() {
    qInfo("actions over %d layouts: %s", FSeedsRun, qPrintable([this] {
              QStringList parts;
              for (auto it = FActions.begin(); it != FActions.end(); ++it)
                  parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
              return parts.join(QStringLiteral(", "));
          }()));
    if (FSeedsRun < 100)
        return; // a few seeds picked by hand need not meet every action
    for (const char* action :
         {"purged", "uploaded", "downloaded", "deleted", "renamed", "given by another user"})
        QVERIFY2(FActions.value(QLatin1String(action)) > 0,
                 qPrintable(QStringLiteral("no layout had anything %1").arg(action)));
}

void TestSweeperProperty::cleanup() {
    kv::setMessageBoxes(nullptr);
    kvtest::ClearProductSettings();
}

void TestSweeperProperty::armedRunsKeepEveryPicture_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 300; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestSweeperProperty::armedRunsKeepEveryPicture() {
    QFETCH(quint32, seed);
    // Every copy the actions make waits for the disk; in memory, a few hundred folders take
    // seconds instead of minutes.
    const QString shm = QStringLiteral("/dev/shm");
    const bool inMemory = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable();
    std::unique_ptr<QTemporaryDir> made =
        inMemory ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/kv-property-XXXXXX"))
                 : std::make_unique<QTemporaryDir>();
    QTemporaryDir& temp = *made;
    QVERIFY(temp.isValid());
    Layout layout(seed, temp.path());
    layout.Make();
    kvtest::ClearProductSettings();
    kvtest::SetProductSetting(QStringLiteral("DataPath"), layout.Data());
    kvtest::SetProductSetting(QStringLiteral("InstallPath"), layout.Install());
    FBoxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&FBoxes);

    const QMap<QString, QByteArray> before = RegularFiles(temp.path());
    const QMap<QString, QByteArray> sharedBefore = RegularFiles(layout.Shared());
    const QMap<QString, QByteArray> otherBefore = RegularFiles(layout.Other());
    const QString productTable = JoinP(layout.Swept(), "Product.db");
    const QList<QByteArray> rowsBefore = ProductRecords(productTable);
    const QString layoutText = layout.Describe();

    QStringList faults;
    QList<Renamed> renamed;
    ++FSeedsRun;
    // In some layouts another user gives the first product a picture of the Graphics folder,
    // under the record's lock, once the first purge has judged that folder.
    QRandomGenerator otherUser(seed);
    const bool rowChanges = otherUser.bounded(3) == 0 && !rowsBefore.isEmpty();
    QString givenPicture;
    QList<QByteArray> rowsExpected = rowsBefore;
    {
        PropertyWindow window({JoinP(temp.path(), "exe"), {}});
        window.graphicsFolder = layout.Graphics();
        window.FormActivate(); // the project change's run, nothing armed
        int run = 0;
        window.OrphansAboutToMove = [&](const QString& folder) {
            if (!rowChanges || run != 1 || !givenPicture.isEmpty() ||
                QFileInfo(folder).canonicalFilePath() !=
                    QFileInfo(layout.Graphics()).canonicalFilePath())
                return;
            const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            QStringList pictures;
            for (const QString& name : files)
                if (IsRegularNoLink(JoinP(folder, name)))
                    pictures << name;
            if (pictures.isEmpty())
                return;
            givenPicture = pictures.at(int(otherUser.bounded(pictures.size())));
            // The first row of its key is the first row itself.
            const auto table = kv::paradox::readTable(productTable);
            const QString key = table->rows[0][size_t(table->fieldIndex("Link_prod"))].toString();
            QProcess other;
            other.start(QStringLiteral(KV_ROW_WRITER),
                        {productTable, "Link_prod", key, "SectionName", givenPicture});
            if (!other.waitForFinished(30000) || other.exitCode() != 0)
                faults << "another user's write failed: " + other.readAllStandardError();
            rowsExpected = ProductRecords(productTable);
        };
        for (run = 1; run <= 2 && faults.isEmpty(); ++run) {
            for (QCheckBox* box :
                 {window.cbRemoveOrphans, window.cbDownloadFromShared, window.cbUploadToShared,
                  window.cbDeleteDups, window.cbRenameProd}) {
                box->setEnabled(true);
                box->setChecked(true);
            }
            window.cbTest->setEnabled(true);
            window.cbTest->setChecked(layout.TestOn());
            window.btnGoClick();
            const QString prefix = QStringLiteral("run %1: ").arg(run);
            const QString summary = window.MemoSum->toPlainText();
            FActions[QStringLiteral("purged")] += summary.count(QStringLiteral(">PURGED to: "));
            FActions[QStringLiteral("uploaded")] += summary.count(QStringLiteral(" to: \\Shared"));
            FActions[QStringLiteral("downloaded")] +=
                summary.count(QStringLiteral(">COPIED shared to: "));
            FActions[QStringLiteral("deleted")] += summary.count(QStringLiteral("\t\t>DELETED"));

            // A renamed picture holds the bytes of the file its row named: that spelling when
            // it exists, else its only case variant.
            const QList<Renamed> renamedNow = RenamedOnPage(window.MemoCat->toPlainText());
            const QMap<QString, QByteArray>& graphics = window.graphicsAtListing;
            if (layout.TestOn() && !renamedNow.isEmpty())
                faults << prefix + "a rename was carried out with \"Test\" ticked";
            for (const Renamed& r : renamedNow) {
                QStringList variants;
                for (auto it = graphics.begin(); it != graphics.end(); ++it)
                    if (it.key().compare(r.oldName, Qt::CaseInsensitive) == 0)
                        variants << it.key();
                const QString source = graphics.contains(r.oldName) ? r.oldName
                                       : variants.size() == 1       ? variants.first()
                                                                    : QString();
                if (source.isEmpty())
                    faults << prefix + "renamed " + r.oldName + " to " + r.newName +
                                  " with no single file to copy (" + variants.join(", ") + ")";
                else if (ReadBytes(JoinP(layout.Graphics(), r.newName)) != graphics[source])
                    faults << prefix + r.newName + " does not hold the bytes of " + source;
            }
            renamed += renamedNow;
            FActions[QStringLiteral("renamed")] += renamedNow.size();
            FActions[QStringLiteral("error boxes")] += FBoxes.errors.size();
            FActions[QStringLiteral("message boxes")] += FBoxes.messages.size();
            FBoxes = kv::RecordingMessageBoxes();

            // Every file's bytes are still somewhere.
            const QMap<QString, QByteArray> after = RegularFiles(temp.path());
            QSet<QByteArray> present;
            for (const QByteArray& bytes : after)
                present.insert(bytes);
            for (auto it = before.begin(); it != before.end(); ++it)
                if (!present.contains(it.value()))
                    faults << prefix + "the bytes of " + it.key() + " are lost" +
                                  NamesakeNote(it.key(), layout.Shared(), sharedBefore);

            // Shared keeps every file as it was.
            for (auto it = sharedBefore.begin(); it != sharedBefore.end(); ++it)
                if (!IsRegularNoLink(it.key()) || ReadBytes(it.key()) != it.value())
                    faults << prefix + "Shared's " + it.key() + " was removed or changed";

            // The other project loses a file only as a duplicate of its Shared namesake.
            for (auto it = otherBefore.begin(); it != otherBefore.end(); ++it) {
                if (IsRegularNoLink(it.key()) && ReadBytes(it.key()) == it.value())
                    continue;
                const QString relative = it.key().mid(layout.Other().size() + 1);
                const QString folder = QFileInfo(relative).path();
                const QString pairedShared = folder == QLatin1String("Graphics") ? layout.Shared()
                                             : folder == QLatin1String("Graphics/Logos")
                                                 ? JoinP(layout.Shared(), "Logos")
                                             : folder == QLatin1String("Graphics/Materials")
                                                 ? JoinP(layout.Shared(), "Materials")
                                                 : QString();
                bool duplicate = false;
                if (!pairedShared.isEmpty())
                    for (const QFileInfo& info : QDir(pairedShared).entryInfoList(QDir::Files))
                        duplicate =
                            duplicate || (info.isFile() &&
                                          info.fileName().compare(QFileInfo(relative).fileName(),
                                                                  Qt::CaseInsensitive) == 0);
                if (!duplicate)
                    faults << prefix + "the other project's " + it.key() + " was moved or changed";
            }

            // The picture another user gave a product during the purge stays, under its name
            // or, once renamed, under the row's new name; or Shared holds it.
            if (!givenPicture.isEmpty()) {
                const QString name =
                    AlphaField(ProductRecords(productTable).value(0), PictureAt, PictureSize);
                bool found = false;
                for (const QString& folder : {layout.Graphics(), layout.Shared()})
                    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
                        found = found || info.fileName().compare(name, Qt::CaseInsensitive) == 0;
                if (!found)
                    faults << prefix + "the first product names " + name + " (given " +
                                  givenPicture + " by another user), which is gone";
            }

            // Every Product row is as it was, but the renamed ones, which differ in their
            // picture name alone, each as one line of the page says.
            const QList<QByteArray> rowsAfter = ProductRecords(productTable);
            const QList<QByteArray>& rowsBefore = rowsExpected;
            if (rowsAfter.size() != rowsBefore.size()) {
                faults << prefix + QStringLiteral("the Product table holds %1 rows, not %2")
                                       .arg(rowsAfter.size())
                                       .arg(rowsBefore.size());
            } else {
                QList<Renamed> unclaimed = renamed;
                for (int i = 0; i < rowsBefore.size(); ++i) {
                    const QByteArray& was = rowsBefore[i];
                    const QByteArray& is = rowsAfter[i];
                    if (was == is)
                        continue;
                    const QString description = AlphaField(was, DesctAt, DesctSize);
                    const QString oldName = AlphaField(was, PictureAt, PictureSize);
                    const QString newName = AlphaField(is, PictureAt, PictureSize);
                    bool claimed = false;
                    if (was.left(PictureAt) == is.left(PictureAt))
                        for (int k = 0; k < unclaimed.size() && !claimed; ++k)
                            if (unclaimed[k].description == description &&
                                unclaimed[k].oldName == oldName &&
                                unclaimed[k].newName == newName) {
                                unclaimed.removeAt(k);
                                claimed = true;
                            }
                    if (!claimed)
                        faults << prefix + QStringLiteral("Product row %1 (\"%2\" [%3]) changed to "
                                                          "[%4] without its rename line")
                                               .arg(i)
                                               .arg(description, oldName, newName);
                }
                for (const Renamed& r : unclaimed)
                    faults << prefix + "the page says \"" + r.description + "\" [" + r.oldName +
                                  "] was renamed to " + r.newName + ", but no row says so";
            }
        }
    }
    if (!givenPicture.isEmpty())
        ++FActions[QStringLiteral("given by another user")];
    if (!faults.isEmpty())
        QFAIL(qPrintable(QStringLiteral("seed %1\n%2\n--- layout made:\n%3\n--- after the "
                                        "runs:\n%4")
                             .arg(seed)
                             .arg(faults.join(QLatin1Char('\n')), layoutText, Tree(temp.path()))));
}

QTEST_MAIN(TestSweeperProperty)
#include "test_sweeper_property.moc"
