#include "ThumbCellDelegate.h"

#include "FolderThumbModel.h"
#include "ThumbListView.h"
#include "ThumbnailMaker.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace kv {

ThumbCellDelegate::ThumbCellDelegate(ThumbListView* view)
    : QStyledItemDelegate(view), m_view(view) {}

QSize ThumbCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(m_view->cellSize(), m_view->cellSize());
}

namespace {

void drawSoftShadow(QPainter* p, const QRect& r) {
    // Layers of faint grey, widest first, read as one shadow that fades out.
    p->setPen(Qt::NoPen);
    for (int k = 4; k >= 1; --k) {
        p->setBrush(QColor(0, 0, 0, 18));
        p->drawRoundedRect(QRectF(r.translated(2, 2)).adjusted(-k + 1, -k + 1, k, k), k, k);
    }
}

} // namespace

void ThumbCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const int size = m_view->cellSize();
    QRect cell(0, 0, size, size);
    cell.moveCenter(option.rect.center());

    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QColor back = selected ? selectedBackground()
                        : hover  ? hoverBackground()
                                 : option.palette.color(QPalette::Base);
    painter->fillRect(cell, back);
    if (selected) {
        painter->setPen(selectionFrame());
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }

    const QFontMetrics fm(option.font);
    const int line = fm.height();
    const QRect inner =
        cell.adjusted(kTextMargin + 1, kTextMargin + 1, -kTextMargin - 1, -kTextMargin - 1);
    const QRect picArea(inner.left() + 4, inner.top() + 3, inner.width() - 8,
                        inner.height() - 2 * line - kTextMargin - 6);
    const auto kind = FolderEntry::Kind(index.data(FolderThumbModel::KindRole).toInt());

    if (kind == FolderEntry::Picture) {
        const QImage thumb = index.data(FolderThumbModel::ThumbnailRole).value<QImage>();
        if (thumb.isNull()) {
            auto* model =
                qobject_cast<FolderThumbModel*>(const_cast<QAbstractItemModel*>(index.model()));
            if (model)
                model->requestThumbnail(index.row());
        } else {
            const QSize shown = thumb.size()
                                    .scaled(picArea.size(), Qt::KeepAspectRatio)
                                    .boundedTo(thumb.size() * m_view->zoom());
            QRect target(QPoint(0, 0), shown);
            target.moveCenter(picArea.center());
            drawSoftShadow(painter, target);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(target, thumb);
            painter->setPen(QColor(160, 160, 160));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(target.adjusted(-1, -1, 0, 0));
        }
    } else {
        const QStyle::StandardPixmap sp = kind == FolderEntry::DriveList ? QStyle::SP_ComputerIcon
                                          : kind == FolderEntry::Drive   ? QStyle::SP_DriveHDIcon
                                                                         : QStyle::SP_DirIcon;
        const int iconSize = qMin(picArea.width(), picArea.height()) * 3 / 4;
        const QIcon icon = m_view->style()->standardIcon(sp, nullptr, m_view);
        QRect target(0, 0, iconSize, iconSize);
        target.moveCenter(picArea.center());
        icon.paint(painter, target);
    }

    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const QRect nameLine(inner.left(), picArea.bottom() + 1 + kTextMargin + 3, inner.width(), line);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(nameLine, Qt::AlignHCenter | Qt::AlignVCenter,
                      fm.elidedText(name, Qt::ElideMiddle, nameLine.width()));
    const QString dims = index.data(FolderThumbModel::SizeTextRole).toString();
    if (!dims.isEmpty()) {
        const QRect sizeLine = nameLine.translated(0, line);
        painter->drawText(sizeLine, Qt::AlignHCenter | Qt::AlignVCenter,
                          fm.elidedText(dims, Qt::ElideRight, sizeLine.width()));
    }
    painter->restore();
}

} // namespace kv
