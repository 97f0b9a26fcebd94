#include "ImageOps.h"

#include "KvError.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv {

namespace {

// Half to the even neighbour, as every other rounding of the crop tool.
int roundEven(double v) {
    // extreme ratios from an INI entry must not overflow the cast
    const double r = std::nearbyint(v);
    return static_cast<int>(std::max(-1e9, std::min(r, 1e9)));
}

QImage allocate(int w, int h, QImage::Format format, const char* what) {
    QImage img(w, h, format);
    if (img.isNull())
        throw Error(QStringLiteral("Not enough memory to %1 a picture of %2 x %3 pixels.")
                        .arg(QString::fromLatin1(what))
                        .arg(w)
                        .arg(h));
    return img;
}

void keepMetadata(const QImage& src, QImage& dst, bool swapAxes) {
    dst.setDotsPerMeterX(swapAxes ? src.dotsPerMeterY() : src.dotsPerMeterX());
    dst.setDotsPerMeterY(swapAxes ? src.dotsPerMeterX() : src.dotsPerMeterY());
    if (src.colorSpace().isValid())
        dst.setColorSpace(src.colorSpace());
    if (src.format() == QImage::Format_Indexed8 || src.format() == QImage::Format_Mono ||
        src.format() == QImage::Format_MonoLSB)
        dst.setColorTable(src.colorTable());
}

// ---- quarter turn ----
//
// A plain pixel loop walks one of the two pictures column-wise, touching a new cache line (and
// often a new page) for every pixel. Working in square tiles keeps the lines of both tiles hot.

constexpr int kTile = 128;

template <int N> struct Pixel { unsigned char b[N]; };

// new(nx, ny) = old(col W-1-ny, row nx) for a left turn, old(col ny, row H-1-nx) for a right one.
template <typename P>
void turnScalar(const uchar* src, qsizetype sbpl, int W, int H, uchar* dst, qsizetype dbpl,
                bool left, int nx0, int nx1, int ny0, int ny1) {
    for (int ny = ny0; ny < ny1; ++ny) {
        P* out = reinterpret_cast<P*>(dst + ny * dbpl);
        if (left) {
            const int col = W - 1 - ny;
            for (int nx = nx0; nx < nx1; ++nx)
                std::memcpy(&out[nx], src + nx * sbpl + qsizetype(col) * sizeof(P), sizeof(P));
        } else {
            const int col = ny;
            for (int nx = nx0; nx < nx1; ++nx)
                std::memcpy(&out[nx], src + (H - 1 - nx) * sbpl + qsizetype(col) * sizeof(P),
                            sizeof(P));
        }
    }
}

template <typename P>
void turnTiled(const uchar* src, qsizetype sbpl, int W, int H, uchar* dst, qsizetype dbpl,
               bool left) {
    const int nw = H, nh = W;
    for (int ny0 = 0; ny0 < nh; ny0 += kTile) {
        const int ny1 = std::min(ny0 + kTile, nh);
        for (int nx0 = 0; nx0 < nw; nx0 += kTile)
            turnScalar<P>(src, sbpl, W, H, dst, dbpl, left, nx0, std::min(nx0 + kTile, nw), ny0,
                          ny1);
    }
}

#ifdef __SSE2__
// Transposes L rows of L pixels (one 16-byte register each, L = 16 / pixel size): log2(L)
// rounds of interleaving row i with row i + L/2 turn rows into columns.
template <int Bytes> inline __m128i unpackLo(__m128i a, __m128i b) {
    if constexpr (Bytes == 1)
        return _mm_unpacklo_epi8(a, b);
    else if constexpr (Bytes == 2)
        return _mm_unpacklo_epi16(a, b);
    else
        return _mm_unpacklo_epi32(a, b);
}
template <int Bytes> inline __m128i unpackHi(__m128i a, __m128i b) {
    if constexpr (Bytes == 1)
        return _mm_unpackhi_epi8(a, b);
    else if constexpr (Bytes == 2)
        return _mm_unpackhi_epi16(a, b);
    else
        return _mm_unpackhi_epi32(a, b);
}

template <int Bytes> inline void transposeBlock(__m128i* r) {
    constexpr int L = 16 / Bytes;
    __m128i t[L];
    for (int round = 1; round < L; round *= 2) {
        for (int i = 0; i < L / 2; ++i) {
            t[2 * i] = unpackLo<Bytes>(r[i], r[i + L / 2]);
            t[2 * i + 1] = unpackHi<Bytes>(r[i], r[i + L / 2]);
        }
        for (int i = 0; i < L; ++i)
            r[i] = t[i];
    }
}

// 8-, 16- and 32-bit pixels, a register-sized square at a time.
template <typename P>
void turnSimd(const uchar* src, qsizetype sbpl, int W, int H, uchar* dst, qsizetype dbpl,
              bool left) {
    constexpr int Bytes = sizeof(P);
    constexpr int L = 16 / Bytes;
    const int nw = H, nh = W;
    const int nwL = nw - nw % L, nhL = nh - nh % L;
    __m128i r[L];
    for (int ny0 = 0; ny0 < nhL; ny0 += kTile) {
        const int ny1 = std::min(ny0 + kTile, nhL);
        for (int nx0 = 0; nx0 < nwL; nx0 += kTile) {
            const int nx1 = std::min(nx0 + kTile, nwL);
            for (int ny = ny0; ny < ny1; ny += L) {
                for (int nx = nx0; nx < nx1; nx += L) {
                    // left: old rows nx.., columns W-L-ny..W-1-ny, the last column first
                    // right: old rows H-1-nx downwards, columns ny..ny+L-1
                    const int col = left ? W - L - ny : ny;
                    for (int i = 0; i < L; ++i) {
                        const int row = left ? nx + i : H - 1 - nx - i;
                        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                            src + row * sbpl + qsizetype(col) * Bytes));
                    }
                    transposeBlock<Bytes>(r);
                    for (int k = 0; k < L; ++k) {
                        const int row = left ? ny + L - 1 - k : ny + k;
                        _mm_storeu_si128(
                            reinterpret_cast<__m128i*>(dst + row * dbpl + qsizetype(nx) * Bytes),
                            r[k]);
                    }
                }
            }
        }
    }
    // the strips that do not fill a whole square
    if (nwL < nw)
        turnScalar<P>(src, sbpl, W, H, dst, dbpl, left, nwL, nw, 0, nh);
    if (nhL < nh)
        turnScalar<P>(src, sbpl, W, H, dst, dbpl, left, 0, nwL, nhL, nh);
}
#else
template <typename P>
void turnSimd(const uchar* src, qsizetype sbpl, int W, int H, uchar* dst, qsizetype dbpl,
              bool left) {
    turnTiled<P>(src, sbpl, W, H, dst, dbpl, left);
}
#endif

