// The image view's picture operations and selection geometry, without a window.

#include "ImageOps.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <ostream>

using kv::SelHandle;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    if (r.isNull())
        *os << "(no rectangle)";
    else
        *os << "(" << r.left() << ", " << r.top() << ") - (" << r.right() << ", " << r.bottom()
            << ") " << r.width() << " x " << r.height();
}
QT_END_NAMESPACE

namespace {

// Inclusive rectangle from its corners, as the tables read best.
QRect incl(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r, b));
}

// A picture where every pixel differs from every other, alpha included.
QImage distinctPixels(int w, int h, QImage::Format format) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba((x * 37 + y * 11) & 0xff, (y * 53 + 7) & 0xff,
                               (x * 3 + y * 101) & 0xff, 255 - ((x + 5 * y) & 0x7f)));
    return img.convertToFormat(format);
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// ---------------------------------------------------------------- select() clipping and order

struct CornersCase {
    const char* what;
    int x1, y1, x2, y2;
    QRect expected; // null: nothing selected
};

class SelectionFromCornersTest : public ::testing::TestWithParam<CornersCase> {};

TEST_P(SelectionFromCornersTest, OrdersAndCuts) {
    const CornersCase& c = GetParam();
    EXPECT_EQ(kv::SelectionFromCorners(c.x1, c.y1, c.x2, c.y2, QSize(600, 400)), c.expected)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionFromCornersTest,
    ::testing::Values(
        CornersCase{"second corner lies just outside", 10, 20, 110, 70, incl(10, 20, 109, 69)},
        CornersCase{"swapped x", 110, 20, 10, 70, incl(10, 20, 109, 69)},
        CornersCase{"swapped y", 10, 70, 110, 20, incl(10, 20, 109, 69)},
        CornersCase{"both swapped", 110, 70, 10, 20, incl(10, 20, 109, 69)},
        CornersCase{"one pixel", 5, 5, 6, 6, incl(5, 5, 5, 5)},
        CornersCase{"empty width", 10, 20, 10, 70, QRect()},
        CornersCase{"empty height", 10, 20, 110, 20, QRect()},
        CornersCase{"whole picture", 0, 0, 600, 400, incl(0, 0, 599, 399)},
        CornersCase{"fixed box larger than the picture", -20, -40, 620, 440, incl(0, 0, 599, 399)},
        CornersCase{"over the left and top edges", -5, -7, 10, 10, incl(0, 0, 9, 9)},
        CornersCase{"over the right and bottom edges", 590, 390, 700, 500,
                    incl(590, 390, 599, 399)},
        CornersCase{"wholly right of the picture", 650, 10, 700, 20, QRect()},
        CornersCase{"wholly below the picture", 10, 400, 20, 450, QRect()},
        CornersCase{"wholly left of the picture", -50, 10, -10, 20, QRect()},
        CornersCase{"ending at the left edge", -50, 10, 0, 20, QRect()}));

TEST(SelectionFromCorners, NothingOnAnEmptyPicture) {
    EXPECT_TRUE(kv::SelectionFromCorners(0, 0, 10, 10, QSize()).isNull());
}

// ---------------------------------------------------------------- clamp, move, fixed box

TEST(ClampInside, MovesWithoutResizingAndCutsWhatIsTooLarge) {
    const QSize pic(200, 100);
    EXPECT_EQ(kv::ClampInside(incl(-10, -5, 39, 14), pic), incl(0, 0, 49, 19));
    EXPECT_EQ(kv::ClampInside(incl(180, 90, 229, 109), pic), incl(150, 80, 199, 99));
    EXPECT_EQ(kv::ClampInside(incl(20, 20, 69, 39), pic), incl(20, 20, 69, 39));
    EXPECT_EQ(kv::ClampInside(incl(-50, 10, 249, 19), pic), incl(0, 10, 199, 19));
}

struct MoveCase {
    const char* what;
    QPoint delta;
    QRect expected;
};

class MoveSelectionTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveSelectionTest, KeepsSizeAndStaysInside) {
    const MoveCase& c = GetParam();
    const QRect start = incl(50, 30, 89, 59); // 40 x 30 in 200 x 100
    const QRect moved = kv::MoveSelection(start, c.delta, QSize(200, 100));
    EXPECT_EQ(moved, c.expected) << c.what;
    EXPECT_EQ(moved.size(), start.size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveSelectionTest,
    ::testing::Values(MoveCase{"inside", {10, -5}, incl(60, 25, 99, 54)},
                      MoveCase{"past the left edge", {-80, 0}, incl(0, 30, 39, 59)},
                      MoveCase{"past the top edge", {0, -80}, incl(50, 0, 89, 29)},
                      MoveCase{
                          "past the bottom-right corner", {500, 500}, incl(160, 70, 199, 99)}));

struct FixedBoxCase {
    const char* what;
    QPoint click;
    QSize box;
    QRect expected;
};

class FixedBoxAtTest : public ::testing::TestWithParam<FixedBoxCase> {};

TEST_P(FixedBoxAtTest, CentredOnTheClickAndInside) {
    const FixedBoxCase& c = GetParam();
    EXPECT_EQ(kv::FixedBoxAt(c.click, c.box, QSize(800, 600)), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixedBoxAtTest,
    ::testing::Values(
        FixedBoxCase{"middle", {400, 300}, {100, 100}, incl(350, 250, 449, 349)},
        FixedBoxCase{"odd size", {400, 300}, {101, 51}, incl(350, 275, 450, 325)},
        FixedBoxCase{"near the top-left corner", {10, 20}, {100, 100}, incl(0, 0, 99, 99)},
        FixedBoxCase{"near the right edge", {790, 300}, {100, 100}, incl(700, 250, 799, 349)},
        FixedBoxCase{"near the bottom edge", {400, 599}, {100, 100}, incl(350, 500, 449, 599)},
        FixedBoxCase{"larger than the picture", {100, 100}, {1000, 700}, incl(0, 0, 799, 599)},
        FixedBoxCase{"no width", {100, 100}, {0, 50}, QRect()},
        FixedBoxCase{"negative size", {100, 100}, {-10, -10}, QRect()}));

// ---------------------------------------------------------------- drawing and resizing

// The ratio a resize keeps: the height is the width times the ratio, rounded.
void expectRatio(const QRect& r, double aspect, const char* what) {
    EXPECT_EQ(r.height(), std::max(1, int(std::nearbyint(r.width() * aspect))))
        << what << ": " << r.width() << " x " << r.height();
}

struct ResizeCase {
    const char* what;
    SelHandle handle;
    QPoint to;
    QRect expected;
};

class RatioResizeTest : public ::testing::TestWithParam<ResizeCase> {};

// 100 x 50 selection at (100, 100) in a 400 x 300 picture, ratio 0.5.
TEST_P(RatioResizeTest, KeepsRatioOppositeCornerAndStaysInside) {
    const ResizeCase& c = GetParam();
    const QSize pic(400, 300);
    const QRect start = incl(100, 100, 199, 149);
    const QRect r = kv::ResizeSelection(start, c.handle, c.to, 0.5, pic);
    EXPECT_EQ(r, c.expected) << c.what;
    expectRatio(r, 0.5, c.what);
    EXPECT_TRUE(QRect(QPoint(0, 0), pic).contains(r)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RatioResizeTest,
    ::testing::Values(
        // corners: the opposite corner stays, the longer pull wins
        ResizeCase{
            "bottom-right wider", SelHandle::BottomRight, {239, 149}, incl(100, 100, 239, 169)},
        ResizeCase{
            "bottom-right taller", SelHandle::BottomRight, {199, 199}, incl(100, 100, 299, 199)},
        ResizeCase{
            "bottom-right smaller", SelHandle::BottomRight, {149, 120}, incl(100, 100, 149, 124)},
        ResizeCase{"top-left wider", SelHandle::TopLeft, {60, 100}, incl(60, 80, 199, 149)},
        ResizeCase{"top-right wider", SelHandle::TopRight, {239, 100}, incl(100, 80, 239, 149)},
        ResizeCase{"bottom-left wider", SelHandle::BottomLeft, {60, 149}, incl(60, 100, 199, 169)},
        // pulled beyond the picture: the ratio holds and the picture's edge stops it
        ResizeCase{"bottom-right past the bottom",
                   SelHandle::BottomRight,
                   {450, 450},
                   incl(100, 100, 399, 249)},
        ResizeCase{"bottom-right past the bottom only",
                   SelHandle::BottomRight,
                   {250, 400},
                   incl(100, 100, 399, 249)},
        ResizeCase{"top-left past the top", SelHandle::TopLeft, {-50, -50}, incl(0, 50, 199, 149)},
        // edges: the side opposite stays, the other direction follows around the middle
        ResizeCase{"right edge", SelHandle::Right, {239, 125}, incl(100, 90, 239, 159)},
        ResizeCase{"left edge", SelHandle::Left, {60, 125}, incl(60, 90, 199, 159)},
        ResizeCase{"bottom edge", SelHandle::Bottom, {150, 169}, incl(80, 100, 219, 169)},
        ResizeCase{"top edge", SelHandle::Top, {150, 80}, incl(80, 80, 219, 149)},
        ResizeCase{
            "right edge beyond the picture", SelHandle::Right, {999, 125}, incl(100, 50, 399, 199)},
        ResizeCase{"bottom edge to the picture's foot",
                   SelHandle::Bottom,
                   {150, 299},
                   incl(0, 100, 399, 299)},
        // dragged over the opposite side: the selection flips instead of vanishing
        ResizeCase{
            "right edge over the left", SelHandle::Right, {60, 125}, incl(60, 115, 100, 134)}));

TEST(ResizeSelection, FreeEdgeMovesOnlyThatSide) {
    const QSize pic(400, 300);
    const QRect start = incl(100, 100, 199, 149);
    EXPECT_EQ(kv::ResizeSelection(start, SelHandle::Right, {260, 5}, -1, pic),
              incl(100, 100, 260, 149));
    EXPECT_EQ(kv::ResizeSelection(start, SelHandle::Top, {0, 40}, -1, pic),
              incl(100, 40, 199, 149));
    EXPECT_EQ(kv::ResizeSelection(start, SelHandle::Left, {-30, 0}, -1, pic),
              incl(0, 100, 199, 149));
    EXPECT_EQ(kv::ResizeSelection(start, SelHandle::BottomRight, {500, 500}, -1, pic),
              incl(100, 100, 399, 299));
    EXPECT_EQ(kv::ResizeSelection(start, SelHandle::TopLeft, {250, 200}, -1, pic),
              incl(199, 149, 250, 200));
}

TEST(ResizeSelection, RatioIsKeptForManyPullsAndRatios) {
    const QSize pic(640, 480);
    const QRect start = incl(200, 150, 359, 239);
    const SelHandle handles[] = {SelHandle::TopLeft,    SelHandle::Top,         SelHandle::TopRight,
                                 SelHandle::Right,      SelHandle::BottomRight, SelHandle::Bottom,
                                 SelHandle::BottomLeft, SelHandle::Left};
    for (double aspect : {0.5625, 1.0, 1.5, 2.0 / 3.0, 4.0})
        for (SelHandle h : handles)
            for (int dx = -700; dx <= 700; dx += 97)
                for (int dy = -500; dy <= 500; dy += 83) {
                    const QRect r =
                        kv::ResizeSelection(start, h, start.center() + QPoint(dx, dy), aspect, pic);
                    ASSERT_TRUE(QRect(0, 0, 640, 480).contains(r))
                        << aspect << " " << int(h) << " " << dx << " " << dy;
                    expectRatio(r, aspect, "pull");
                }
}

TEST(DrawSelection, FreeSpansBothPixelsInAnyDirection) {
    const QSize pic(100, 80);
    EXPECT_EQ(kv::DrawSelection({10, 10}, {20, 30}, -1, pic), incl(10, 10, 20, 30));
    EXPECT_EQ(kv::DrawSelection({20, 30}, {10, 10}, -1, pic), incl(10, 10, 20, 30));
    EXPECT_EQ(kv::DrawSelection({10, 10}, {500, -500}, -1, pic), incl(10, 0, 99, 10));
    EXPECT_EQ(kv::DrawSelection({10, 10}, {10, 10}, -1, pic), incl(10, 10, 10, 10));
}

TEST(DrawSelection, RatioCoversTheMouseUntilTheEdgeStopsIt) {
    const QSize pic(100, 80);
    EXPECT_EQ(kv::DrawSelection({10, 10}, {29, 12}, 0.5, pic), incl(10, 10, 29, 19));
    EXPECT_EQ(kv::DrawSelection({10, 10}, {12, 29}, 0.5, pic), incl(10, 10, 49, 29));
    // upwards and to the left from the anchor
    EXPECT_EQ(kv::DrawSelection({50, 50}, {31, 48}, 0.5, pic), incl(31, 41, 50, 50));
    // far beyond the bottom-right corner: the ratio holds inside the picture
    const QRect r = kv::DrawSelection({10, 10}, {1000, 1000}, 0.5, pic);
    EXPECT_EQ(r, incl(10, 10, 99, 54));
    expectRatio(r, 0.5, "to the corner");
}

// ---------------------------------------------------------------- quarter turns

// Pixel (x, y) of a W x H picture goes to (y, W-1-x) turning left, to (H-1-y, x) turning right.
TEST(QuarterTurn, MapsTheThreeByTwoFixture) {
    //  a b c
    //  d e f
    const QRgb a = 0xff000001, b = 0xff000002, c = 0xff000003, d = 0xff000004, e = 0xff000005,
               f = 0xff000006;
    QImage src(3, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, a), src.setPixel(1, 0, b), src.setPixel(2, 0, c);
    src.setPixel(0, 1, d), src.setPixel(1, 1, e), src.setPixel(2, 1, f);

    const QImage left = kv::QuarterTurn(src, 90);
    ASSERT_EQ(left.size(), QSize(2, 3));
    //  c f
    //  b e
    //  a d
    EXPECT_EQ(left.pixel(0, 0), c);
    EXPECT_EQ(left.pixel(1, 0), f);
    EXPECT_EQ(left.pixel(0, 1), b);
    EXPECT_EQ(left.pixel(1, 1), e);
    EXPECT_EQ(left.pixel(0, 2), a);
    EXPECT_EQ(left.pixel(1, 2), d);

    const QImage right = kv::QuarterTurn(src, 270);
    ASSERT_EQ(right.size(), QSize(2, 3));
    //  d a
    //  e b
    //  f c
    EXPECT_EQ(right.pixel(0, 0), d);
    EXPECT_EQ(right.pixel(1, 0), a);
    EXPECT_EQ(right.pixel(0, 1), e);
    EXPECT_EQ(right.pixel(1, 1), b);
    EXPECT_EQ(right.pixel(0, 2), f);
    EXPECT_EQ(right.pixel(1, 2), c);
}

struct TurnFormatCase {
    const char* what;
    QImage::Format format;
};

class QuarterTurnFormatTest : public ::testing::TestWithParam<TurnFormatCase> {};

// Large enough for several register squares and tiles plus the odd strips beside them.
TEST_P(QuarterTurnFormatTest, EveryPixelGoesWhereTheMappingSaysAndTheFormatStays) {
    const TurnFormatCase& c = GetParam();
    const int W = 131, H = 70;
    const QImage src = distinctPixels(W, H, c.format);
    const QImage left = kv::QuarterTurn(src, 90);
    const QImage right = kv::QuarterTurn(src, 270);
    ASSERT_EQ(left.format(), c.format) << c.what;
    ASSERT_EQ(right.format(), c.format) << c.what;
    ASSERT_EQ(left.size(), QSize(H, W));
    ASSERT_EQ(right.size(), QSize(H, W));
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            wrong += left.pixel(y, W - 1 - x) != src.pixel(x, y);
            wrong += right.pixel(H - 1 - y, x) != src.pixel(x, y);
        }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_TRUE(samePixels(kv::QuarterTurn(left, 270), src)) << c.what << ": left then right";
    EXPECT_TRUE(samePixels(kv::QuarterTurn(right, 90), src)) << c.what << ": right then left";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, QuarterTurnFormatTest,
    ::testing::Values(TurnFormatCase{"32-bit RGB", QImage::Format_RGB32},
                      TurnFormatCase{"32-bit with alpha", QImage::Format_ARGB32},
                      TurnFormatCase{"premultiplied alpha", QImage::Format_ARGB32_Premultiplied},
                      TurnFormatCase{"24-bit RGB", QImage::Format_RGB888},
                      TurnFormatCase{"8-bit grey", QImage::Format_Grayscale8},
                      TurnFormatCase{"16-bit grey", QImage::Format_Grayscale16},
                      TurnFormatCase{"16-bit RGB", QImage::Format_RGB16},
                      TurnFormatCase{"64-bit RGBA", QImage::Format_RGBA64},
                      TurnFormatCase{"128-bit float RGBA", QImage::Format_RGBA32FPx4},
                      TurnFormatCase{"8-bit palette", QImage::Format_Indexed8},
                      TurnFormatCase{"1-bit", QImage::Format_Mono}));

TEST(QuarterTurn, AlphaTurnsAlong) {
    QImage src(4, 3, QImage::Format_ARGB32);
    src.fill(qRgba(10, 20, 30, 255));
    src.setPixel(3, 0, qRgba(200, 100, 50, 0)); // transparent top-right corner
    src.setPixel(0, 2, qRgba(1, 2, 3, 128));    // half-transparent bottom-left corner
    const QImage left = kv::QuarterTurn(src, 90);
    EXPECT_TRUE(left.hasAlphaChannel());
    EXPECT_EQ(left.pixel(0, 0), qRgba(200, 100, 50, 0)); // the top-right corner became top-left
    EXPECT_EQ(left.pixel(2, 3), qRgba(1, 2, 3, 128));
    EXPECT_EQ(qAlpha(left.pixel(1, 1)), 255);
}

TEST(QuarterTurn, GreyStaysGreyAndPaletteStays) {
    const QImage grey = distinctPixels(5, 3, QImage::Format_Grayscale8);
    EXPECT_EQ(kv::QuarterTurn(grey, 270).format(), QImage::Format_Grayscale8);
    const QImage indexed = distinctPixels(5, 3, QImage::Format_Indexed8);
    EXPECT_EQ(kv::QuarterTurn(indexed, 90).colorTable(), indexed.colorTable());
}

TEST(QuarterTurn, OtherAnglesAndNoPictureChangeNothing) {
    const QImage src = distinctPixels(3, 2, QImage::Format_RGB32);
    EXPECT_TRUE(samePixels(kv::QuarterTurn(src, 180), src));
    EXPECT_TRUE(samePixels(kv::QuarterTurn(src, 0), src));
    EXPECT_TRUE(kv::QuarterTurn(QImage(), 90).isNull());
    EXPECT_EQ(kv::QuarterTurn(distinctPixels(1, 1, QImage::Format_RGB32), 90).size(), QSize(1, 1));
}

// ---------------------------------------------------------------- canvas enlargement

struct CanvasCase {
    const char* what;
    QSize from, to;
    QPoint offset; // where the old picture lands
};

class EnlargeCanvasTest : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(EnlargeCanvasTest, CentresWithTheOddPixelRightOrBelowAndOpaqueMargins) {
    const CanvasCase& c = GetParam();
    // alpha in the picture, and a background colour with alpha that must not reach the margins
    const QImage src = distinctPixels(c.from.width(), c.from.height(), QImage::Format_ARGB32);
    const QImage out =
        kv::EnlargeCanvas(src, c.to.width(), c.to.height(), QColor(255, 255, 255, 40));
    ASSERT_EQ(out.size(), c.to) << c.what;
    ASSERT_EQ(out.format(), QImage::Format_ARGB32) << c.what;
    const QRect placed(c.offset, c.from);
    int wrong = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb want = placed.contains(x, y) ? src.pixel(x - c.offset.x(), y - c.offset.y())
                                                    : qRgba(255, 255, 255, 255);
            wrong += out.pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnlargeCanvasTest,
    ::testing::Values(CanvasCase{"taller, even", {40, 30}, {40, 60}, {0, 15}},
                      CanvasCase{"wider, even", {30, 40}, {80, 40}, {25, 0}},
                      CanvasCase{"one more row, below", {3, 2}, {3, 3}, {0, 0}},
                      CanvasCase{"odd rows: two above, three below", {5, 3}, {5, 8}, {0, 2}},
                      CanvasCase{"odd columns: one left, two right", {4, 2}, {7, 2}, {1, 0}},
                      CanvasCase{"square from landscape", {64, 48}, {64, 64}, {0, 8}},
                      CanvasCase{"both ways, odd", {3, 3}, {8, 6}, {2, 1}}));

TEST(EnlargeCanvas, SameSizeOrNonPositiveSideKeepsThePicture) {
    const QImage src = distinctPixels(6, 4, QImage::Format_RGB32);
    EXPECT_TRUE(samePixels(kv::EnlargeCanvas(src, 6, 4, Qt::white), src));
    EXPECT_TRUE(samePixels(kv::EnlargeCanvas(src, 0, 8, Qt::white), src));
    EXPECT_TRUE(samePixels(kv::EnlargeCanvas(src, -3, 8, Qt::white), src));
}

TEST(EnlargeCanvas, KeepsGreyAndPaletteFormats) {
    const QImage grey = distinctPixels(4, 2, QImage::Format_Grayscale8);
    const QImage g = kv::EnlargeCanvas(grey, 4, 5, Qt::white);
    EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(g.pixel(3, 2), grey.pixel(3, 1));

    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 0, 0), qRgb(0, 10, 0)});
    indexed.fill(1);
    const QImage i = kv::EnlargeCanvas(indexed, 4, 2, Qt::white);
    EXPECT_EQ(i.format(), QImage::Format_Indexed8);
    EXPECT_EQ(i.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(i.pixel(1, 1), qRgb(0, 10, 0));

    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    const QImage m = kv::EnlargeCanvas(mono, 12, 2, Qt::white);
    EXPECT_EQ(m.size(), QSize(12, 2));
    EXPECT_EQ(m.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(m.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(m.pixel(11, 1), qRgb(255, 255, 255));
}

// ---------------------------------------------------------------- copy of a selection

TEST(CopySelection, InclusiveExtentPixelForPixel) {
    const QImage src = distinctPixels(10, 8, QImage::Format_ARGB32);
    const QImage out = kv::CopySelection(src, incl(2, 1, 4, 2));
    ASSERT_EQ(out.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), src.pixel(x + 2, y + 1));
}

TEST(CopySelection, SameFormat) {
    for (QImage::Format f : {QImage::Format_Grayscale8, QImage::Format_ARGB32,
                             QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_Mono}) {
        const QImage src = distinctPixels(10, 8, f);
        const QImage out = kv::CopySelection(src, incl(3, 3, 7, 5));
        EXPECT_EQ(out.format(), f);
        EXPECT_TRUE(samePixels(out, src.copy(3, 3, 5, 3))) << int(f);
    }
}

TEST(CopySelection, OnePixelAndOutside) {
    const QImage src = distinctPixels(10, 8, QImage::Format_RGB32);
    const QImage one = kv::CopySelection(src, incl(4, 4, 4, 4));
    EXPECT_EQ(one.size(), QSize(1, 1));
    EXPECT_EQ(one.pixel(0, 0), src.pixel(4, 4));
    EXPECT_EQ(kv::CopySelection(src, incl(8, 6, 20, 20)).size(), QSize(2, 2));
    EXPECT_TRUE(kv::CopySelection(src, incl(20, 20, 30, 30)).isNull());
    EXPECT_TRUE(kv::CopySelection(src, QRect()).isNull());
}

} // namespace
