#pragma once
// The picture shown in a window with a mouse-drawn selection: the crop tool's preview and its
// result view. Geometry and picture operations live in ImageOps so they can be tested alone.

#include "ImageOps.h"
#include "TIOParams.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QWidget>

class QScrollBar;

namespace kv {

class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class MouseInteract { None, Select };

    explicit ImageView(QWidget* parent = nullptr);

    // The picture, alpha channel included. Who changes it through the reference calls update().
    QImage& picture();
    const QImage& picture() const;
    // Replaces the picture; the selection goes and the view fits the new picture.
    void setPicture(const QImage& image);

    TIOParams& params();
    const TIOParams& params() const;

    // Fills the view around the picture and the new pixels of blank() and enlargeCanvas().
    QColor background() const;
    void setBackground(const QColor& c);

    // No picture, or one whose width and height are both below 2 pixels.
    bool isEmpty() const;
    // A 1 x 1 picture of the background colour, without selection; the parameters stay.
    void blank();
    // Picture (alpha included), background and parameters of the other view.
    void assignFrom(const ImageView& source);
    // The preview's selected pixels, in their format, and its background; parameters stay.
    // Without a selection in the preview nothing changes.
    void copySelectionFrom(const ImageView& preview);
    // 90 turns left, 270 turns right; other angles change nothing.
    void quarterTurn(int angle);
    // The picture centred on a canvas of the background colour (opaque).
    void enlargeCanvas(int w, int h);

    // (x1, y1) inside, (x2, y2) just outside, in any order; cut to the picture. An empty
    // rectangle, or one beside the picture, removes the selection.
    void select(int x1, int y1, int x2, int y2);
    void deselect();
    bool hasSelection() const;
    // Right and bottom are the last selected column and row.
    int selLeft() const;
    int selTop() const;
    int selRight() const;
    int selBottom() const;
    QRect selection() const { return m_sel; }

    // > 0: the mouse keeps height = aspect * width; 0: a fixed-size box that a click places and
    // a drag moves; any other value: free.
    void setSelectionAspect(double aspect);
    double selectionAspect() const;
    void setFixedSelectionSize(int w, int h);
    QSize fixedSelectionSize() const;
    // The outline alternates black and this colour.
    void setSelectionColor2(const QColor& c);
    QColor selectionColor2() const;
    void setMouseInteract(MouseInteract m);
    MouseInteract mouseInteract() const;
    // Pictures larger than the view are shown shrunk to fit, smaller ones at their own size.
    void setAutoShrink(bool on);
    bool autoShrink() const;

    // Shown size of one picture pixel, and where the picture's top-left corner is drawn.
    double zoom() const;
    QPointF pictureOrigin() const;
    // The picture pixel under a point of the view (may lie outside the picture).
    QPoint pixelAt(const QPointF& viewPoint) const;

    // The bars that move a picture larger than the view (after a zoom) over it; each is
    // hidden while the picture fits in its direction.
    QScrollBar* horizontalScrollBar() const;
    QScrollBar* verticalScrollBar() const;
    // The part of the view the picture is shown in: the whole view less the bars shown.
    QRect pictureArea() const;

signals:
    // The user ended a mouse action on the selection: drawing, moving or resizing it, or a
    // click that removed it (or, for a fixed-size box, placed it).
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Click, Draw, Move, Resize, FixedBox };

    void pictureReplaced();
    void fitToView();
    void placeOrigin(const QPointF& wanted);
    void placeScrollBars();
    void scrolled();
    QRectF selectionOnView() const;
    SelHandle handleAt(const QPointF& viewPoint) const;
    bool sizeable() const;
    void updateCursor(const QPointF& viewPoint);

    QImage m_picture;
    TIOParams m_params;
    QColor m_background;
    QRect m_sel;
    double m_aspect = -1;
    QSize m_fixedSize{100, 100};
    QColor m_color2 = Qt::white;
    MouseInteract m_interact = MouseInteract::None;
    bool m_autoShrink = false;

    double m_zoom = 1.0;
    QPointF m_origin;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    bool m_hbarShown = false; // kept apart from the bars' visibility, which a hidden view lacks
    bool m_vbarShown = false;
    QSize m_laidOut;           // the picture size the zoom and selection were last fitted to
    bool m_userZoomed = false; // after a wheel zoom the view no longer fits the picture itself

    // The shrunk picture, made once per zoom: smooth scaling of a large picture is far too slow
    // to repeat on every paint while the user drags a selection.
    QPixmap m_shrunk;
    qint64 m_shrunkKey = 0;
    double m_shrunkZoom = 0;

    Drag m_drag = Drag::None;
    bool m_dragging = false; // moved far enough from the press to count as a drag
    QPointF m_pressPos;
    QPoint m_pressPixel;
    QRect m_startSel;
    SelHandle m_handle = SelHandle::None;
};

} // namespace kv
