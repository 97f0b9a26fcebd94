#pragma once
// The list part of the folder thumbnail view: icon cells in rows, the keys and mouse
// gestures of the view, and files dragged out of it or dropped on it.

#include <QListView>
#include <QStringList>

#include <functional>

namespace kv {

class ThumbListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kCellSize = 130; // the thumbnail cell, text lines included
    static constexpr int kBorder = 8;     // gap between cells

    // Takes the local files of a drop, copied or moved as the action says, and tells what was
    // done: the action the dragging program is told, IgnoreAction when nothing was taken.
    using DropTaker =
        std::function<Qt::DropAction(const QStringList& files, Qt::DropAction action)>;

    explicit ThumbListView(QWidget* parent = nullptr);

    void setDropTaker(DropTaker taker) { m_dropTaker = std::move(taker); }

    // Alt with the wheel scales the cells; 1 is the designed size.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    int cellSize() const;

signals:
    void openRequested(int row); // double-click or Enter on an entry
    void upRequested();          // Backspace
    void rereadRequested();      // F5
    void visibleAreaChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool acceptsDrop(QDropEvent* event) const;

    double m_zoom = 1.0;
    DropTaker m_dropTaker;
};

} // namespace kv
