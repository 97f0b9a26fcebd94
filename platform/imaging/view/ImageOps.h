#pragma once
// Picture operations and selection geometry of the image view. Pure values in, values out:
// nothing here knows about widgets, so the crop tool's rules and tests can use them directly.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

// Pixel for pixel copy of an inclusive rectangle, same format. A rectangle reaching outside the
// picture is cut to it; nothing left gives a null image.
QImage CopySelection(const QImage& src, const QRect& inclusiveRect);

// A quarter turn, angles counting counter-clockwise: 90 turns left, pixel (x, y) going to
// (y, W-1-x); 270 turns right, (x, y) going to (H-1-y, x). Every other angle returns the
// picture unchanged. The format (alpha, grey, palette) is kept.
QImage QuarterTurn(const QImage& src, int angle);

// The picture centred on a larger canvas of the background colour (opaque); where the difference
// is odd the extra pixel goes right and bottom. A smaller size in one direction keeps that side.
QImage EnlargeCanvas(const QImage& src, int newWidth, int newHeight, const QColor& background);

// ---- selection geometry; rectangles are inclusive picture-pixel rectangles ----

// Where on a selection the mouse grabbed it.
enum class SelHandle {
    None,
    Inside,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

// The selection a select(x1, y1, x2, y2) call gives in a picture of this size: corners in any
// order, cut to the picture. An empty result (nothing of it inside) is a null QRect.
QRect SelectionFromCorners(int x1, int y1, int x2, int y2, const QSize& picture);

// The rectangle moved (without changing its size) to lie inside the picture; a rectangle larger
// than the picture is cut to it.
QRect ClampInside(const QRect& r, const QSize& picture);

// The rectangle moved by delta, kept inside the picture at its size.
QRect MoveSelection(const QRect& r, const QPoint& delta, const QSize& picture);

// The fixed-size box centred on a click, kept inside the picture.
QRect FixedBoxAt(const QPoint& click, const QSize& box, const QSize& picture);

// The rectangle `start` with the grabbed handle dragged to `to` (picture pixels). With
// aspect > 0 the height stays aspect * width; the corner opposite the handle stays put (the
// middle of the opposite side for an edge handle). The result lies inside the picture.
QRect ResizeSelection(const QRect& start, SelHandle handle, const QPoint& to, double aspect,
                      const QSize& picture);

// The rectangle spanned by an anchor and the dragged point while drawing a new selection.
QRect DrawSelection(const QPoint& anchor, const QPoint& to, double aspect, const QSize& picture);

} // namespace kv
