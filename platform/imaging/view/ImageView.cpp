#include "ImageView.h"

#include "PictureIO.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kDragStart = 3;      // view pixels the mouse must travel before a press is a drag
constexpr double kHandleReach = 5; // half the side of the square that grabs a handle
constexpr double kWheelStep = 1.25;
constexpr double kMinZoom = 1.0 / 64;
constexpr double kMaxZoom = 32;

int roundPixels(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    m_background = palette().color(QPalette::Button);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_hbar, m_vbar}) {
        bar->hide();
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, &ImageView::scrolled);
    }
}

QImage& ImageView::picture() {
    return m_picture;
}
const QImage& ImageView::picture() const {
    return m_picture;
}

void ImageView::setPicture(const QImage& image) {
    m_picture = image;
    pictureReplaced();
}

void ImageView::pictureReplaced() {
    m_sel = QRect();
    m_drag = Drag::None;
    m_userZoomed = false;
    m_shrunk = QPixmap();
    fitToView();
    update();
}

TIOParams& ImageView::params() {
    return m_params;
}
const TIOParams& ImageView::params() const {
    return m_params;
}

QColor ImageView::background() const {
    return m_background;
}

void ImageView::setBackground(const QColor& c) {
    m_background = c;
    update();
}

bool ImageView::isEmpty() const {
    return m_picture.isNull() || (m_picture.width() < 2 && m_picture.height() < 2);
}

void ImageView::blank() {
    QImage one(1, 1, QImage::Format_RGB32);
    QColor c = m_background;
    c.setAlpha(255);
    one.fill(c);
    setPicture(one);
}

void ImageView::assignFrom(const ImageView& source) {
    if (&source == this)
        return;
    m_background = source.m_background;
    m_params = source.m_params;
    setPicture(source.m_picture);
}

void ImageView::copySelectionFrom(const ImageView& preview) {
    if (!preview.hasSelection())
        return;
    m_background = preview.m_background;
    setPicture(CopySelection(preview.m_picture, preview.m_sel));
}

void ImageView::quarterTurn(int angle) {
    if (angle != 90 && angle != 270)
        return;
    setPicture(QuarterTurn(m_picture, angle));
}

void ImageView::enlargeCanvas(int w, int h) {
    setPicture(EnlargeCanvas(m_picture, w, h, m_background));
}

void ImageView::select(int x1, int y1, int x2, int y2) {
    m_sel = SelectionFromCorners(x1, y1, x2, y2, m_picture.size());
    m_drag = Drag::None;
    update();
}

void ImageView::deselect() {
    m_sel = QRect();
    m_drag = Drag::None;
    update();
}

bool ImageView::hasSelection() const {
    return !m_sel.isNull();
}
int ImageView::selLeft() const {
    return m_sel.left();
}
int ImageView::selTop() const {
    return m_sel.top();
}
int ImageView::selRight() const {
    return m_sel.right();
}
int ImageView::selBottom() const {
    return m_sel.bottom();
}

void ImageView::setSelectionAspect(double aspect) {
    if (aspect == m_aspect)
        return;
    m_aspect = aspect;
    update(); // the handles come and go with the fixed size
}

double ImageView::selectionAspect() const {
    return m_aspect;
}

void ImageView::setFixedSelectionSize(int w, int h) {
    m_fixedSize = QSize(w, h);
}
QSize ImageView::fixedSelectionSize() const {
    return m_fixedSize;
}

void ImageView::setSelectionColor2(const QColor& c) {
    m_color2 = c;
    update();
}

QColor ImageView::selectionColor2() const {
    return m_color2;
}

void ImageView::setMouseInteract(MouseInteract m) {
    m_interact = m;
    m_drag = Drag::None;
    if (m == MouseInteract::None)
        unsetCursor();
    update();
}

ImageView::MouseInteract ImageView::mouseInteract() const {
    return m_interact;
}

void ImageView::setAutoShrink(bool on) {
    m_autoShrink = on;
    m_userZoomed = false;
    fitToView();
    update();
}

bool ImageView::autoShrink() const {
    return m_autoShrink;
}
double ImageView::zoom() const {
    return m_zoom;
}
QPointF ImageView::pictureOrigin() const {
    return m_origin;
}

