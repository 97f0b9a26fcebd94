#include "Main.h"

#include <QtMath>
#include <cmath>

#include "DropFileTarget.h"
#include "FolderHistory.h"
#include "IniFile.h"
#include "KvError.h"
#include "MessageBoxes.h"
#include "PictureFormats.h"
#include "PictureIO.h"
#include "PictureLimits.h"
#include "PictureMimeData.h"
#include "Registry.h"
#include "WindowPlacement.h"
#include "kvUtils.h"
#include "thumbs/FolderThumbView.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

TAspectMode AspectMode = amFree;

namespace {

// The clipboard format of our own: the whole picture, alpha included.
const QString& PrivatePictureFormat = PictureMimeData::PrivateFormat;

QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}

// The waste-bin and the two turn pictures of the flat buttons, drawn rather than shipped.
QIcon TrashIcon() {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1.2));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 5.5, 9, 11));
    p.drawLine(QPointF(2.5, 4.5), QPointF(15.5, 4.5));
    p.drawRect(QRectF(7, 2, 4, 2.5));
    for (double x : {7.0, 9.0, 11.0})
        p.drawLine(QPointF(x, 7.5), QPointF(x, 14.5));
    return QIcon(pm);
}

QIcon TurnIcon(bool left) {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (left) {
        p.translate(18, 0);
        p.scale(-1, 1);
    }
    // A clockwise arc of three quarters and more, with its arrowhead where it ends.
    const QColor ink(30, 60, 140);
    const QPointF centre(9, 9.5);
    const double radius = 5.5, startDeg = 240, spanDeg = -260;
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
              int(startDeg * 16), int(spanDeg * 16));
    const double end = qDegreesToRadians(startDeg + spanDeg);
    const QPointF tail(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const QPointF ahead(std::sin(end), std::cos(end)); // clockwise direction on screen
    const QPointF across(ahead.y(), -ahead.x());
    QPainterPath head;
    head.moveTo(tail + ahead * 3.5);
    head.lineTo(tail + across * 3.2);
    head.lineTo(tail - across * 3.2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
    return QIcon(pm);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int x, int y) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(x, y, 75, 25);
    return b;
}

QToolButton* MakeSpeedButton(QWidget* parent, const QIcon& icon, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setGeometry(x, y, 23, 22);
    return b;
}

QLabel* MakeViewLabel(QWidget* view, const QString& text) {
    auto* l = new QLabel(text, view);
    QPalette pal = l->palette();
    // the platform's standard grey is a plain half-tone; Qt::gray is a lighter, bluish one
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(pal);
    l->move(8, 8);
    l->adjustSize();
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QStringList SaveFilters() {
    return {QStringLiteral("JPEG Bitmap (*.jpg *.jpeg *.jpe *.jif)"),
            QStringLiteral("Portable Network Graphics (*.png)"),
            QStringLiteral("Windows Bitmap (*.bmp *.dib)"),
            QStringLiteral("TIFF Bitmap (*.tif *.tiff)"),
            QStringLiteral("JPEG 2000 (*.jp2 *.j2k)"),
            QStringLiteral("CompuServe Bitmap (*.gif)")};
}

QString FirstExtension(const QString& filter) {
    const int star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return QString();
    int end = star + 2;
    while (end < filter.size() && filter[end] != QLatin1Char(' ') &&
           filter[end] != QLatin1Char(')'))
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

bool RunSaveDialog(QWidget* owner, const QString& initialDir, QString& fileName) {
    QFileDialog dlg(owner);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(SaveFilters());
    // The suffix is added before the dialog asks about overwriting, so it asks about the
    // name that will really be written.
    dlg.setDefaultSuffix(FirstExtension(SaveFilters().first()));
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&dlg](const QString& f) { dlg.setDefaultSuffix(FirstExtension(f)); });
    if (QFileInfo(initialDir).isDir())
        dlg.setDirectory(initialDir);
    if (!fileName.isEmpty())
        dlg.selectFile(fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    QString chosen = QDir::toNativeSeparators(dlg.selectedFiles().first());
    if (!HasExtension(chosen)) {
        const QString ext = FirstExtension(dlg.selectedNameFilter());
        if (!ext.isEmpty())
            chosen += QLatin1Char('.') + ext;
    }
    fileName = chosen;
    return true;
}

// The status bar's texts of a selection, from numbers already written out.
QString CornerText(const QString& left, const QString& top) {
    return QStringLiteral("Sel Point [%1, %2]").arg(left, top);
}

QString SizeText(const QString& width, const QString& height) {
    return QStringLiteral("Sel Size %1 x %2").arg(width, height);
}

// The width a label asks for to show the text whole, in its own font, frame and margins.
int WidthFor(QLabel* label, const QString& text) {
    const QString kept = label->text();
    label->setText(text);
    const int width = label->sizeHint().width();
    label->setText(kept);
    return width;
}

bool FolderExists(const QString& path) {
    return QFileInfo(path).isDir();
}

// Typing into a drop-down box leaves none of its entries current, as the platform's own box
// does while its list is closed; the typed text stays in the edit field.
void leaveNoEntryCurrent(QComboBox* box, const QString& typed) {
    const QSignalBlocker block(box);
    const int cursor = box->lineEdit()->cursorPosition();
    box->setCurrentIndex(-1);
    box->setEditText(typed);
    box->lineEdit()->setCursorPosition(cursor);
}

} // namespace

