#pragma once
// The picture shown in a window with a mouse-drawn selection: the crop tool's preview and its
// result view. Geometry and picture operations live in ImageOps so they can be tested alone.

#include "TIOParams.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace kv {

class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class MouseInteract { None, Select };

    explicit ImageView(QWidget* parent = nullptr);

    QImage& picture();
    const QImage& picture() const;
    void setPicture(const QImage& image);

    TIOParams& params();
    const TIOParams& params() const;

    QColor background() const;
    void setBackground(const QColor& c);

    bool isEmpty() const;
    void blank();
    void assignFrom(const ImageView& source);
    void copySelectionFrom(const ImageView& preview);
    void quarterTurn(int angle);
    void enlargeCanvas(int w, int h);

    void select(int x1, int y1, int x2, int y2);
    void deselect();
    bool hasSelection() const;
    int selLeft() const;
    int selTop() const;
    int selRight() const;
    int selBottom() const;

    void setSelectionAspect(double aspect);
    double selectionAspect() const;
    void setFixedSelectionSize(int w, int h);
    QSize fixedSelectionSize() const;
    void setSelectionColor2(const QColor& c);
    QColor selectionColor2() const;
    void setMouseInteract(MouseInteract m);
    MouseInteract mouseInteract() const;
    void setAutoShrink(bool on);
    bool autoShrink() const;

    // Shown size of one picture pixel and where the picture's top-left corner is drawn.
    double zoom() const;
    QPointF pictureOrigin() const;

signals:
    void selectionChanged();

private:
    QImage m_picture;
    TIOParams m_params;
    QColor m_background = Qt::black;
    QRect m_sel;
    double m_aspect = -1;
    QSize m_fixedSize{100, 100};
    QColor m_color2 = Qt::white;
    MouseInteract m_interact = MouseInteract::None;
    bool m_autoShrink = false;
    double m_zoom = 1.0;
};

} // namespace kv
