#pragma once
// The crop tool's main window: thumbnails of a folder on the left, the preview with its
// selection, the final picture and the buttons that make and take it out on the right.

#include "CropRules.h"
#include "TIOParams.h"

#include <QDateTime>
#include <QImage>

#include <QMainWindow>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolButton;
class TDropFileTarget;

namespace kv {
class FolderThumbView;
class ImageView;
} // namespace kv

// The kind of the aspect entry in use; set by ParseAspect, read by Fit.
extern TAspectMode AspectMode;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    // AppDir stands for the program's folder (where it starts without a history and where
    // "Kestrum.ini" lies); empty text means the folder of the program file.
    explicit TMainFrm(QWidget* parent = nullptr, const QString& AppDir = QString());
    ~TMainFrm() override;

    // ---- components
    QWidget* pnlTop = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* btnUp = nullptr;
    QComboBox* comboMruPath = nullptr;
    QToolButton* sbTrash = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel0 = nullptr; // the selection's corner
    QLabel* StatusPanel1 = nullptr; // the selection's size
    QSplitter* SplitterV = nullptr;
    kv::FolderThumbView* ieFolders = nullptr;
    QWidget* pnlRH = nullptr;
    QWidget* pnlBtnPreview = nullptr;
    QLabel* lblAspect = nullptr;
    QComboBox* cbAspect = nullptr;
    QCheckBox* chkFlip = nullptr;
    QToolButton* sbLeft = nullptr;
    QToolButton* sbRight = nullptr;
    QPushButton* btnCrop = nullptr;
    QPushButton* btnFit = nullptr;
    QSplitter* SplitterH = nullptr;
    kv::ImageView* iePreview = nullptr;
    QLabel* lblPreview = nullptr;
    kv::ImageView* ieFinalCrop = nullptr;
    QLabel* lblFinal = nullptr;
    QWidget* pnlBtnCrop = nullptr;
    QPushButton* btnCropToFile = nullptr;
    QPushButton* btnCropToDesktop = nullptr;
    QPushButton* btnCropToClipBd = nullptr;
    QPushButton* btnReplace = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* puPreview = nullptr;
    QAction* mnuPreviewPaste = nullptr;
    TDropFileTarget* DropFilePreview = nullptr;

    // The About box, made by the program's start after this window; shown modally.
    QWidget* AboutFrm = nullptr;

    // The save dialog: gets the owner, the initial folder and the proposed name; returns
    // false on Cancel, or true with the confirmed name in FileName. Tests replace it.
    using SaveDialogFn =
        std::function<bool(QWidget* owner, const QString& InitialDir, QString& FileName)>;
    SaveDialogFn SavePictureDialog;

    // Reads a picture file for the preview (the image library's reader unless replaced).
    using LoadPictureFn =
        std::function<bool(const QString& FileName, QImage& Picture, kv::TIOParams& Params)>;
    LoadPictureFn LoadPictureFile;

    // ---- state
    int FFixedWidth = 1;
    int FFixedHeight = 1;
    int FFileCounter = 0;
    int FDesktopCounter = 0;
    double FAspect = 0.0;
    QString FAppDir;

    // ---- handlers
    void FormCreate();
    void FormShow();
    void FormResize();
    void pnlRHResize();
    void FormClose();
    void btnGoClick();
    void btnUpClick();
    void mnuOpenClick();
    void mnuExitClick();
    void mnuAboutClick();
    void ieFoldersImageSelect(int Index);
    void ieFoldersFolderChanged();
    void comboMruPathChange();
    void sbTrashClick();
    void cbAspectChange();
    void iePreviewSelectionChange();
    void btnCropClick();
    void btnFitClick();
    void sbLeftClick();
    void sbRightClick();
    void btnCropToFileClick();
    void btnCropToDesktopClick();
    void btnCropToClipBdClick();
    void btnReplaceClick();
    // Returns whether the drop was taken; the drop target reports the drop accordingly.
    bool DropFilePreviewDrop(const QStringList& FileNames);
    void puPreviewPopup();
    void mnuPreviewPasteClick();

    // ---- routines
    double ParseAspect(const QString& S, bool Flip);
    void ResetSelection();
    void ClearViews();
    void LoadSelectedImage();
    void EnableOutputs(bool Enable);
    void ApplyAspectSelection();

    // True when the clipboard holds a picture this window can paste.
    static bool ClipboardHasPicture();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildComponents();
    void buildMenus();
    void turnInto(int Angle);
    bool pasteFromClipboard(QImage& Picture) const;
    // Writes the preview's picture as the scratch file of the shown folder and loads it back
    // through the thumbnail view, as a click on it would.
    void takeIntoFolder();
    bool showsWritableFolder() const;
    void setStatus(const QString& Corner, const QString& Size);
    void sizeStatusPanels();
    TLayoutInput layoutInput() const;
    void keepControlsApart();
    bool readPicture(const QString& FileName, QImage& Picture, kv::TIOParams& Params);

    // The picture the folder view's first reading loaded, kept until the first show loads the
    // current entry again, so that an unchanged start picture is read from disk only once.
    struct TStartPicture {
        QString FileName;
        qint64 Size = -1;
        QDateTime Modified;
        QImage Picture;
        kv::TIOParams Params;
    };
    TStartPicture startPicture_;
    bool startShown_ = false;

    bool shownOnce_ = false;
};
