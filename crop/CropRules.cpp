#include "CropRules.h"

#include <QDir>
#include <QLocale>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

int RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    const double fl = std::floor(value);
    const double diff = value - fl;
    double r;
    if (diff > 0.5)
        r = fl + 1;
    else if (diff < 0.5)
        r = fl;
    else
        r = std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

bool TextToFloat(const QString& text, QChar decimalSeparator, double& value) {
    // Validated by hand rather than by the C library, whose own locale and leniency (hex
    // numbers, "inf", leading blanks) would accept texts the entry grammar does not.
    const int n = text.size();
    int i = 0;
    QByteArray plain;
    plain.reserve(n + 1);
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        plain += char(text[i++].toLatin1());
    int digits = 0;
    bool separatorSeen = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += char(c.toLatin1());
            ++digits;
        } else if (c == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            plain += '.';
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            plain += char(text[i++].toLatin1());
        int expDigits = 0;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            plain += char(text[i].toLatin1());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromLatin1(plain), &ok);
    if (!ok || std::isinf(v) || std::isnan(v))
        return false;
    value = v;
    return true;
}

QString TrimControl(const QString& S) {
    int b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

QChar UserDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point[0];
}

TAspectEntry ParseAspect(const QString& S, bool Flip, QChar decimalSeparator) {
    TAspectEntry r; // -1, free hand, 1 x 1
    const QString T = TrimControl(S);
    double A = 1.0, B = 1.0;
    if (T.size() < 3)
        return r;
    int P = T.indexOf(QLatin1Char(':'));
    if (P >= 0) {
        r.Mode = amRatio;
    } else {
        P = T.indexOf(QLatin1Char('x')); // case matters: "640X480" is free hand
        if (P < 0)
            return r;
        r.Mode = amFixedSize;
    }
    const QString Left = TrimControl(T.left(P));
    QString Right = TrimControl(T.mid(P + 1));
    const int blank = Right.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        Right = Right.left(blank);
    // A failing number ends the conversion: the right one is not read after a bad left one.
    if (TextToFloat(Left, decimalSeparator, A)) {
        double b;
        if (TextToFloat(Right, decimalSeparator, b))
            B = b;
    } else {
        A = 1.0;
    }
    if (r.Mode == amRatio) {
        if (A == 0 || B == 0)
            return r;
        r.Aspect = Flip ? A / B : B / A;
        return r;
    }
    r.Aspect = 0;
    r.FixedWidth = RoundHalfEven(Flip ? B : A);
    r.FixedHeight = RoundHalfEven(Flip ? A : B);
    return r;
}

TSelectionRequest AspectSelection(double Aspect, int W, int H, int FixedWidth, int FixedHeight) {
    TSelectionRequest r;
    if (Aspect < 0 || W <= 0 || H <= 0)
        return r;
    r.Place = true;
    if (Aspect > 0) {
        if (double(H) / double(W) >= Aspect) {
            const int h = RoundHalfEven(W * Aspect);
            const int y = (H - h) / 2; // C++ division truncates toward zero, as div does
            r.X1 = 0;
            r.Y1 = y;
            r.X2 = W;
            r.Y2 = y + h;
        } else {
            const int w = RoundHalfEven(H / Aspect);
            const int x = (W - w) / 2;
            r.X1 = x;
            r.Y1 = 0;
            r.X2 = x + w;
            r.Y2 = H;
        }
        return r;
    }
    r.Fixed = true;
    const qint64 x = (qint64(W) - FixedWidth) / 2;
    const qint64 y = (qint64(H) - FixedHeight) / 2;
    auto clampInt = [](qint64 v) { return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX))); };
    r.X1 = clampInt(x);
    r.Y1 = clampInt(y);
    r.X2 = clampInt(x + FixedWidth);
    r.Y2 = clampInt(y + FixedHeight);
    return r;
}

TLayout ComputeLayout(const TLayoutInput& in) {
    TLayout l;
    l.sbTrashLeft = in.pnlTopWidth - in.sbTrashWidth - 4;
    l.comboMruPathLeft = in.ieFoldersWidth + in.splitterWidth;
    l.comboMruPathWidth = l.sbTrashLeft - l.comboMruPathLeft - 4;
    l.btnFitLeft = in.pnlBtnPreviewWidth - in.btnFitWidth - 4;
    l.btnCropLeft = l.btnFitLeft - in.btnCropWidth - 4;
    l.sbRightLeft = l.btnCropLeft - in.sbRightWidth - 8;
    l.sbLeftLeft = l.sbRightLeft - in.sbLeftWidth - 4;
    l.btnReplaceLeft = l.btnFitLeft;
    l.btnCropToClipBdLeft = l.btnReplaceLeft - in.btnCropToClipBdWidth - 4;
    l.btnCropToDesktopLeft = l.btnCropToClipBdLeft - in.btnCropToDesktopWidth - 4;
    l.btnCropToFileLeft = l.btnCropToDesktopLeft - in.btnCropToFileWidth - 4;
    return l;
}

TFitCanvas FitCanvas(double Aspect, int W, int H) {
    TFitCanvas c;
    c.Width = W;
    c.Height = H;
    const double q = double(H) / double(W);
    int nw, nh;
    if (Aspect == 1) {
        nw = nh = qMax(W, H);
    } else if (Aspect > q) {
        nw = W;
        nh = RoundHalfEven(W * Aspect);
    } else {
        nw = RoundHalfEven(H / Aspect);
        nh = H;
    }
    if ((nw == W && nh == H) || nw <= 0 || nh <= 0)
        return c;
    c.Changed = true;
    c.Width = nw;
    c.Height = nh;
    c.X = (nw - W) / 2;
    c.Y = (nh - H) / 2;
    return c;
}

static int FileNameStart(const QString& Name) {
    int cut = Name.lastIndexOf(QLatin1Char('/'));
    if (QDir::separator() != QLatin1Char('/'))
        cut = qMax(cut, Name.lastIndexOf(QDir::separator()));
    return cut + 1;
}

QString ProposeSaveName(const QString& SourceFileName, int Counter) {
    const int start = FileNameStart(SourceFileName);
    const int dot = SourceFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= start ? SourceFileName.left(dot) : SourceFileName;
    return stem + QStringLiteral("_CR") + QString::number(Counter);
}

bool HasExtension(const QString& Name) {
    return Name.indexOf(QLatin1Char('.'), FileNameStart(Name)) >= 0;
}

QString JoinPath(const QString& Folder, const QString& Name) {
    const QChar sep = QDir::separator();
    if (Folder.endsWith(sep))
        return Folder + Name;
    return Folder + sep + Name;
}

QString WithoutTrailingSeparator(const QString& Folder) {
    const QChar sep = QDir::separator();
    if (Folder.size() <= 1 || !Folder.endsWith(sep))
        return Folder;
#ifdef Q_OS_WIN
    if (Folder.size() == 3 && Folder[1] == QLatin1Char(':'))
        return Folder; // a drive's root keeps its separator: "C:" alone names another folder
#endif
    return Folder.left(Folder.size() - 1);
}