void turnAnySize(const uchar* src, qsizetype sbpl, int W, int H, uchar* dst, qsizetype dbpl,
                 bool left, int bytesPerPixel) {
    for (int ny = 0; ny < W; ++ny) {
        uchar* out = dst + ny * dbpl;
        for (int nx = 0; nx < H; ++nx) {
            const int row = left ? nx : H - 1 - nx;
            const int col = left ? W - 1 - ny : ny;
            std::memcpy(out + qsizetype(nx) * bytesPerPixel,
                        src + row * sbpl + qsizetype(col) * bytesPerPixel, bytesPerPixel);
        }
    }
}

// ---- selection geometry helpers ----

int clampInt(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}

QPoint clampPoint(const QPoint& p, const QSize& picture) {
    return {clampInt(p.x(), 0, picture.width() - 1), clampInt(p.y(), 0, picture.height() - 1)};
}

// Height of a selection `w` pixels wide at this ratio, never below one pixel.
int heightFor(int w, double aspect) {
    return std::max(1, roundEven(w * aspect));
}

// The widest selection, at most `maxW` wide, whose height at the ratio stays within `maxH`.
int widestFitting(int maxW, int maxH, double aspect) {
    const double guess = std::floor((maxH + 0.5) / aspect) + 1;
    int w = std::max(1, guess < maxW ? static_cast<int>(guess) : maxW);
    while (w > 1 && heightFor(w, aspect) > maxH)
        --w;
    return w;
}

// A rectangle `w` x `h` growing from the anchor pixel towards the signs sx, sy.
QRect fromAnchor(const QPoint& a, int w, int h, int sx, int sy) {
    const int left = sx > 0 ? a.x() : a.x() - w + 1;
    const int top = sy > 0 ? a.y() : a.y() - h + 1;
    return {left, top, w, h};
}

// The corner rectangle between the fixed anchor pixel and the dragged pixel.
QRect cornerResize(const QPoint& anchor, const QPoint& dragged, double aspect,
                   const QSize& picture) {
    const QPoint t = clampPoint(dragged, picture);
    const int sx = t.x() >= anchor.x() ? 1 : -1;
    const int sy = t.y() >= anchor.y() ? 1 : -1;
    int w = std::abs(t.x() - anchor.x()) + 1;
    int h = std::abs(t.y() - anchor.y()) + 1;
    if (aspect > 0) {
        // Cover the mouse: grow the side that falls short of the ratio, then give back what
        // does not fit between the anchor and the picture's edges.
        const int roomX = sx > 0 ? picture.width() - anchor.x() : anchor.x() + 1;
        const int roomY = sy > 0 ? picture.height() - anchor.y() : anchor.y() + 1;
        if (h > w * aspect)
            w = std::max(1, roundEven(h / aspect));
        w = widestFitting(std::min(w, roomX), roomY, aspect);
        h = std::min(heightFor(w, aspect), roomY);
    }
    return fromAnchor(anchor, w, h, sx, sy);
}

} // namespace

