#pragma once
// The crop tool's rules as plain functions: the window only reads its controls, calls these
// and writes the results back, so every figure here is checked without opening a window.

#include <QChar>
#include <QString>
#include <QtGlobal>

// The kind of aspect entry: which separator the entry holds.
enum TAspectMode : quint8 { amFree = 0, amRatio = 1, amFixedSize = 2 };

// What one aspect entry asks for. Aspect is the wanted selection height over its width:
// -1 free hand, 0 a fixed size of FixedWidth x FixedHeight pixels, anything else a ratio.
struct TAspectEntry {
    double Aspect = -1;
    TAspectMode Mode = amFree;
    int FixedWidth = 1;
    int FixedHeight = 1;
};

// Nearest integer, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2);
// values beyond the 32-bit range are held at its ends.
int RoundHalfEven(double value);

// The run-time's text-to-float conversion: optional sign, digits with at most one decimal
// separator (the user's), optional exponent, nothing else. False for anything else, for an
// empty text and for a value beyond the range of a double.
bool TextToFloat(const QString& text, QChar decimalSeparator, double& value);

// S without leading and trailing characters of code 0 to 32.
QString TrimControl(const QString& S);

// Reads one aspect entry ("4:6 Photo", "640x480", "Free hand"...). Flip swaps width and height.
TAspectEntry ParseAspect(const QString& S, bool Flip, QChar decimalSeparator);

// The user's decimal separator, as the regional settings give it.
QChar UserDecimalSeparator();

// A selection handed to the view: (X1, Y1) inside, (X2, Y2) just outside. Place is false when
// the entry asks for no selection on this picture.
struct TSelectionRequest {
    bool Place = false;
    bool Fixed = false; // a fixed-size box: outlined in red rather than white
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The selection that Aspect asks for on a W x H picture: the largest centred rectangle of a
// ratio, or a centred fixed box (not fitted to the picture; the view clips it).
TSelectionRequest AspectSelection(double Aspect, int W, int H, int FixedWidth, int FixedHeight);

// Where the right-aligned controls of the two button rows and the top bar go.
struct TLayoutInput {
    int pnlTopWidth = 0;
    int ieFoldersWidth = 0;
    int pnlBtnPreviewWidth = 0;
    int splitterWidth = 3;
    int sbTrashWidth = 23;
    int btnFitWidth = 75, btnCropWidth = 75;
    int sbRightWidth = 23, sbLeftWidth = 23;
    int btnCropToClipBdWidth = 75, btnCropToDesktopWidth = 75, btnCropToFileWidth = 75;
};

struct TLayout {
    int sbTrashLeft = 0;
    int comboMruPathLeft = 0, comboMruPathWidth = 0;
    int btnFitLeft = 0, btnCropLeft = 0, sbRightLeft = 0, sbLeftLeft = 0;
    int btnReplaceLeft = 0, btnCropToClipBdLeft = 0, btnCropToDesktopLeft = 0,
        btnCropToFileLeft = 0;
};

// Applied in order, each rule using the ones before it; no lower bound on any value.
TLayout ComputeLayout(const TLayoutInput& in);

// The canvas Fit gives a W x H picture for a ratio entry, and where the picture goes on it.
// Changed is false when the picture keeps its size (same size, or a side not positive).
struct TFitCanvas {
    bool Changed = false;
    int Width = 0, Height = 0;
    int X = 0, Y = 0;
};

TFitCanvas FitCanvas(double Aspect, int W, int H);

// The name "Save to File" proposes: the source without its extension + "_CR" + Counter.
QString ProposeSaveName(const QString& SourceFileName, int Counter);

// Whether the file-name part of Name holds a dot (the save dialog adds an extension otherwise).
bool HasExtension(const QString& Name);

// The first number from Start on whose desktop name "Kestrum_CR<n>.jpg" is not in
// TakenLowerNames (the folder's file names, lower-cased).
template <class Set> int FirstFreeDesktopNumber(int Start, const Set& TakenLowerNames) {
    int n = Start;
    while (TakenLowerNames.contains(QStringLiteral("kestrum_cr%1.jpg").arg(n)))
        ++n;
    return n;
}

// Joins a folder and a name with the native separator, without doubling one the folder ends in.
QString JoinPath(const QString& Folder, const QString& Name);

// A folder as the history keeps it: one trailing separator removed (a bare root stays whole).
QString WithoutTrailingSeparator(const QString& Folder);