TMainFrm::TMainFrm(QWidget* parent, const QString& AppDir) : QMainWindow(parent) {
    FAppDir = AppDir.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                               : QDir::toNativeSeparators(AppDir);
    FAppDir = WithoutTrailingSeparator(FAppDir);
    SavePictureDialog = RunSaveDialog;
    LoadPictureFile = kv::LoadPicture;
    buildComponents();
    buildMenus();
    // 960 x 800 outside at 150, 154: the client area below a title bar and inside the frame;
    // centred and made smaller on a screen that cannot hold it there.
    kv::PlaceOnScreen(this, QSize(944, 761), QPoint(150, 154));
    FormCreate();
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::buildComponents() {
    setWindowTitle(QStringLiteral("Kestrum"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    pnlTop = new QWidget(central);
    pnlTop->setFixedHeight(34);
    btnGo = MakeButton(pnlTop, QStringLiteral("Explore"), 4, 4);
    btnUp = new QPushButton(QStringLiteral("Up"), pnlTop);
    btnUp->setGeometry(83, 4, 30, 25);
    comboMruPath = new QComboBox(pnlTop);
    comboMruPath->setEditable(true);
    comboMruPath->setInsertPolicy(QComboBox::NoInsert);
    comboMruPath->setToolTip(QStringLiteral("Folder history"));
    // Qt's inline completion would show a history entry that continues the typed path while the
    // view shows the typed folder, and take that entry as chosen when the box loses focus: the
    // box shows what was typed, the folder the view shows.
    comboMruPath->setCompleter(nullptr);
    comboMruPath->setGeometry(323, 6, 590, 21);
    sbTrash = MakeSpeedButton(pnlTop, TrashIcon(), 917, 6);
    outer->addWidget(pnlTop);

    SplitterV = new QSplitter(Qt::Horizontal, central);
    SplitterV->setHandleWidth(3);
    SplitterV->setChildrenCollapsible(false);
    ieFolders = new kv::FolderThumbView(SplitterV);
    pnlRH = new QWidget(SplitterV);
    SplitterV->addWidget(ieFolders);
    SplitterV->addWidget(pnlRH);
    SplitterV->setStretchFactor(0, 0);
    SplitterV->setStretchFactor(1, 1);
    SplitterV->setSizes({320, 621});
    outer->addWidget(SplitterV, 1);

    auto* rh = new QVBoxLayout(pnlRH);
    rh->setContentsMargins(1, 1, 1, 1); // the right pane's border: inner panels are 2 narrower
    rh->setSpacing(0);

    pnlBtnPreview = new QWidget(pnlRH);
    pnlBtnPreview->setFixedHeight(34);
    lblAspect = new QLabel(QStringLiteral("Aspect"), pnlBtnPreview);
    lblAspect->move(4, 10);
    cbAspect = new QComboBox(pnlBtnPreview);
    cbAspect->setEditable(true);
    cbAspect->setInsertPolicy(QComboBox::NoInsert);
    cbAspect->setToolTip(QStringLiteral("Selection aspect ratio"));
    cbAspect->setMaxVisibleItems(16);
    // Qt's inline completion would show an entry's whole text while no entry is current, so
    // the box would read "4:5" while the selection stays free hand; the box shows what was typed.
    cbAspect->setCompleter(nullptr);
    cbAspect->setGeometry(44, 8, 120, 21);
    cbAspect->addItems({QStringLiteral("Free hand"), QStringLiteral("1:1 Square"),
                        QStringLiteral("1:2"), QStringLiteral("1:4"), QStringLiteral("2:3"),
                        QStringLiteral("3:4"), QStringLiteral("4:5"), QStringLiteral("4:6 Photo"),
                        QStringLiteral("5:7 Photo")});
    {
        // the design's text until the first entry is chosen in code
        const QSignalBlocker block(cbAspect);
        cbAspect->setCurrentIndex(-1);
        cbAspect->setEditText(QStringLiteral("cbAspect"));
    }
    chkFlip = new QCheckBox(QStringLiteral("Flip"), pnlBtnPreview);
    chkFlip->setGeometry(168, 8, 97, 17);
    sbLeft = MakeSpeedButton(pnlBtnPreview, TurnIcon(true), 403, 6);
    sbRight = MakeSpeedButton(pnlBtnPreview, TurnIcon(false), 430, 6);
    btnCrop = MakeButton(pnlBtnPreview, QStringLiteral("Crop"), 461, 4);
    btnFit = MakeButton(pnlBtnPreview, QStringLiteral("Fit"), 540, 4);
    rh->addWidget(pnlBtnPreview);

    SplitterH = new QSplitter(Qt::Vertical, pnlRH);
    SplitterH->setHandleWidth(3);
    SplitterH->setChildrenCollapsible(false);
    iePreview = new kv::ImageView(SplitterH);
    iePreview->setToolTip(QStringLiteral("Source image to Crop"));
    iePreview->setBackground(ButtonFace());
    iePreview->setAutoShrink(true);
    iePreview->setContextMenuPolicy(Qt::CustomContextMenu);
    lblPreview = MakeViewLabel(iePreview, QStringLiteral("KESTRUM"));
    ieFinalCrop = new kv::ImageView(SplitterH);
    ieFinalCrop->setToolTip(QStringLiteral("Cropped result to Save or Copy to Clipboard"));
    ieFinalCrop->setBackground(ButtonFace());
    ieFinalCrop->setAutoShrink(true);
    lblFinal = MakeViewLabel(ieFinalCrop, QStringLiteral("FINAL"));
    SplitterH->addWidget(iePreview);
    SplitterH->addWidget(ieFinalCrop);
    SplitterH->setStretchFactor(0, 1);
    SplitterH->setStretchFactor(1, 0);
    SplitterH->setSizes({400, 200});
    rh->addWidget(SplitterH, 1);

    pnlBtnCrop = new QWidget(pnlRH);
    pnlBtnCrop->setFixedHeight(34);
    btnCropToFile = MakeButton(pnlBtnCrop, QStringLiteral("Save to File"), 303, 4);
    btnCropToDesktop = MakeButton(pnlBtnCrop, QStringLiteral("Desktop"), 382, 4);
    btnCropToClipBd = MakeButton(pnlBtnCrop, QStringLiteral("Clipboard"), 461, 4);
    btnReplace = MakeButton(pnlBtnCrop, QStringLiteral("Replace"), 540, 4);
    // the design leaves only Clipboard enabled; the first load switches all four off
    btnCropToFile->setEnabled(false);
    btnCropToDesktop->setEnabled(false);
    btnReplace->setEnabled(false);
    rh->addWidget(pnlBtnCrop);

    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(19);
    StatusPanel0 = new QLabel(QStringLiteral("X,Y"));
    StatusPanel1 = new QLabel(QStringLiteral("Selection"));
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(StatusPanel1, 1);
    setStatusBar(StatusBar);
    sizeStatusPanels();
    keepControlsApart();

    puPreview = new QMenu(this);
    mnuPreviewPaste = puPreview->addAction(QStringLiteral("Paste"));
    DropFilePreview = new TDropFileTarget(iePreview);
    DropFilePreview->setOnDrop(
        [this](const QStringList& names) { return DropFilePreviewDrop(names); });

    // user actions only: code that changes these controls does not come back here
    connect(btnGo, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnGoClick(); }); });
    connect(btnUp, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnUpClick(); }); });
    connect(comboMruPath->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        leaveNoEntryCurrent(comboMruPath, typed);
        kv::guarded(this, [this] { comboMruPathChange(); });
    });
    connect(comboMruPath, qOverload<int>(&QComboBox::activated), this,
            [this] { kv::guarded(this, [this] { comboMruPathChange(); }); });
    connect(sbTrash, &QToolButton::clicked, this,
            [this] { kv::guarded(this, [this] { sbTrashClick(); }); });
    connect(cbAspect, qOverload<int>(&QComboBox::activated), this,
            [this] { kv::guarded(this, [this] { cbAspectChange(); }); });
    connect(cbAspect->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        leaveNoEntryCurrent(cbAspect, typed);
        kv::guarded(this, [this] { cbAspectChange(); });
    });
    connect(chkFlip, &QCheckBox::clicked, this,
            [this] { kv::guarded(this, [this] { cbAspectChange(); }); });
    connect(sbLeft, &QToolButton::clicked, this,
            [this] { kv::guarded(this, [this] { sbLeftClick(); }); });
    connect(sbRight, &QToolButton::clicked, this,
            [this] { kv::guarded(this, [this] { sbRightClick(); }); });
    connect(btnCrop, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnCropClick(); }); });
    connect(btnFit, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnFitClick(); }); });
    connect(btnCropToFile, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnCropToFileClick(); }); });
    connect(btnCropToDesktop, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnCropToDesktopClick(); }); });
    connect(btnCropToClipBd, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnCropToClipBdClick(); }); });
    connect(btnReplace, &QPushButton::clicked, this,
            [this] { kv::guarded(this, [this] { btnReplaceClick(); }); });
    connect(iePreview, &kv::ImageView::selectionChanged, this,
            [this] { kv::guarded(this, [this] { iePreviewSelectionChange(); }); });
    connect(iePreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        kv::guarded(this, [this] { puPreviewPopup(); });
        puPreview->popup(iePreview->mapToGlobal(pos));
    });
    connect(mnuPreviewPaste, &QAction::triggered, this,
            [this] { kv::guarded(this, [this] { mnuPreviewPasteClick(); }); });
    connect(ieFolders, &kv::FolderThumbView::imageSelected, this, [this](int index) {
        kv::guarded(this, [this, index] { ieFoldersImageSelect(index); });
    });
    connect(ieFolders, &kv::FolderThumbView::folderChanged, this,
            [this] { kv::guarded(this, [this] { ieFoldersFolderChanged(); }); });
    // The preview follows the highlighted cell when the file it shows goes away.
    connect(ieFolders, &kv::FolderThumbView::currentEntryGone, this,
            [this] { kv::guarded(this, [this] { LoadSelectedImage(); }); });

    // The components answer to their own names, for tools that find widgets by name.
    const std::pair<QObject*, const char*> names[] = {{pnlTop, "pnlTop"},
                                                      {btnGo, "btnGo"},
                                                      {btnUp, "btnUp"},
                                                      {comboMruPath, "comboMruPath"},
                                                      {sbTrash, "sbTrash"},
                                                      {StatusBar, "StatusBar"},
                                                      {SplitterV, "SplitterV"},
                                                      {ieFolders, "ieFolders"},
                                                      {pnlRH, "pnlRH"},
                                                      {pnlBtnPreview, "pnlBtnPreview"},
                                                      {lblAspect, "lblAspect"},
                                                      {cbAspect, "cbAspect"},
                                                      {chkFlip, "chkFlip"},
                                                      {sbLeft, "sbLeft"},
                                                      {sbRight, "sbRight"},
                                                      {btnCrop, "btnCrop"},
                                                      {btnFit, "btnFit"},
                                                      {SplitterH, "SplitterH"},
                                                      {iePreview, "iePreview"},
                                                      {lblPreview, "lblPreview"},
                                                      {ieFinalCrop, "ieFinalCrop"},
                                                      {lblFinal, "lblFinal"},
                                                      {pnlBtnCrop, "pnlBtnCrop"},
                                                      {btnCropToFile, "btnCropToFile"},
                                                      {btnCropToDesktop, "btnCropToDesktop"},
                                                      {btnCropToClipBd, "btnCropToClipBd"},
                                                      {btnReplace, "btnReplace"},
                                                      {puPreview, "puPreview"},
                                                      {mnuPreviewPaste, "mnuPreviewPaste"},
                                                      {DropFilePreview, "DropFilePreview"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));

    // The right-aligned rows follow every size change of the panes they sit in.
    pnlRH->installEventFilter(this);
    pnlTop->installEventFilter(this);
    pnlBtnPreview->installEventFilter(this);
}

