#include "ImageView.h"

namespace kv {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}
QImage& ImageView::picture() { return m_picture; }
const QImage& ImageView::picture() const { return m_picture; }
void ImageView::setPicture(const QImage& image) { m_picture = image; m_sel = {}; update(); }
TIOParams& ImageView::params() { return m_params; }
const TIOParams& ImageView::params() const { return m_params; }
QColor ImageView::background() const { return m_background; }
void ImageView::setBackground(const QColor& c) { m_background = c; update(); }
bool ImageView::isEmpty() const { return m_picture.isNull() || (m_picture.width() < 2 && m_picture.height() < 2); }
void ImageView::blank() {}
void ImageView::assignFrom(const ImageView&) {}
void ImageView::copySelectionFrom(const ImageView&) {}
void ImageView::quarterTurn(int) {}
void ImageView::enlargeCanvas(int, int) {}
void ImageView::select(int, int, int, int) {}
void ImageView::deselect() { m_sel = {}; }
bool ImageView::hasSelection() const { return !m_sel.isNull(); }
int ImageView::selLeft() const { return m_sel.left(); }
int ImageView::selTop() const { return m_sel.top(); }
int ImageView::selRight() const { return m_sel.right(); }
int ImageView::selBottom() const { return m_sel.bottom(); }
void ImageView::setSelectionAspect(double a) { m_aspect = a; }
double ImageView::selectionAspect() const { return m_aspect; }
void ImageView::setFixedSelectionSize(int w, int h) { m_fixedSize = QSize(w, h); }
QSize ImageView::fixedSelectionSize() const { return m_fixedSize; }
void ImageView::setSelectionColor2(const QColor& c) { m_color2 = c; }
QColor ImageView::selectionColor2() const { return m_color2; }
void ImageView::setMouseInteract(MouseInteract m) { m_interact = m; }
ImageView::MouseInteract ImageView::mouseInteract() const { return m_interact; }
void ImageView::setAutoShrink(bool on) { m_autoShrink = on; }
bool ImageView::autoShrink() const { return m_autoShrink; }
double ImageView::zoom() const { return m_zoom; }
QPointF ImageView::pictureOrigin() const { return {}; }

} // namespace kv