QPoint ImageView::pixelAt(const QPointF& viewPoint) const {
    const QPointF p = (viewPoint - m_origin) / m_zoom;
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

QScrollBar* ImageView::horizontalScrollBar() const {
    return m_hbar;
}
QScrollBar* ImageView::verticalScrollBar() const {
    return m_vbar;
}

QRect ImageView::pictureArea() const {
    const int w = width() - (m_vbarShown ? m_vbar->sizeHint().width() : 0);
    const int h = height() - (m_hbarShown ? m_hbar->sizeHint().height() : 0);
    return QRect(0, 0, std::max(0, w), std::max(0, h));
}

// ---- zoom and placement ----

void ImageView::fitToView() {
    m_laidOut = m_picture.size();
    if (m_userZoomed) {
        placeOrigin(m_origin);
        return;
    }
    m_zoom = 1.0;
    if (m_autoShrink && !m_picture.isNull() && width() > 0 && height() > 0 &&
        (m_picture.width() > width() || m_picture.height() > height()))
        m_zoom =
            std::min(double(width()) / m_picture.width(), double(height()) / m_picture.height());
    placeOrigin(QPointF());
}

// A picture smaller than the view sits in its middle; a larger one may be shifted but never so
// far that background shows beside it.
void ImageView::placeOrigin(const QPointF& wanted) {
    const double w = m_picture.width() * m_zoom, h = m_picture.height() * m_zoom;
    // A bar takes room from the other direction, which may then need its bar too. A picture
    // fitted to the view is never a fraction of a pixel too large for it.
    const int shownW = roundPixels(w), shownH = roundPixels(h);
    const int barW = m_vbar->sizeHint().width(), barH = m_hbar->sizeHint().height();
    bool needH = false, needV = false;
    for (int pass = 0; pass < 2; ++pass) {
        needH = !m_picture.isNull() && shownW > width() - (needV ? barW : 0);
        needV = !m_picture.isNull() && shownH > height() - (needH ? barH : 0);
    }
    m_hbarShown = needH;
    m_vbarShown = needV;
    const QRect room = pictureArea();
    auto axis = [](double want, double shown, double room) {
        if (shown <= room)
            return std::floor((room - shown) / 2);
        return std::clamp(want, room - shown, 0.0);
    };
    m_origin = QPointF(axis(wanted.x(), w, room.width()), axis(wanted.y(), h, room.height()));
    placeScrollBars();
}

void ImageView::placeScrollBars() {
    const QRect room = pictureArea();
    const QSize shown(roundPixels(m_picture.width() * m_zoom),
                      roundPixels(m_picture.height() * m_zoom));
    auto place = [](QScrollBar* bar, bool on, const QRect& geometry, int shownLength,
                    int roomLength, double origin) {
        const QSignalBlocker quiet(bar);
        if (on) {
            bar->setGeometry(geometry);
            bar->setRange(0, std::max(0, shownLength - roomLength));
            bar->setPageStep(std::max(1, roomLength));
            bar->setSingleStep(std::max(1, roomLength / 20));
            bar->setValue(roundPixels(-origin));
        }
        bar->setVisible(on);
    };
    place(m_hbar, m_hbarShown, QRect(0, room.height(), room.width(), height() - room.height()),
          shown.width(), room.width(), m_origin.x());
    place(m_vbar, m_vbarShown, QRect(room.width(), 0, width() - room.width(), room.height()),
          shown.height(), room.height(), m_origin.y());
}

// The user moved a bar: the picture follows, the selection stays on its picture pixels.
void ImageView::scrolled() {
    if (m_hbarShown)
        m_origin.setX(-m_hbar->value());
    if (m_vbarShown)
        m_origin.setY(-m_vbar->value());
    update();
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToView();
}

void ImageView::wheelEvent(QWheelEvent* event) {
    if (m_picture.isNull() || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    const double steps = event->angleDelta().y() / 120.0;
    const double zoom = std::clamp(m_zoom * std::pow(kWheelStep, steps), kMinZoom, kMaxZoom);
    // the picture point under the mouse stays under it
    const QPointF at = event->position();
    const QPointF onPicture = (at - m_origin) / m_zoom;
    m_zoom = zoom;
    m_userZoomed = true;
    placeOrigin(at - onPicture * m_zoom);
    update();
    event->accept();
}

// ---- painting ----

QRectF ImageView::selectionOnView() const {
    return QRectF(m_origin.x() + m_sel.left() * m_zoom, m_origin.y() + m_sel.top() * m_zoom,
                  m_sel.width() * m_zoom, m_sel.height() * m_zoom);
}

bool ImageView::sizeable() const {
    return m_aspect != 0;
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (m_picture.size() != m_laidOut) {
        // The picture was replaced through the reference: fit it and keep the selection on it.
        m_userZoomed = false;
        const QRect cut = m_sel & m_picture.rect();
        m_sel = cut.isEmpty() ? QRect() : cut;
        fitToView();
    }
    QPainter p(this);
    p.fillRect(event->rect(), m_background);
    if (m_picture.isNull())
        return;
    const QRect room = pictureArea();
    if (m_hbarShown && m_vbarShown)
        p.fillRect(QRect(room.bottomRight() + QPoint(1, 1), rect().bottomRight()),
                   palette().color(QPalette::Window));
    p.setClipRect(room);

    const QRectF shown(m_origin, QSizeF(m_picture.width() * m_zoom, m_picture.height() * m_zoom));
    if (m_zoom < 1) {
        const QSize size(std::max(1, roundPixels(shown.width())),
                         std::max(1, roundPixels(shown.height())));
        if (m_shrunk.isNull() || m_shrunkKey != m_picture.cacheKey() || m_shrunkZoom != m_zoom) {
            m_shrunk = QPixmap::fromImage(SmoothlyShrunk(m_picture, size));
            m_shrunkKey = m_picture.cacheKey();
            m_shrunkZoom = m_zoom;
        }
        p.drawPixmap(m_origin, m_shrunk);
    } else {
        // At own size or enlarged, only the pixels under the exposed area are drawn, each as a
        // square of the zoom's size.
        const QRectF want = QRectF(event->rect() & room).intersected(shown);
        if (!want.isEmpty()) {
            const QPoint a = pixelAt(want.topLeft());
            const QPoint b = pixelAt(want.bottomRight() - QPointF(1e-6, 1e-6));
            const QRect src = QRect(a, b) & m_picture.rect();
            const QRectF dst(m_origin.x() + src.left() * m_zoom, m_origin.y() + src.top() * m_zoom,
                             src.width() * m_zoom, src.height() * m_zoom);
            p.drawImage(dst, m_picture, src);
        }
    }

    if (m_sel.isNull())
        return;
    // Black under a dashed second colour: the outline reads on light and dark pictures alike.
    const QRectF r = selectionOnView().adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    pen.setColor(m_color2);
    pen.setDashPattern({4, 4});
    p.setPen(pen);
    p.drawRect(r);

    if (m_interact != MouseInteract::Select || !sizeable())
        return;
    const QRectF s = selectionOnView();
    const double xs[3] = {s.left(), s.center().x(), s.right()};
    const double ys[3] = {s.top(), s.center().y(), s.bottom()};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_color2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1)
                p.drawRect(QRectF(xs[i] - 3, ys[j] - 3, 6, 6));
}

// ---- mouse ----

SelHandle ImageView::handleAt(const QPointF& pt) const {
    if (m_sel.isNull() || !sizeable())
        return SelHandle::None;
    const QRectF s = selectionOnView();
    auto near = [&](double a, double b) { return std::abs(a - b) <= kHandleReach; };
    const bool l = near(pt.x(), s.left()), r = near(pt.x(), s.right()),
               cx = near(pt.x(), s.center().x());
    const bool t = near(pt.y(), s.top()), b = near(pt.y(), s.bottom()),
               cy = near(pt.y(), s.center().y());
    // corners first, so a tiny selection can still be widened diagonally
    if (t && l)
        return SelHandle::TopLeft;
    if (t && r)
        return SelHandle::TopRight;
    if (b && r)
        return SelHandle::BottomRight;
    if (b && l)
        return SelHandle::BottomLeft;
    if (t && cx)
        return SelHandle::Top;
    if (b && cx)
        return SelHandle::Bottom;
    if (l && cy)
        return SelHandle::Left;
    if (r && cy)
        return SelHandle::Right;
    return SelHandle::None;
}

void ImageView::updateCursor(const QPointF& pt) {
    if (m_interact != MouseInteract::Select || m_picture.isNull()) {
        unsetCursor();
        return;
    }
    switch (handleAt(pt)) {
    case SelHandle::TopLeft:
    case SelHandle::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        return;
    case SelHandle::TopRight:
    case SelHandle::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        return;
    case SelHandle::Left:
    case SelHandle::Right:
        setCursor(Qt::SizeHorCursor);
        return;
    case SelHandle::Top:
    case SelHandle::Bottom:
        setCursor(Qt::SizeVerCursor);
        return;
    default:
        break;
    }
    setCursor(!m_sel.isNull() && m_sel.contains(pixelAt(pt)) ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_interact != MouseInteract::Select ||
        m_picture.isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QSize size = m_picture.size();
    m_pressPos = event->position();
    m_pressPixel = pixelAt(m_pressPos);
    m_dragging = false;
    m_startSel = m_sel;
    const bool inside = !m_sel.isNull() && m_sel.contains(m_pressPixel);

    if (m_aspect == 0) {
        // A box of nothing cannot be placed: the click just removes the selection.
        if (m_fixedSize.width() <= 0 || m_fixedSize.height() <= 0) {
            m_drag = Drag::Click;
            return;
        }
        m_drag = Drag::FixedBox;
        if (!inside)
            m_startSel = FixedBoxAt(m_pressPixel, m_fixedSize, size);
        m_sel = m_startSel;
        update();
        return;
    }
    m_handle = handleAt(m_pressPos);
    if (m_handle != SelHandle::None)
        m_drag = Drag::Resize;
    else if (inside)
        m_drag = Drag::Move;
    else
        m_drag = Drag::Draw;
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (m_drag == Drag::None) {
        updateCursor(pos);
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging) {
        if ((pos - m_pressPos).manhattanLength() < kDragStart)
            return;
        m_dragging = true;
    }
    const QSize size = m_picture.size();
    // Moves and resizes follow the distance travelled, so grabbing a handle a pixel off its
    // exact spot does not make the selection jump.
    const QPointF travelled = (pos - m_pressPos) / m_zoom;
    const QPoint delta(roundPixels(travelled.x()), roundPixels(travelled.y()));
    switch (m_drag) {
    case Drag::Draw:
        m_sel = DrawSelection(m_pressPixel, pixelAt(pos), m_aspect, size);
        break;
    case Drag::Move:
    case Drag::FixedBox:
        m_sel = MoveSelection(m_startSel, delta, size);
        break;
    case Drag::Resize: {
        const QRect& s = m_startSel;
        QPoint grabbed;
        switch (m_handle) {
        case SelHandle::TopLeft:
            grabbed = s.topLeft();
            break;
        case SelHandle::TopRight:
            grabbed = s.topRight();
            break;
        case SelHandle::BottomRight:
            grabbed = s.bottomRight();
            break;
        case SelHandle::BottomLeft:
            grabbed = s.bottomLeft();
            break;
        case SelHandle::Top:
            grabbed = QPoint(s.center().x(), s.top());
            break;
        case SelHandle::Bottom:
            grabbed = QPoint(s.center().x(), s.bottom());
            break;
        case SelHandle::Left:
            grabbed = QPoint(s.left(), s.center().y());
            break;
        default:
            grabbed = QPoint(s.right(), s.center().y());
            break;
        }
        m_sel = ResizeSelection(s, m_handle, grabbed + delta, m_aspect, size);
        break;
    }
    case Drag::Click:
    case Drag::None:
        break;
    }
    update();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (!m_dragging || drag == Drag::Click) {
        // A click: a fixed-size box lands centred on it, any other selection goes.
        if (drag == Drag::FixedBox)
            m_sel = FixedBoxAt(m_pressPixel, m_fixedSize, m_picture.size());
        else
            m_sel = QRect();
    }
    m_dragging = false;
    update();
    updateCursor(event->position());
    emit selectionChanged();
}

} // namespace kv