void TMainFrm::buildMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuOpen = mnuFile->addAction(QStringLiteral("Open"));
    mnuExit = mnuFile->addAction(QStringLiteral("Exit"));
    mnuEdit = menuBar()->addMenu(QStringLiteral("Edit"));
    mnuEdit->setEnabled(false);
    mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("About"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    setObjectName(QStringLiteral("MainFrm"));
    connect(mnuOpen, &QAction::triggered, this,
            [this] { kv::guarded(this, [this] { mnuOpenClick(); }); });
    connect(mnuExit, &QAction::triggered, this,
            [this] { kv::guarded(this, [this] { mnuExitClick(); }); });
    connect(mnuAbout, &QAction::triggered, this,
            [this] { kv::guarded(this, [this] { mnuAboutClick(); }); });
}

// ---------------------------------------------------------------- start, show, layout, close

void TMainFrm::FormCreate() {
    FFixedWidth = 1;
    FFixedHeight = 1;
    FFileCounter = 0;
    FDesktopCounter = 0;
    AspectMode = amFree;
    {
        const QSignalBlocker block(comboMruPath);
        comboMruPath->clear();
        comboMruPath->setEditText(QString());
    }

    QStringList entries;
    QString lastFolder;
    try {
        kv::Registry reg;
        lastFolder = ReadFolderHistory(reg, entries, FolderExists);
    } catch (const std::exception& e) {
        // A stored value of the wrong type ends the creation here; the window still shows,
        // with no folder, no entries of the INI file and no aspect applied.
        const QSignalBlocker block(comboMruPath);
        comboMruPath->addItems(entries);
        comboMruPath->setCurrentIndex(-1);
        comboMruPath->setEditText(QString());
        kv::messageBoxes().showError(this, QString::fromStdString(e.what()));
        return;
    }
    {
        const QSignalBlocker block(comboMruPath);
        comboMruPath->addItems(entries);
        comboMruPath->setCurrentIndex(-1);
        comboMruPath->setEditText(QString());
    }

    lastFolder = WithoutTrailingSeparator(lastFolder);
    const QString startFolder =
        !lastFolder.isEmpty() && FolderExists(lastFolder) ? lastFolder : FAppDir;
    ieFolders->setFolder(startFolder);

    const QString iniName = JoinPath(FAppDir, QStringLiteral("Kestrum.ini"));
    if (QFileInfo(iniName).isFile()) {
        const kv::IniFile ini(iniName);
        if (ini.SectionExists(QStringLiteral("ASPECT"))) {
            cbAspect->addItem(QStringLiteral("-Custom-"));
            for (int i = 1; i <= 8; ++i) {
                const QString value = ini.ReadString(QStringLiteral("ASPECT"),
                                                     QStringLiteral("AR%1").arg(i), QString());
                if (!value.isEmpty())
                    cbAspect->addItem(value);
            }
        }
    }
    if (cbAspect->count() > 0) {
        const QSignalBlocker block(cbAspect);
        cbAspect->setCurrentIndex(0);
    }
    cbAspectChange();
}

