// Two sweeps of one project, each in a process of its own and both with the purge and the rename
// armed. The second program started is this test program itself, run again as a sweep. While
// one sweep holds the project, the other reports it, says it is being swept, and neither
// carries out nor arms anything; a sweep killed while it holds the project leaves it to the
// next one.
#include "DemoData.h"
#include "FileNameIndex.h"
#include "ReportPageText.h"
#include "SweepLock.h"
#include "SweeperFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <cstdio>

namespace {

const QString Busy =
    QStringLiteral("{k}>>This project is being swept by another sweep: no action is taken.");

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below the folders with its bytes, by path.
QMap<QString, QByteArray> Files(const QStringList& folders) {
    QMap<QString, QByteArray> files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, ReadFile(path));
        }
    }
    return files;
}

// The project's folders under root, as both sweeps use them.
kvtest::ProjectFolders Folders(const QString& root) {
    return {kvtest::Native(root + QStringLiteral("/data/Projects/P1")),
            kvtest::Native(root + QStringLiteral("/data/Shared")),
            kvtest::Native(root + QStringLiteral("/install/DeletedProjects/Graphics"))};
}

// A sweep of the project with the purge and the rename armed (Test cleared).
std::unique_ptr<TMainFrm> ArmedSweep(const QString& root) {
    auto window = kvtest::ProjectWindow(root, Folders(root));
    for (QCheckBox* box : {window->cbRemoveOrphans, window->cbRenameProd}) {
        box->setEnabled(true);
        box->setChecked(true);
    }
    window->cbTest->setEnabled(true);
    window->cbTest->setChecked(false);
    return window;
}

// The second program: a sweep of the project under root that stops once the first picture of
// its rename is copied (its row not yet written), says so on its output, and goes on when a
// line comes on its input.
int RunSweep(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);
    auto window = ArmedSweep(root);
    bool paused = false;
    window->OnRenameStep = [&](TMainFrm::TRenameStep step, const QString&) {
        if (step != TMainFrm::TRenameStep::PictureCopied || paused)
            return;
        paused = true;
        fputs("copied\n", stdout);
        fflush(stdout);
        char line[16];
        if (!fgets(line, sizeof line, stdin))
            return;
    };
    window->btnGoClick();
    for (const QString& message : boxes.errors + boxes.messages)
        fprintf(stderr, "%s\n", qPrintable(message));
    fputs(paused ? "done\n" : "done without a rename\n", stdout);
    return boxes.errors.isEmpty() && boxes.messages.isEmpty() ? 0 : 1;
}

} // namespace

class TestSweeperTwoSweeps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondSweepOfAProjectActsOnNothing();
    void sweepKilledHoldingTheProjectDoesNotBlockTheNext();
    void projectThatCannotBeLockedIsNotActedOn();

private:
    // Starts the other sweep and waits until it has copied its first renamed picture.
    void StartOtherSweep(QProcess& other);
    // What must hold however the sweeps went: every picture's bytes are still somewhere, and
    // every row names a picture of the project's folder.
    void CheckNothingLost();

    QScopedPointer<QTemporaryDir> FTemp;
    kvtest::ProjectFolders FFolders;
    QMap<QString, QByteArray> FPictures; // the pictures at the start, by name
    kv::RecordingMessageBoxes FBoxes;
};

void TestSweeperTwoSweeps::initTestCase() {
    static QTemporaryDir settings;
    kvtest::RedirectSettings(settings.path());
}

void TestSweeperTwoSweeps::init() {
    FTemp.reset(new QTemporaryDir);
    QVERIFY(FTemp->isValid());
    FFolders = Folders(FTemp->path());
    QVERIFY(kvtest::MakeProjectFolders(*FTemp, FFolders));
    kvtest::BeginWindowTest(FBoxes);
    const QString project = FFolders.project;
    kv::demo::WriteParadoxTable(project + "/Prod_lib.db",
                                {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}},
                                {{1, 5, "Kitchen"}});
    kv::demo::WriteParadoxTable(project + "/Prod_cat.db",
                                {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}},
                                {{10, 1, "Base Cabinets"}});
    kv::demo::WriteParadoxTable(
        project + "/Product.db",
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 60}, {"SectionName", 'A', 60}},
        {{1, 10, "Sink Base 36", "sink36.jpg"},
         {2, 10, "Tap", "tap.jpg"},
         {3, 10, "Wall Unit", "wall.jpg"}});
    // The other pages' tables, empty.
    kv::demo::WriteParadoxTable(project + "/Cl_Type.db",
                                {{"LinkClientType", 'I'}, {"ClientTypeDesc", 'A', 40}}, {});
    kv::demo::WriteParadoxTable(
        project + "/Client.db",
        {{"LinkClientType", 'I'}, {"Name", 'A', 40}, {"LogoImage", 'A', 40}}, {});
    kv::demo::WriteParadoxTable(
        project + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 40}, {"MatImage1", 'A', 40}, {"MatImage2", 'A', 40}},
        {});
    kv::demo::WriteParadoxTable(project + "/Plan_Cat.db",
                                {{"Link_PlanCat", 'I'}, {"Class", 'A', 1}, {"Name", 'A', 40}}, {});
    kv::demo::WriteParadoxTable(
        project + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 8}},
        {});
    FPictures.clear();
    for (const char* name : {"sink36.jpg", "tap.jpg", "wall.jpg", "orphan.jpg"}) {
        FPictures.insert(name, QByteArray("picture ") + name);
        QVERIFY(WriteFile(project + "/Graphics/" + name, FPictures.value(name)));
    }
}