// ---- picture operations ----

QImage CopySelection(const QImage& src, const QRect& inclusiveRect) {
    const QRect r = inclusiveRect.normalized() & src.rect();
    if (src.isNull() || r.isEmpty())
        return {};
    QImage out = src.copy(r);
    if (out.isNull())
        throw Error(QStringLiteral("Not enough memory to copy a selection of %1 x %2 pixels.")
                        .arg(r.width())
                        .arg(r.height()));
    return out;
}

QImage QuarterTurn(const QImage& src, int angle) {
    if (src.isNull() || (angle != 90 && angle != 270))
        return src;
    const bool left = angle == 90;
    if (src.depth() < 8) {
        // Bit-packed pixels have no address of their own: turn them as one byte each and pack
        // them again with the same colour table, which loses nothing.
        const QImage turned = QuarterTurn(src.convertToFormat(QImage::Format_Indexed8), angle);
        QImage out = turned.convertToFormat(src.format(), src.colorTable());
        keepMetadata(turned, out, false);
        return out;
    }
    const int W = src.width(), H = src.height();
    QImage out = allocate(H, W, src.format(), "turn");
    keepMetadata(src, out, true);
    const uchar* s = src.constBits();
    uchar* d = out.bits();
    const qsizetype sbpl = src.bytesPerLine(), dbpl = out.bytesPerLine();
    switch (src.depth()) {
    case 8:
        turnSimd<quint8>(s, sbpl, W, H, d, dbpl, left);
        break;
    case 16:
        turnSimd<quint16>(s, sbpl, W, H, d, dbpl, left);
        break;
    case 24:
        turnTiled<Pixel<3>>(s, sbpl, W, H, d, dbpl, left);
        break;
    case 32:
        turnSimd<quint32>(s, sbpl, W, H, d, dbpl, left);
        break;
    case 64:
        turnTiled<quint64>(s, sbpl, W, H, d, dbpl, left);
        break;
    case 128:
        turnTiled<Pixel<16>>(s, sbpl, W, H, d, dbpl, left);
        break;
    default:
        turnAnySize(s, sbpl, W, H, d, dbpl, left, src.depth() / 8);
        break;
    }
    return out;
}

QImage EnlargeCanvas(const QImage& src, int newWidth, int newHeight, const QColor& background) {
    if (src.isNull() || newWidth <= 0 || newHeight <= 0)
        return src;
    const int W = src.width(), H = src.height();
    const int nw = std::max(newWidth, W), nh = std::max(newHeight, H);
    if (nw == W && nh == H)
        return src;
    QColor fillColour = background;
    fillColour.setAlpha(255);

    QImage from = src;
    QVector<QRgb> table;
    int fillIndex = -1;
    if (src.depth() < 8 || src.format() == QImage::Format_Indexed8) {
        // Indexed pixels hold a colour number: find the margin colour in the table or add it;
        // only a full table forces true colour.
        table = src.colorTable();
        const QRgb rgb = fillColour.rgba();
        fillIndex = int(table.indexOf(rgb));
        if (fillIndex < 0 && table.size() < 256) {
            table.append(rgb);
            fillIndex = int(table.size()) - 1;
        }
        if (fillIndex < 0)
            from = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
        else if (src.depth() < 8 || table.size() != src.colorCount()) {
            from = src.convertToFormat(QImage::Format_Indexed8);
            from.setColorTable(table);
        }
    }

    QImage out = allocate(nw, nh, from.format(), "enlarge");
    keepMetadata(from, out, false);
    const int bpp = from.depth() / 8;
    // One pixel of the margin colour in the picture's own format.
    QByteArray fillPixel(bpp, '\0');
    if (fillIndex >= 0 && from.format() == QImage::Format_Indexed8) {
        fillPixel[0] = char(fillIndex);
    } else {
        QImage one(1, 1, from.format());
        one.fill(fillColour);
        std::memcpy(fillPixel.data(), one.constBits(), bpp);
    }
    auto fillRun = [&](uchar* p, int count) {
        if (count <= 0)
            return;
        std::memcpy(p, fillPixel.constData(), bpp);
        // doubling copies keep this a handful of memcpy calls per row
        qsizetype done = bpp, total = qsizetype(count) * bpp;
        while (done < total) {
            const qsizetype n = std::min(done, total - done);
            std::memcpy(p + done, p, n);
            done += n;
        }
    };

    const int ox = (nw - W) / 2, oy = (nh - H) / 2;
    const qsizetype rowBytes = qsizetype(W) * bpp;
    for (int y = 0; y < nh; ++y) {
        uchar* row = out.scanLine(y);
        if (y < oy || y >= oy + H) {
            fillRun(row, nw);
            continue;
        }
        fillRun(row, ox);
        std::memcpy(row + qsizetype(ox) * bpp, from.constScanLine(y - oy), rowBytes);
        fillRun(row + qsizetype(ox + W) * bpp, nw - ox - W);
    }
    return out;
}