void TMainFrm::FormShow() {
    LoadSelectedImage();
    startShown_ = true;
    startPicture_ = TStartPicture();
}

bool TMainFrm::readPicture(const QString& FileName, QImage& Picture, kv::TIOParams& Params) {
    const QFileInfo file(FileName);
    if (!startPicture_.FileName.isEmpty()) {
        const TStartPicture kept = startPicture_;
        startPicture_ = TStartPicture();
        if (kept.FileName == FileName && kept.Size == file.size() &&
            kept.Modified == file.lastModified()) {
            Picture = kept.Picture;
            Params = kept.Params;
            return true;
        }
    }
    if (!LoadPictureFile || !LoadPictureFile(FileName, Picture, Params))
        return false;
    if (!startShown_) {
        startPicture_.FileName = FileName;
        startPicture_.Size = file.size();
        startPicture_.Modified = file.lastModified();
        startPicture_.Picture = Picture;
        startPicture_.Params = Params;
    }
    return true;
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The thumbnail view, shown with its children first, has read the start folder by now.
    if (!event->spontaneous())
        kv::guarded(this, [this] { FormShow(); });
}

TLayoutInput TMainFrm::layoutInput() const {
    TLayoutInput in;
    in.pnlTopWidth = pnlTop->width();
    in.ieFoldersWidth = ieFolders->width();
    in.splitterWidth = SplitterV->handleWidth();
    in.pnlBtnPreviewWidth = pnlBtnPreview->width();
    in.sbTrashWidth = sbTrash->width();
    in.btnFitWidth = btnFit->width();
    in.btnCropWidth = btnCrop->width();
    in.sbRightWidth = sbRight->width();
    in.sbLeftWidth = sbLeft->width();
    in.btnCropToClipBdWidth = btnCropToClipBd->width();
    in.btnCropToDesktopWidth = btnCropToDesktop->width();
    in.btnCropToFileWidth = btnCropToFile->width();
    return in;
}

