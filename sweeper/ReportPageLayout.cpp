#include "ReportPageLayout.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <climits>

namespace {

// What a whole-page repaint asks for, as the library's layout asks for it.
QRectF Everything(const QTextDocument* doc) {
    return QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.);
}

// A line keeps its width in 1/64 pixel and no wider than some eight million pixels: a width
// laid out reads back the same when within half a pixel, and "no wrapping" reads back huge.
bool SameLineWidth(qreal laidOut, qreal wanted) {
    constexpr qreal Huge = 4000000.0;
    return qAbs(laidOut - wanted) < 0.5 || (laidOut > Huge && wanted > Huge);
}

} // namespace

ReportPageLayout::ReportPageLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void ReportPageLayout::SetWidth(qreal width) {
    if (width == FWidth)
        return;
    FWidth = width;
    FMaximumWidth = width;
    emit update(Everything(document()));
}

qreal ReportPageLayout::LineWidth(const QTextBlock& block) const {
    const QTextDocument* doc = document();
    int extraMargin = 0;
    if (doc->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) {
        const QFontMetrics metrics(block.charFormat().font());
        extraMargin += metrics.horizontalAdvance(QChar(0x21B5));
    }
    const qreal available = FWidth <= 0 ? qreal(INT_MAX) : FWidth;
    return available - 2 * doc->documentMargin() - extraMargin;
}

bool ReportPageLayout::IsLaidOut(const QTextBlock& block) const {
    const QTextLayout* layout = block.layout();
    return layout->lineCount() > 0 && SameLineWidth(layout->lineAt(0).width(), LineWidth(block));
}

void ReportPageLayout::LayOut(const QTextBlock& block) {
    QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    const qreal lineWidth = LineWidth(block);
    qreal blockMaximumWidth = 0;
    qreal height = 0;
    QTextLayout* layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
        blockMaximumWidth = qMax(blockMaximumWidth, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();

    const int previousLineCount = doc->lineCount();
    QTextBlock counted = block;
    counted.setLineCount(block.isVisible() ? layout->lineCount() : 0);
    bool sizeChanged = previousLineCount != doc->lineCount();
    // A line that grew narrower leaves the widest mark where it was until the width is set
    // again: finding the next widest would mean laying out every paragraph.
    if (blockMaximumWidth > FMaximumWidth) {
        FMaximumWidth = blockMaximumWidth;
        sizeChanged = true;
    }
    if (sizeChanged)
        SizeChanged();
}

qreal ReportPageLayout::BlockWidth(const QTextBlock& block) const {
    const QTextLayout* layout = block.layout();
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        width = qMax(layout->lineAt(i).naturalTextWidth() + 8, width);
    return width;
}

void ReportPageLayout::SizeChanged() {
    if (FTellingSize)
        return;
    FTellingSize = true;
    emit documentSizeChanged(documentSize());
    FTellingSize = false;
}

QRectF ReportPageLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return QRectF();
    if (!IsLaidOut(block))
        const_cast<ReportPageLayout*>(this)->LayOut(block);
    const QTextLayout* layout = block.layout();
    QRectF rect;
    if (block.isVisible()) {
        rect = QRectF(QPointF(0, 0), layout->boundingRect().bottomRight());
        if (layout->lineCount() == 1)
            rect.setWidth(qMax(rect.width(), layout->lineAt(0).naturalTextWidth()));
        const qreal margin = document()->documentMargin();
        rect.adjust(0, 0, margin, 0);
        if (!block.next().isValid())
            rect.adjust(0, 0, 0, margin);
    }
    return rect;
}

QSizeF ReportPageLayout::documentSize() const {
    return QSizeF(FMaximumWidth, document()->lineCount());
}

QRectF ReportPageLayout::frameBoundingRect(QTextFrame*) const {
    return QRectF(0, 0, qMax(FWidth, FMaximumWidth), qreal(INT_MAX));
}

// As the library's plain text layout answers a change: a change within one paragraph lays it
// out again at once; paragraphs added or removed are only marked, one line each, to be laid out
// when drawn.
void ReportPageLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int newBlockCount = doc->blockCount();
    const int charsChanged = charsRemoved + charsAdded;
    const QTextBlock changeStartBlock = doc->findBlock(from);
    const QTextBlock changeEndBlock = doc->findBlock(qMax(0, from + charsChanged - 1));
    bool blockVisibilityChanged = false;

    if (changeStartBlock == changeEndBlock && newBlockCount == FBlockCount) {
        const QTextBlock block = changeStartBlock;
        if (block.isValid() && block.length()) {
            const QRectF oldRect = blockBoundingRect(block);
            LayOut(block);
            const QRectF newRect = blockBoundingRect(block);
            if (newRect.height() == oldRect.height()) {
                emit updateBlock(block);
                return;
            }
        }
    } else {
        QTextBlock block = changeStartBlock;
        do {
            block.clearLayout();
            if (block.isVisible() ? (block.lineCount() == 0) : (block.lineCount() > 0)) {
                blockVisibilityChanged = true;
                block.setLineCount(block.isVisible() ? 1 : 0);
            }
            if (block == changeEndBlock)
                break;
            block = block.next();
        } while (block.isValid());
    }

    if (newBlockCount != FBlockCount || blockVisibilityChanged) {
        const int changeEnd = changeEndBlock.blockNumber();
        const int blockDiff = newBlockCount - FBlockCount;
        FBlockCount = newBlockCount;
        if (FBlockCount == 1)
            FMaximumWidth = BlockWidth(doc->firstBlock());
        SizeChanged();
        if (blockDiff == 1 && changeEnd == newBlockCount - 1) {
            for (QTextBlock block = changeStartBlock;; block = block.next()) {
                emit updateBlock(block);
                if (block == changeEndBlock)
                    break;
            }
            return;
        }
    }
    emit update(Everything(doc));
}
