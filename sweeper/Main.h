#pragma once
// The sweeper's main window. Its code is split by concern: Main.cpp builds the components,
// MainStartup.cpp holds start-up, layout and the registry folders, MainRun.cpp the project
// change and the refresh run, MainListing.cpp the listing frame the four listings share.

#include "Dataset.h"
#include "FileNameIndex.h"
#include "FolderListings.h"
#include "PictureColourCode.h"
#include "PurgeBatch.h"
#include "ReportPage.h"
#include "ShellListView.h"
#include "ShellTreeView.h"
#include "StatusProgressBar.h"
#include "kvUtils.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListView;
class QPrintDialog;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QStatusBar;
class QTabWidget;
class QTextDocument;
class QTreeView;

// What the program start hands the window: its own folder and its command-line arguments
// (without the program name). Tests give their own.
struct TStartInfo {
    QString ExeDir;
    QStringList Arguments;
    static TStartInfo FromApplication();
};

// The figures the resize handler sets, from the widths it reads.
struct TResizeFigures {
    int EditWidth;      // edtDataPath and comboProjects
    int PrintLeft;      // btnPrint
    int GoLeft;         // btnGo
    int ExploreLHWidth; // pnlExploreLH
    int ShellTreeWidth; // StShellTV1 and StShellTV2
};
TResizeFigures ResizeFigures(int pnlEditWidth, int edtDataPathLeft, int pnlButtonsWidth,
                             int btnPrintWidth, int btnGoWidth, int pnlUnderExploreWidth);

// Adds the files directly inside the folder, and their sizes, to the two run totals.
void AddFolderStats(const QString& folder, qint32& fileCount, qint32& fileSize);
void AddFolderStats(const FileNameIndex& files, qint32& fileCount, qint32& fileSize);