void TMainFrm::FormResize() {
    const TLayout l = ComputeLayout(layoutInput());
    sbTrash->move(l.sbTrashLeft, sbTrash->y());
    comboMruPath->setGeometry(l.comboMruPathLeft, comboMruPath->y(), l.comboMruPathWidth,
                              comboMruPath->height());
    btnFit->move(l.btnFitLeft, btnFit->y());
    btnCrop->move(l.btnCropLeft, btnCrop->y());
    sbRight->move(l.sbRightLeft, sbRight->y());
    sbLeft->move(l.sbLeftLeft, sbLeft->y());
    btnReplace->move(l.btnReplaceLeft, btnReplace->y());
    btnCropToClipBd->move(l.btnCropToClipBdLeft, btnCropToClipBd->y());
    btnCropToDesktop->move(l.btnCropToDesktopLeft, btnCropToDesktop->y());
    btnCropToFile->move(l.btnCropToFileLeft, btnCropToFile->y());
}

// The layout rules place the controls with no lower bound: in a narrow window the right-aligned
// rows ran over the aspect box and Flip, and a click meant for the list turned the picture. The
// panes they are applied to are kept wide and high enough that every control stays whole and
// apart; the window and the splitters cannot be made smaller than that.
void TMainFrm::keepControlsApart() {
    constexpr int Gap = 4;
    lblAspect->adjustSize(); // a label not in a layout is otherwise 100 wide, over the box
    // How far each right-aligned row reaches left of its panel's right edge, by the same rules.
    TLayoutInput in = layoutInput();
    in.pnlTopWidth = in.pnlBtnPreviewWidth = in.ieFoldersWidth = 0;
    const TLayout l = ComputeLayout(in);
    const int previewRow = chkFlip->geometry().right() + 1 + Gap - l.sbLeftLeft;
    const int outputRow = Gap - l.btnCropToFileLeft;
    const QMargins margins = pnlRH->layout()->contentsMargins();
    pnlRH->setMinimumWidth(qMax(previewRow, outputRow) + margins.left() + margins.right());
    // The history box starts where the right pane does: never over "Up".
    ieFolders->setMinimumWidth(btnUp->geometry().right() + 1 + Gap - SplitterV->handleWidth());
    // Each view holds its label clear of the bars it shows when zoomed in.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, iePreview);
    for (QLabel* label : {lblPreview, lblFinal}) {
        label->adjustSize();
        const QRect r = label->geometry();
        label->parentWidget()->setMinimumSize(r.right() + 1 + Gap + bar,
                                              r.bottom() + 1 + Gap + bar);
    }
}

