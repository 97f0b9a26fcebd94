#include "ImageOps.h"

namespace kv {

QImage CopySelection(const QImage& src, const QRect& inclusiveRect) { return src.copy(inclusiveRect); }
QImage QuarterTurn(const QImage& src, int) { return src; }
QImage EnlargeCanvas(const QImage& src, int, int, const QColor&) { return src; }
QRect SelectionFromCorners(int, int, int, int, const QSize&) { return {}; }
QRect ClampInside(const QRect& r, const QSize&) { return r; }
QRect MoveSelection(const QRect& r, const QPoint&, const QSize&) { return r; }
QRect FixedBoxAt(const QPoint&, const QSize&, const QSize&) { return {}; }
QRect ResizeSelection(const QRect& start, SelHandle, const QPoint&, double, const QSize&) { return start; }
QRect DrawSelection(const QPoint&, const QPoint&, double, const QSize&) { return {}; }

} // namespace kv
