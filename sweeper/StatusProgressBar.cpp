#include "StatusProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

void TStatusProgressBar::paintEvent(QPaintEvent* event) {
    if (!showsEmpty()) {
        QProgressBar::paintEvent(event);
        return;
    }
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