// ---- selection geometry ----

QRect SelectionFromCorners(int x1, int y1, int x2, int y2, const QSize& picture) {
    if (x1 == x2 || y1 == y2 || picture.isEmpty())
        return {};
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // x2 and y2 lie just outside the rectangle. Only what overlaps the picture stays, so a
    // rectangle wholly beside the picture selects nothing rather than its edge row.
    const int left = std::max(x1, 0), top = std::max(y1, 0);
    const int right = std::min(x2, picture.width()), bottom = std::min(y2, picture.height());
    if (left >= right || top >= bottom)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect ClampInside(const QRect& r, const QSize& picture) {
    if (r.isEmpty() || picture.isEmpty())
        return {};
    const int w = std::min(r.width(), picture.width());
    const int h = std::min(r.height(), picture.height());
    const int left = clampInt(r.left(), 0, picture.width() - w);
    const int top = clampInt(r.top(), 0, picture.height() - h);
    return {left, top, w, h};
}

QRect MoveSelection(const QRect& r, const QPoint& delta, const QSize& picture) {
    return ClampInside(r.translated(delta), picture);
}

QRect FixedBoxAt(const QPoint& click, const QSize& box, const QSize& picture) {
    if (box.width() <= 0 || box.height() <= 0)
        return {};
    // The same centring as the program's first box: the click takes the place of the picture's
    // middle, and an even size puts the extra pixel left and above.
    const QRect r(click.x() - box.width() / 2, click.y() - box.height() / 2, box.width(),
                  box.height());
    return ClampInside(r, picture);
}

QRect DrawSelection(const QPoint& anchor, const QPoint& to, double aspect, const QSize& picture) {
    if (picture.isEmpty())
        return {};
    return cornerResize(clampPoint(anchor, picture), to, aspect, picture);
}

QRect ResizeSelection(const QRect& start, SelHandle handle, const QPoint& to, double aspect,
                      const QSize& picture) {
    if (start.isEmpty() || picture.isEmpty())
        return start;
    const QRect s = ClampInside(start, picture);
    const QPoint t = clampPoint(to, picture);
    switch (handle) {
    case SelHandle::TopLeft:
        return cornerResize(s.bottomRight(), t, aspect, picture);
    case SelHandle::TopRight:
        return cornerResize(s.bottomLeft(), t, aspect, picture);
    case SelHandle::BottomRight:
        return cornerResize(s.topLeft(), t, aspect, picture);
    case SelHandle::BottomLeft:
        return cornerResize(s.topRight(), t, aspect, picture);
    case SelHandle::Left:
    case SelHandle::Right: {
        const int fixedX = handle == SelHandle::Left ? s.right() : s.left();
        const int sx = t.x() >= fixedX ? 1 : -1;
        int w = std::abs(t.x() - fixedX) + 1;
        if (aspect <= 0)
            return {sx > 0 ? fixedX : fixedX - w + 1, s.top(), w, s.height()};
        // The height follows the width, centred on the middle of the side that stays.
        w = widestFitting(w, picture.height(), aspect);
        const int h = heightFor(w, aspect);
        const int top = roundEven((s.top() + s.bottom()) / 2.0 - (h - 1) / 2.0);
        const QRect r(sx > 0 ? fixedX : fixedX - w + 1, top, w, h);
        return ClampInside(r, picture);
    }
    case SelHandle::Top:
    case SelHandle::Bottom: {
        const int fixedY = handle == SelHandle::Top ? s.bottom() : s.top();
        const int sy = t.y() >= fixedY ? 1 : -1;
        int h = std::abs(t.y() - fixedY) + 1;
        if (aspect <= 0)
            return {s.left(), sy > 0 ? fixedY : fixedY - h + 1, s.width(), h};
        // The width follows the height; the height may lose a pixel to keep the ratio exact.
        const int w =
            widestFitting(std::min(std::max(1, roundEven(h / aspect)), picture.width()), h, aspect);
        h = heightFor(w, aspect);
        const int left = roundEven((s.left() + s.right()) / 2.0 - (w - 1) / 2.0);
        const QRect r(left, sy > 0 ? fixedY : fixedY - h + 1, w, h);
        return ClampInside(r, picture);
    }
    case SelHandle::Inside:
    case SelHandle::None:
        break;
    }
    return s;
}

} // namespace kv