void TestSweeperTwoSweeps::cleanup() {
    kvtest::EndWindowTest();
}

void TestSweeperTwoSweeps::StartOtherSweep(QProcess& other) {
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {"--sweep", FTemp->path()});
    QVERIFY(other.waitForStarted());
    while (!other.canReadLine())
        QVERIFY2(other.waitForReadyRead(60000), "the other sweep never copied a picture");
    QCOMPARE(other.readLine(), QByteArray("copied\n"));
}

void TestSweeperTwoSweeps::CheckNothingLost() {
    const QMap<QString, QByteArray> now = Files({FFolders.project + "/Graphics", FFolders.backup});
    const QList<QByteArray> kept = now.values();
    for (auto it = FPictures.cbegin(); it != FPictures.cend(); ++it)
        QVERIFY2(kept.contains(it.value()), qPrintable(it.key() + " was lost"));
    kv::TQuery products;
    products.DatabaseName = FFolders.project;
    products.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    products.Open();
    const FileNameIndex graphics(FFolders.project + "/Graphics");
    for (int i = products.RecordCount(); i > 0; --i) {
        const QString picture = products.FieldByName(QStringLiteral("SectionName")).AsString();
        QVERIFY2(graphics.Contains(picture), qPrintable("a row names the missing " + picture));
        products.Next();
    }
}

void TestSweeperTwoSweeps::secondSweepOfAProjectActsOnNothing() {
    QProcess other;
    StartOtherSweep(other);
    // The other sweep holds the project, half-way through its first rename: its copy is made,
    // its row does not yet name it.
    const QStringList folders = {FFolders.project, FFolders.backup};
    const QMap<QString, QByteArray> before = Files(folders);

    auto window = ArmedSweep(FTemp->path());
    window->btnGoClick();
    const QMap<QString, QByteArray> after = Files(folders);
    other.write("go\n");
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);

    // This sweep reported the project and said why it left it alone; it changed nothing, and
    // left nothing armed.
    const QStringList lines = kvtest::MarkedParagraphs(window->MemoSum->document());
    QCOMPARE(lines.value(3), Busy);
    QVERIFY(lines.contains(QStringLiteral("{k}DONE.")));
    QVERIFY2(before.keys() == after.keys(), qPrintable(after.keys().join('\n')));
    QVERIFY(before == after);
    for (QCheckBox* box :
         {window->cbRemoveOrphans, window->cbDownloadFromShared, window->cbUploadToShared,
          window->cbDeleteDups, window->cbRenameProd, window->cbTest})
        QVERIFY2(!box->isEnabled(), qPrintable(box->text()));
    QVERIFY(FBoxes.errors.isEmpty() && FBoxes.messages.isEmpty());
    CheckNothingLost();

    // The lock file stays in the project folder, where no scan lists it.
    QVERIFY(QFileInfo::exists(FFolders.project + "/" + SweepLock::FileName()));
    QVERIFY(!FileNameIndex(FFolders.project).Contains(SweepLock::FileName()));
}

void TestSweeperTwoSweeps::sweepKilledHoldingTheProjectDoesNotBlockTheNext() {
    QProcess other;
    StartOtherSweep(other);
    other.kill();
    QVERIFY(other.waitForFinished(60000));

    auto window = ArmedSweep(FTemp->path());
    window->btnGoClick();
    const QStringList lines = kvtest::MarkedParagraphs(window->MemoSum->document());
    QVERIFY(!lines.contains(Busy));
    // It acted: the orphan went to the backup, every product got its systematic name, and the
    // boxes are armed again from its counts.
    QVERIFY(QFileInfo::exists(FFolders.backup + "/orphan.jpg"));
    QVERIFY(!QFileInfo::exists(FFolders.project + "/Graphics/orphan.jpg"));
    QCOMPARE(kvtest::MarkedParagraphs(window->MemoCat->document())
                 .filter(QStringLiteral("**RENAMED**"))
                 .size(),
             3);
    QVERIFY(window->cbRenameProd->isEnabled());
    QVERIFY(FBoxes.errors.isEmpty() && FBoxes.messages.isEmpty());
    CheckNothingLost();
}

void TestSweeperTwoSweeps::projectThatCannotBeLockedIsNotActedOn() {
    // A folder where the lock file belongs: no sweep can lock the project, so none may act.
    QVERIFY(QDir().mkpath(FFolders.project + "/" + SweepLock::FileName()));
    const QStringList folders = {FFolders.project, FFolders.backup};
    const QMap<QString, QByteArray> before = Files(folders);
    auto window = ArmedSweep(FTemp->path());
    window->btnGoClick();

    const QString line = kvtest::MarkedParagraphs(window->MemoSum->document()).value(3);
    QVERIFY2(
        line.startsWith(QStringLiteral("{k}>>This project cannot be locked for the sweep (")) &&
            line.endsWith(QStringLiteral("): no action is taken.")),
        qPrintable(line));
    QVERIFY(Files(folders) == before);
    QVERIFY(!window->cbRemoveOrphans->isEnabled());
    QVERIFY(!window->cbRenameProd->isEnabled());
}

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--sweep") == 0)
        return RunSweep(argc, argv);
    QApplication app(argc, argv);
    TestSweeperTwoSweeps test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_sweeper_two_sweeps.moc"
