#pragma once
// Draws one cell of the folder thumbnail view: the thumbnail with a soft shadow and a thin
// border, the file name and the picture's size under it, in the view's flat colours.

#include <QStyledItemDelegate>

namespace kv {

class ThumbListView;

class ThumbCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static QColor selectedBackground() { return QColor(218, 234, 252); }
    static QColor hoverBackground() { return QColor(229, 243, 255); }
    static QColor selectionFrame() { return QColor(125, 162, 206); }
    static constexpr int kTextMargin = 2;

    explicit ThumbCellDelegate(ThumbListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ThumbListView* m_view;
};

} // namespace kv