void TMainFrm::pnlRHResize() {
    FormResize();
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == pnlRH)
            pnlRHResize();
        else if (watched == pnlTop || watched == pnlBtnPreview)
            FormResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

// The panels were drawn 120 and 50 wide for "MS Sans Serif"; any other font, or a larger one,
// cuts their texts there. They grow to hold the longest texts they can get: a selection's
// corner and size on the largest picture the program takes, in the widest digit of the font.
void TMainFrm::sizeStatusPanels() {
    const QFontMetrics fm = StatusPanel0->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    const QString number(QString::number(kv::MaxPictureSide).size(), widest);
    StatusPanel0->setFixedWidth(qMax(120, WidthFor(StatusPanel0, CornerText(number, number))));
    StatusPanel1->setMinimumWidth(qMax(50, WidthFor(StatusPanel1, SizeText(number, number))));
}

void TMainFrm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) &&
        StatusPanel0) {
        sizeStatusPanels();
        keepControlsApart();
    }
}

void TMainFrm::FormClose() {
    QStringList entries;
    for (int i = 0; i < comboMruPath->count(); ++i)
        entries << comboMruPath->itemText(i);
    kv::Registry reg;
    WriteFolderHistory(reg, entries, comboMruPath->currentIndex());
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    // A failed write is shown once and the window closes all the same: a registry that keeps
    // refusing must never keep the user from ending the program.
    kv::guarded(this, [this] { FormClose(); });
    event->accept();
}

// ---------------------------------------------------------------- navigation and menu

void TMainFrm::btnGoClick() {
    ieFolders->browseForFolder();
}

void TMainFrm::mnuOpenClick() {
    btnGoClick();
}

void TMainFrm::btnUpClick() {
    ieFolders->goToParent();
}

void TMainFrm::mnuExitClick() {
    close();
}

void TMainFrm::mnuAboutClick() {
    if (auto* dialog = qobject_cast<QDialog*>(AboutFrm))
        dialog->exec();
}

void TMainFrm::ieFoldersImageSelect(int) {
    LoadSelectedImage();
}

// ---------------------------------------------------------------- folder history

void TMainFrm::ieFoldersFolderChanged() {
    LoadSelectedImage();
    const QString f = WithoutTrailingSeparator(ieFolders->folder());
    QStringList entries;
    for (int i = 0; i < comboMruPath->count(); ++i)
        entries << comboMruPath->itemText(i);
    const int before = int(entries.size());
    const int index = RecordFolder(entries, f);
    const QSignalBlocker block(comboMruPath);
    if (entries.size() > before)
        comboMruPath->insertItem(0, f);
    comboMruPath->setCurrentIndex(index);
}

void TMainFrm::comboMruPathChange() {
    const QString text = comboMruPath->currentText();
    if (!text.isEmpty() && FolderExists(text))
        ieFolders->setFolder(text);
}

void TMainFrm::sbTrashClick() {
    {
        const QSignalBlocker block(comboMruPath);
        comboMruPath->clear();
        comboMruPath->setEditText(QString());
    }
    kv::Registry reg;
    ClearStoredHistory(reg);
}

// ---------------------------------------------------------------- aspect entries

double TMainFrm::ParseAspect(const QString& S, bool Flip) {
    const TAspectEntry e = ::ParseAspect(S, Flip, UserDecimalSeparator());
    AspectMode = e.Mode;
    FFixedWidth = e.FixedWidth;
    FFixedHeight = e.FixedHeight;
    return e.Aspect;
}

void TMainFrm::cbAspectChange() {
    ResetSelection();
    const int index = cbAspect->currentIndex();
    const QString entry = index >= 0 ? cbAspect->itemText(index) : QString();
    FAspect = ParseAspect(entry, chkFlip->isChecked());
    iePreview->setSelectionAspect(FAspect);
    if (FAspect == 0)
        iePreview->setFixedSelectionSize(FFixedWidth, FFixedHeight);
    btnFit->setEnabled(AspectMode == amRatio);
    ApplyAspectSelection();
}

// ---------------------------------------------------------------- preview and selection

void TMainFrm::setStatus(const QString& Corner, const QString& Size) {
    StatusPanel0->setText(Corner);
    StatusPanel1->setText(Size);
}

void TMainFrm::ResetSelection() {
    if (iePreview->hasSelection())
        iePreview->deselect();
    setStatus(QString(), QString());
    btnCrop->setEnabled(false);
}

void TMainFrm::ClearViews() {
    ResetSelection();
    iePreview->blank();
    ieFinalCrop->blank();
    EnableOutputs(false);
}

void TMainFrm::LoadSelectedImage() {
    ClearViews();
    if (ieFolders->selectedIndex() < 0)
        return;
    const QString name = ieFolders->currentFileName();
    if (name.isEmpty() || QFileInfo(name).isDir())
        return;
    QImage picture;
    kv::TIOParams params;
    bool loaded = false;
    try {
        loaded = readPicture(name, picture, params);
    } catch (const std::exception&) {
        loaded = false; // a file that cannot be opened fails as quietly as a damaged one
    }
    if (!loaded)
        return;
    iePreview->setPicture(picture);
    iePreview->params() = params;
    FFileCounter = 0;
    ApplyAspectSelection();
    iePreview->setMouseInteract(kv::ImageView::MouseInteract::Select);
}

