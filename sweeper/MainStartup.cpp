// Start-up of the sweeper's window: its folders, the engine's network control directory, the
// project list and the command-line choice; its layout and its end.
#include "Main.h"

#include "MessageBoxes.h"
#include "Paths.h"
#include "Registry.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeView>

namespace {

const QString ProductKey =
    QStringLiteral("SOFTWARE\\Quorvane Software Corp.\\Ardwell\\2.0\\System");

// A folder named by a value of the estimating product's machine-wide key, read only, as the
// product (a 32-bit program) keeps it. A missing key or value, a value that is not text, or
// one that names no existing folder gives the fall-back, without a message.
QString RegistryFolder(const QString& name, const QString& fallBack) {
    QString folder;
    try {
        kv::Registry registry(kv::Registry::Root::LocalMachine, kv::Registry::Access::ReadOnly);
        if (registry.OpenKey(ProductKey, false))
            folder = registry.ReadString(name);
        registry.CloseKey();
    } catch (const std::exception&) {
        return fallBack;
    }
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return fallBack;
    return NativeFolder(folder);
}

} // namespace

TResizeFigures ResizeFigures(int pnlEditWidth, int edtDataPathLeft, int pnlButtonsWidth,
                             int btnPrintWidth, int btnGoWidth, int pnlUnderExploreWidth) {
    TResizeFigures f;
    f.EditWidth = pnlEditWidth - edtDataPathLeft - 8;
    f.PrintLeft = pnlButtonsWidth - btnPrintWidth - 8;
    f.GoLeft = f.PrintLeft - btnGoWidth - 8;
    f.ExploreLHWidth = pnlUnderExploreWidth / 2;
    f.ShellTreeWidth = f.ExploreLHWidth / 5;
    return f;
}

void TMainFrm::FormCreate() {
    FFirstActivate = true;
    FShortNames = std::make_unique<QStringList>();
    MemoSum->Clear();
    ExeDir = NativeFolder(FStart.ExeDir);
    InstallPath = ReadInstallPath();
    DataPath = ReadDataPath();
    ProjectPath.clear();
    // The folders are found whatever their letter case, and one spelled otherwise is never
    // doubled by a new one. A folder that cannot be made is passed over; whatever uses it
    // later meets its absence.
    DeletedGraphicsPath = MakeFolderPath(
        FindFolder(InstallPath, {QStringLiteral("DeletedProjects"), QStringLiteral("Graphics")}));
    SharedPath = MakeFolderPath(FindFolder(DataPath, QStringLiteral("Shared")));
    SetShellTreeRoot(StShellTV1, SharedPath);
    SetShellTreeRoot(StShellTV2, ProjectPath);
}

QString TMainFrm::ReadDataPath() {
    return RegistryFolder(QStringLiteral("DataPath"), ExeDir);
}

QString TMainFrm::ReadInstallPath() {
    return RegistryFolder(QStringLiteral("InstallPath"), ExeDir);
}

void TMainFrm::FormActivate() {
    edtDataPath->setText(DataPath);
    if (!FFirstActivate)
        return;
    // Cleared first: an activation that comes while the start-up work runs (after a message
    // box, say) must not start it again.
    FFirstActivate = false;
    kv::guarded(this, [this] {
        ApplyNetFileDir();
        LoadProjects();
        QCoreApplication::processEvents();
        if (!FStart.Arguments.isEmpty()) {
            const QString wanted = FStart.Arguments.first();
            int found = -1;
            for (int i = 0; i < comboProjects->count(); ++i) {
                if (QString::compare(comboProjects->itemText(i), wanted, Qt::CaseInsensitive) ==
                    0) {
                    found = i;
                    break;
                }
            }
            {
                const QSignalBlocker blocker(comboProjects);
                comboProjects->setCurrentIndex(found);
            }
            QCoreApplication::processEvents();
        }
        comboProjectsChange();
    });
}

void TMainFrm::ApplyNetFileDir() {
    if (kv::Session.NetFileDir().toUpper() == DataPath.toUpper())
        return;
    if (!QFileInfo(DataPath).isDir())
        QDir().mkpath(DataPath);
    try {
        if (kv::Session.Active()) {
            kv::Session.Close();
            kv::Session.DropConnections();
        }
        kv::Session.SetNetFileDir(DataPath);
    } catch (const std::exception& e) {
        kv::messageBoxes().showMessage(this, QStringLiteral("NetFileDir - failed\r\n") +
                                                 QString::fromStdString(e.what()));
    }
}

void TMainFrm::LoadProjects() {
    kv::TQuery query;
    query.DatabaseName = FindFolder(DataPath, QStringLiteral("System"));
    query.SQL.Add(
        QStringLiteral("SELECT * FROM ProjName.db WHERE not(ReservedLibrary=1) ORDER BY LongName"));
    const QSignalBlocker blocker(comboProjects);
    bool emptied = false;
    try {
        query.Open();
        emptied = true;
        comboProjects->clear();
        comboProjects->setEditText(QString());
        FShortNames->clear();
        const int rows = query.RecordCount();
        for (int i = 0; i < rows; ++i) {
            // Both names are read before either is kept, so that a row that fails part-way
            // leaves no long name without its short name.
            const QString longName = query.FieldByName(QStringLiteral("LongName")).AsString();
            const QString shortName = query.FieldByName(QStringLiteral("ShortName")).AsString();
            comboProjects->addItem(longName);
            FShortNames->append(shortName);
            query.Next();
        }
        query.Close();
        comboProjects->setCurrentIndex(comboProjects->count() > 0 ? 0 : -1);
    } catch (const std::exception& e) {
        // The box selects its first entry by itself as it is filled; a list that failed
        // part-way leaves no entry selected, so the project change that follows sweeps
        // nothing.
        if (emptied)
            comboProjects->setCurrentIndex(-1);
        kv::messageBoxes().showMessage(this, QString::fromStdString(e.what()));
    }
}

void TMainFrm::FormResize() {
    if (FDestroyed)
        return;
    const TResizeFigures f =
        ResizeFigures(pnlEdit->width(), edtDataPath->x(), pnlButtons->width(), btnPrint->width(),
                      btnGo->width(), pnlUnderExplore->width());
    edtDataPath->resize(f.EditWidth, edtDataPath->height());
    comboProjects->resize(f.EditWidth, comboProjects->height());
    btnPrint->move(f.PrintLeft, btnPrint->y());
    btnGo->move(f.GoLeft, btnGo->y());

    const int rightWidth =
        qMax(0, pnlUnderExplore->width() - f.ExploreLHWidth - SplitterMid->handleWidth());
    SplitterMid->setSizes({f.ExploreLHWidth, rightWidth});
    const int treeWidth = f.ShellTreeWidth;
    SplitterLH->setSizes(
        {treeWidth, qMax(0, f.ExploreLHWidth - treeWidth - SplitterLH->handleWidth())});
    Splitter2->setSizes({treeWidth, qMax(0, rightWidth - treeWidth - Splitter2->handleWidth())});
    HeaderExplore->resizeSection(0, f.ExploreLHWidth);
    HeaderExplore->resizeSection(1, rightWidth);
}

void TMainFrm::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (FShortNames) {
        FShortNames->clear();
        FShortNames.reset();
    }
    for (kv::TQuery* query : {&qrySweep, &qryLv1, &qryLv2, &qryItem})
        if (query->Active())
            query->Close();
}