// What a listing gives the shared listing frame; the frame does the rest.
struct TListing {
    TListPage Page;
    // The queries the listing uses, each with its statement.
    QList<QPair<kv::TQuery*, QString>> Statements;
    QString Heading; // written before the body; empty: none
    // The PlanRoom listing guards each of its two passes itself (ListingGuard).
    bool GuardBody = true;
};

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    TMainFrm(const TStartInfo& start, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Handlers, as the user's actions and the window's events call them.
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormDestroy();
    void comboProjectsChange();
    void btnGoClick();
    // The Explore page's folder pair; the explorer fills it in.
    void rgRootClick();
    // The Explore page and printing (MainExplore.cpp).
    void SplitterMidMoved();
    void StShellLV1ListFilled();
    void StShellLV2ListFilled();
    void StShellLV1FilterItem(const kv::shell::ShellEntry& entry, bool& accept);
    void btnPrintClick();
    // Shows PrintDialog1 and tells whether the user confirmed it; tests stand in for it.
    std::function<bool()> ExecutePrintDialog;

    // Start-up (MainStartup.cpp).
    QString ReadDataPath();
    QString ReadInstallPath();
    void ApplyNetFileDir();
    void LoadProjects();

    // The run (MainRun.cpp).
    void ResetOptions();
    void SetStatus(int index, const QString& text);
    QString StatusText(int index) const;
    bool Running() const { return FRunning; }

    // Phases of the run, each filled in by its own work; each writes its block and lets the
    // message queue run once at its end. Virtual so that window tests can stand in for them.
    virtual void ScanOrphans();
    virtual void ScanMissing();
    virtual void ScanDuplicates();
    virtual void CountProjectFiles();
    virtual void ScanSummary();
    virtual void ListCatalog();
    // Tests: called during the rename of one product with its new name, just before its row is
    // locked and checked, and again once its picture is copied, before the row names the copy.
    enum class TRenameStep { LockingRow, PictureCopied };
    std::function<void(TRenameStep step, const QString& newName)> OnRenameStep;
    // The systematic picture name of a product, from its category and description.
    static QString ProductImageName(const QString& CategoryName, const QString& Description);
    virtual void ListLogos();
    virtual void ListMaterials();
    virtual void ListPlanRoom();
    // SCAN2's check of the rows it has just opened on qrySweep, against the section's two
    // folders; a copy it makes is recorded in the index of the folder it went to.
    void CheckLinkedFiles(FileNameIndex& projectFolder, FileNameIndex& sharedFolder);
    // The folder listings of the run going on; a listing made outside a run lasts only while
    // the caller's own phase goes on.
    FolderListings& Listings() { return FListings; }
    // The shell lists' refresh of their current folder that ends each run; the explorer
    // fills it in.
    void RefreshShellLists();
    // Why no armed action may remove a file of this picture folder of the run (a text to follow
    // ">>NOT PURGED, " or ">>NOT DELETED, "); empty when the folder is the project's own.
    QString ActionRefusal(const QString& folder) const;
    // The folders a run reads and copies into: Shared's three picture folders, the backup
    // folder and the project's four picture folders.
    QStringList RunFolders() const;
    // The line a file of a purge gets on the page for what became of it (MainScanOrphans.cpp);
    // empty when it gets none.
    static QString PurgeLine(const TPurgeBatch::TItem& item);
    // Called each time the tables that the orphans of a folder were judged against are about
    // to be looked at again, once the orphans are backed up and before they move: tests act
    // there as another user of the tables does.
    std::function<void(const QString& folder)> OrphansAboutToMove;

    // The listings' shared parts (MainListing.cpp).
    void ResetListQueries();
    ReportPage* ListingPage(TListPage page) const;
    static QString StatusWord(TListPage page);
    static QString LegendTitle(TListPage page);
    static QList<ReportLine> Legend(TListPage page);
    static QList<qreal> TabStops(TListPage page);
    // Runs one listing: resets the queries, stops when no project is chosen, sets the
    // queries up, writes the page's header and legend, runs the body (guarded, unless the
    // listing guards itself), closes the queries and ends with "DONE.".
    void ListingFrame(const TListing& listing,
                      const std::function<void(PictureColourCode& colours)>& body);
    // A listing body's guard: an error shows its message alone and ends the body.
    void ListingGuard(const std::function<void()>& body);
    // One class of the PlanRoom page: the categories qryLv1 selects, each with the drawings
    // qryItem selects; guards itself.
    void ListPlanCategories(const PictureColourCode& planFolder);

    // Folder variables (no trailing separator).
    QString ExeDir;
    QString InstallPath;
    QString DeletedGraphicsPath;
    QString DataPath;
    QString SharedPath;
    QString ProjectPath;

    // Run counters, set to 0 at the start of every run.
    qint32 TotalFileSize = 0;
    qint32 TotalFileCount = 0;
    qint32 LinkCount = 0;
    qint32 MissingCount = 0;
    qint32 OrphanCount = 0;
    qint32 SharedCount = 0;
    qint32 DuplicateCount = 0;

    // Components.
    QWidget* pnlButtons;
    QPushButton* btnGo;
    QPushButton* btnPrint;
    QGroupBox* gbOrphans;
    QCheckBox* cbShowOrphans;
    QCheckBox* cbRemoveOrphans;
    QGroupBox* gbShared;
    QCheckBox* cbShowShared;
    QCheckBox* cbDownloadFromShared;
    QCheckBox* cbUploadToShared;
    QGroupBox* gbDups;
    QCheckBox* cbShowDups;
    QCheckBox* cbDeleteDups;
    QGroupBox* gbRename;
    QCheckBox* cbRenameProd;
    QCheckBox* cbRenameMat;
    QCheckBox* cbRenameLogo;
    QCheckBox* cbTest;

    QWidget* pnlUnder;
    QWidget* pnlEdit;
    QLabel* lblDataPath;
    QLabel* lblProjCombo;
    QLineEdit* edtDataPath;
    QComboBox* comboProjects;

    QTabWidget* PageControl1;
    QWidget* tsSummary;
    ReportPage* MemoSum;
    QWidget* tsCatalog;
    ReportPage* MemoCat;
    QWidget* tsLogo;
    ReportPage* MemoLogo;
    QWidget* tsMaterial;
    ReportPage* MemoMat;
    QWidget* tsPlanRoom;
    ReportPage* MemoPlan;
    QWidget* tsExplore;
    QWidget* pnlExplHeader;
    QGroupBox* rgRoot;
    QButtonGroup* rgRootButtons;
    QWidget* pnlUnderExplore;
    QHeaderView* HeaderExplore;
    QStandardItemModel* HeaderExploreModel;
    QSplitter* SplitterMid;
    QWidget* pnlExploreLH;
    QSplitter* SplitterLH;
    kv::shell::ShellTreeView* StShellTV1;
    kv::shell::ShellListView* StShellLV1;
    QWidget* pnlExploreRH;
    QSplitter* Splitter2;
    kv::shell::ShellTreeView* StShellTV2;
    kv::shell::ShellListView* StShellLV2;

    QPrintDialog* PrintDialog1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[3];
    TStatusProgressBar* ProgressBar1;

    kv::TQuery qrySweep;
    kv::TQuery qryLv1;
    kv::TQuery qryLv2;
    kv::TQuery qryItem;

    // The projects' short names, at the positions of their long names in the project box.
    std::unique_ptr<QStringList> FShortNames;
    bool FFirstActivate = false;

    // The root folder a shell tree shows.
    static QString ShellTreeRoot(const kv::shell::ShellTreeView* tree);
    void SetShellTreeRoot(kv::shell::ShellTreeView* tree, const QString& folder);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void ConnectExplore();
    void RunRefresh();
    QList<ReportPage*> ReportPages() const;
    // Prints the page on the printer a sheet at a time, with a progress dialog; false when the
    // user cancelled it.
    bool PrintPage(const QTextDocument* page, QPrinter* printer);
    void UserEditedProjectText(const QString& text);
    // One folder of the orphan scan against the query it has just opened, and one folder of
    // the duplicate scan against its folder of "Shared". Methods, since they write the run's
    // page and add to its counters.
    void FindOrphansInFolder(const QString& folder, const QString& firstField,
                             const QString& secondField);
    void FindDuplicatesInFolder(const QString& folder, const QString& sharedFolder);
    // The folders the run has listed (the backup folder among them), kept while a run, or a
    // phase called on its own, is going; the last scope to end forgets them, so the next run
    // reads the disk again.
    FolderListings FListings;
    int FListingScopes = 0;
    struct ListingScope {
        TMainFrm& window;
        explicit ListingScope(TMainFrm& w) : window(w) { ++window.FListingScopes; }
        ~ListingScope() {
            if (--window.FListingScopes == 0)
                window.FListings.Clear();
        }
        ListingScope(const ListingScope&) = delete;
        ListingScope& operator=(const ListingScope&) = delete;
    };

    TStartInfo FStart;
    bool FRunning = false;
    bool FDestroyed = false;
    // The table the current scan section reads has a header that disagrees with its rows:
    // what it lists is shown, but no armed action acts on it.
    bool FTableInDoubt = false;
    // Writes a line for each doubt about the table the query read, and notes whether the
    // section's armed actions must be left alone.
    void NoteTableDoubts(const QStringList& doubts);
    // Writes a line for a folder the run could not list, whose files it therefore cannot know.
    void NoteUnreadable(const FileNameIndex& listed);
    static QStringList TableDoubtLines(const QStringList& doubts);
    // The files of the tables qrySweep read for the current SCAN1 section, as they stood just
    // before it read them.
    QList<QPair<QString, TFileVersion>> FJudgedTables;
    // Before the orphans of a folder are moved: when a table they were judged against has
    // changed since it was read (another user's edit), reads it again and keeps back each file
    // of the purge that stillOrphan no longer finds an orphan, and says so in notes.
    void JudgeAgainIfTablesChanged(const QString& folder, TPurgeBatch& purge, QStringList& notes,
                                   const std::function<bool(int item)>& stillOrphan);
};