void TMainFrm::EnableOutputs(bool Enable) {
    btnCropToFile->setEnabled(Enable);
    btnCropToDesktop->setEnabled(Enable);
    btnCropToClipBd->setEnabled(Enable);
    btnReplace->setEnabled(Enable);
}

void TMainFrm::ApplyAspectSelection() {
    iePreview->setSelectionColor2(Qt::white);
    ResetSelection();
    if (FAspect < 0 || iePreview->isEmpty())
        return;
    const QImage& picture = iePreview->picture();
    if (picture.width() == 0 || picture.height() == 0)
        return;
    const QSize fixed = iePreview->fixedSelectionSize();
    const TSelectionRequest r =
        AspectSelection(FAspect, picture.width(), picture.height(), fixed.width(), fixed.height());
    if (r.Fixed)
        iePreview->setSelectionColor2(QColor(255, 0, 0));
    if (r.Place)
        iePreview->select(r.X1, r.Y1, r.X2, r.Y2);
    iePreviewSelectionChange();
}

void TMainFrm::iePreviewSelectionChange() {
    if (iePreview->isEmpty())
        return;
    if (iePreview->hasSelection()) {
        btnCrop->setEnabled(true);
        const int left = iePreview->selLeft(), top = iePreview->selTop();
        setStatus(CornerText(QString::number(left), QString::number(top)),
                  SizeText(QString::number(iePreview->selRight() - left + 1),
                           QString::number(iePreview->selBottom() - top + 1)));
    } else {
        btnCrop->setEnabled(false);
        setStatus(QString(), QString());
    }
}

// ---------------------------------------------------------------- crop, fit, turns

void TMainFrm::btnCropClick() {
    if (!iePreview->hasSelection())
        return;
    ieFinalCrop->blank();
    ieFinalCrop->copySelectionFrom(*iePreview);
    // The final view keeps its file name, which later name proposals are built from, but the
    // pixels are the preview's: encoded with the properties of an earlier picture, a colour
    // crop would be written grey, or carry another photo's metadata.
    kv::TIOParams& params = ieFinalCrop->params();
    const kv::TIOParams& source = iePreview->params();
    params.JpegColorSpace = source.JpegColorSpace;
    params.JpegProgressive = source.JpegProgressive;
    params.JpegMarkers = source.JpegMarkers;
    EnableOutputs(true);
}

void TMainFrm::turnInto(int Angle) {
    ieFinalCrop->blank();
    ieFinalCrop->assignFrom(*iePreview);
    ieFinalCrop->quarterTurn(Angle);
    ieFinalCrop->update();
    EnableOutputs(true);
}

// Angles count counter-clockwise: 90 is a quarter to the left.
void TMainFrm::sbLeftClick() {
    turnInto(90);
}

void TMainFrm::sbRightClick() {
    turnInto(270);
}

void TMainFrm::btnFitClick() {
    if (AspectMode != amRatio || FAspect == 0)
        return;
    // The enlarged picture is made before the final view is touched: when there is no memory
    // for it, the final view keeps what it held, and no output writes the bare preview as if
    // the user had made it.
    const QImage& source = iePreview->picture();
    const TFitCanvas canvas = FitCanvas(FAspect, source.width(), source.height());
    const QImage fitted =
        canvas.Changed ? kv::EnlargeCanvas(source, canvas.Width, canvas.Height, Qt::white) : source;
    ieFinalCrop->blank();
    ieFinalCrop->assignFrom(*iePreview);
    ieFinalCrop->setPicture(fitted);
    // the margins are white; only the view's surroundings are drawn in the button face
    ieFinalCrop->setBackground(ButtonFace());
    ieFinalCrop->update();
    EnableOutputs(true);
}

// ---------------------------------------------------------------- outputs

void TMainFrm::btnCropToFileClick() {
    if (ieFinalCrop->isEmpty())
        return;
    ++FFileCounter;
    const QString initialDir = ieFolders->folder();
    QString fileName = ProposeSaveName(iePreview->params().FileName, FFileCounter);
    if (!SavePictureDialog || !SavePictureDialog(this, initialDir, fileName))
        return;
    kv::WriteJpegFile(ieFinalCrop->picture(), ieFinalCrop->params(), fileName);
}

