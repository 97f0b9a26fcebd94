#include "ThumbListView.h"

#include "FolderThumbModel.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

namespace kv {

ThumbListView::ThumbListView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setDragEnabled(true);
    // Drops arrive where the cursor is, on the viewport: the view's own flag takes none.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setZoom(1.0);
}

int ThumbListView::cellSize() const {
    return qRound(kCellSize * m_zoom);
}

void ThumbListView::setZoom(double zoom) {
    m_zoom = qBound(0.5, zoom, 4.0);
    setGridSize(QSize(cellSize() + kBorder, cellSize() + kBorder));
    verticalScrollBar()->setSingleStep(qMax(1, cellSize() / 4));
    viewport()->update();
    emit visibleAreaChanged();
}

void ThumbListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid())
            emit openRequested(currentIndex().row());
        event->accept();
        return;
    case Qt::Key_Backspace:
        emit upRequested();
        event->accept();
        return;
    case Qt::Key_F5:
        emit rereadRequested();
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ThumbListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        emit openRequested(idx.row());
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void ThumbListView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::AltModifier) {
        // Some platforms turn Alt with the wheel into a sideways wheel; either way is zoom.
        const int delta =
            event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        if (delta != 0)
            setZoom(m_zoom * (delta > 0 ? 1.1 : 1.0 / 1.1));
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void ThumbListView::startDrag(Qt::DropActions) {
    const QModelIndex idx = currentIndex();
    if (!idx.isValid())
        return;
    QMimeData* mime = model()->mimeData({idx});
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QImage thumb = idx.data(FolderThumbModel::ThumbnailRole).value<QImage>();
    if (!thumb.isNull())
        drag->setPixmap(QPixmap::fromImage(thumb.scaled(64, 64, Qt::KeepAspectRatio)));
    // Whoever receives a move moves the file; the list learns of it from the folder
    // watching, so nothing is removed here.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool ThumbListView::acceptsDrop(QDropEvent* event) const {
    if (event->source() == this || !event->mimeData()->hasUrls())
        return false;
    const auto urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

namespace {

Qt::DropAction chosenAction(QDropEvent* event) {
    return event->proposedAction() == Qt::MoveAction && (event->possibleActions() & Qt::MoveAction)
               ? Qt::MoveAction
               : Qt::CopyAction;
}

} // namespace

void ThumbListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(chosenAction(event));
    event->accept();
}

void ThumbListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(chosenAction(event));
    event->accept();
}

void ThumbListView::dropEvent(QDropEvent* event) {
    if (!acceptsDrop(event)) {
        event->ignore();
        return;
    }
    QStringList files;
    const auto urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    // The dragging program hears what was really done: a source told "moved" removes its
    // originals, and one told "copied" a file that is not here has lost nothing only by luck.
    const Qt::DropAction done =
        m_dropTaker ? m_dropTaker(files, chosenAction(event)) : Qt::IgnoreAction;
    if (done == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(done);
    event->accept();
}

void ThumbListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    emit visibleAreaChanged();
}

void ThumbListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    emit visibleAreaChanged();
}

} // namespace kv