void TMainFrm::btnCropToDesktopClick() {
    if (ieFinalCrop->isEmpty())
        return;
    ++FDesktopCounter;
    const QString desktop = GetDesktopFolder();
    if (desktop.isEmpty())
        throw kv::Error(QStringLiteral("The desktop folder could not be found. The picture was not "
                                       "written."));
    // Never over a file the user already has: the numbering restarts with every run, so the
    // next number may name a picture of an earlier one. The folder is listed once.
    QSet<QString> taken;
    const QStringList present = QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : present)
        taken.insert(name.toCaseFolded());
    FDesktopCounter = FirstFreeDesktopNumber(FDesktopCounter, taken);
    const QString fileName =
        JoinPath(desktop, QStringLiteral("Kestrum_CR%1.jpg").arg(FDesktopCounter));
    kv::WriteJpegFile(ieFinalCrop->picture(), ieFinalCrop->params(), fileName);
}

void TMainFrm::btnCropToClipBdClick() {
    if (ieFinalCrop->isEmpty())
        return;
    // The picture is shared, not copied or encoded: the click returns at once, and each paste
    // makes only the form it asks for.
    QGuiApplication::clipboard()->setMimeData(new PictureMimeData(ieFinalCrop->picture()));
}

void TMainFrm::btnReplaceClick() {
    if (ieFinalCrop->isEmpty())
        return;
    ResetSelection();
    iePreview->blank();
    iePreview->assignFrom(*ieFinalCrop);
    ApplyAspectSelection();
    iePreview->setMouseInteract(kv::ImageView::MouseInteract::Select);
}

// ---------------------------------------------------------------- drop and paste

bool TMainFrm::showsWritableFolder() const {
    const QString folder = ieFolders->folder();
    return !folder.isEmpty() && folder != kv::FolderThumbView::DesktopFolder &&
           folder != kv::FolderThumbView::DrivesFolder;
}

bool TMainFrm::DropFilePreviewDrop(const QStringList& FileNames) {
    // Without a real folder shown there is nowhere to put the scratch file.
    if (FileNames.isEmpty() || !showsWritableFolder())
        return false;
    // Used as the drop gives it: a round trip through a narrower code page would turn a name
    // with other characters into the name of no file, and the picture could not be dropped.
    const QString name = FileNames.first();
    if (!kv::IsReadablePictureFile(name))
        return false;
    ResetSelection();
    iePreview->blank();
    QImage picture;
    kv::TIOParams params;
    if (!kv::LoadPicture(name, picture, params))
        return false;
    iePreview->setPicture(picture);
    iePreview->params() = params;
    takeIntoFolder();
    return true;
}

bool TMainFrm::ClipboardHasPicture() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return false;
    if (mime->hasFormat(PrivatePictureFormat) || mime->hasFormat(QStringLiteral("image/png")) ||
        mime->hasImage())
        return true;
    for (const QString& format : mime->formats())
        if (format.startsWith(QStringLiteral("image/")))
            return true;
    return false;
}

bool TMainFrm::pasteFromClipboard(QImage& Picture) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return false;
    QImage image;
    if (const auto* own = qobject_cast<const PictureMimeData*>(mime))
        image = own->picture(); // our own copy, still in this process: nothing to unpack
    else if (mime->hasFormat(PrivatePictureFormat))
        image = PictureMimeData::UnpackPicture(mime->data(PrivatePictureFormat));
    if (image.isNull() && mime->hasFormat(QStringLiteral("image/png")))
        image.loadFromData(mime->data(QStringLiteral("image/png")), "PNG");
    if (image.isNull() && mime->hasImage())
        image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) {
        for (const QString& format : mime->formats()) {
            if (!format.startsWith(QStringLiteral("image/")))
                continue;
            image.loadFromData(mime->data(format));
            if (!image.isNull())
                break;
        }
    }
    if (image.isNull())
        return false;
    Picture = image;
    return true;
}

void TMainFrm::puPreviewPopup() {
    mnuPreviewPaste->setEnabled(ClipboardHasPicture());
}

void TMainFrm::mnuPreviewPasteClick() {
    if (!ClipboardHasPicture())
        return;
    if (!showsWritableFolder()) {
        kv::messageBoxes().showMessage(
            this, QStringLiteral("A pasted picture is kept as a file in the shown folder. Open a "
                                 "folder first, then paste again."));
        return;
    }
    ResetSelection();
    iePreview->blank();
    QImage picture;
    if (!pasteFromClipboard(picture))
        return;
    iePreview->setPicture(picture);
    // The JPEG properties still held describe the file shown before: its grey colour model
    // would drain a pasted picture of colour, and its EXIF data would travel into the scratch
    // file. The pasted picture is written as any picture without a JPEG source is.
    kv::TIOParams& params = iePreview->params();
    params.JpegColorSpace = kv::JpegColorSpace::Unknown;
    params.JpegProgressive = false;
    params.JpegMarkers.clear();
    takeIntoFolder();
}

void TMainFrm::takeIntoFolder() {
    const QString scratch =
        JoinPath(WithoutTrailingSeparator(ieFolders->folder()), QStringLiteral("Kestrum.jpg"));
    kv::WriteJpegFile(iePreview->picture(), iePreview->params(), scratch);
    ieFolders->repaintView();
    QCoreApplication::processEvents();
    ieFolders->selectByFileName(scratch);
    QCoreApplication::processEvents();
    LoadSelectedImage();
}
