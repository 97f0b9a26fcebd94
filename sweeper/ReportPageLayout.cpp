#include "ReportPageLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

// A line that does not break still needs a width; this one is wider than any page, and well
// inside what the text classes can measure.
constexpr qreal Unbroken = 8000000.0;

// A rectangle reaching below and right of anything on the page, from the given top.
QRectF DownFrom(qreal top) {
    return QRectF(0, top, Unbroken, Unbroken * 4);
}

} // namespace

ReportPageLayout::ReportPageLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document), FBlockCount(document->blockCount()) {
    TakeMetrics();
}

ReportPageLayout::~ReportPageLayout() = default;

ReportPageLayout::Rows ReportPageLayout::RowsFor(const QFont& font, const QPaintDevice* device) {
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    // QFontMetricsF takes a device it only reads.
    auto* measured = const_cast<QPaintDevice*>(device);
    const QFontMetricsF plainMetrics(font, measured);
    const QFontMetricsF boldMetrics(bold, measured);
    // Whole pixels, so that every baseline falls on the same place of a pixel.
    return {qMax<qreal>(1, qCeil(qMax(plainMetrics.lineSpacing(), boldMetrics.lineSpacing()))),
            qMax(plainMetrics.ascent(), boldMetrics.ascent())};
}

QTextOption ReportPageLayout::ParagraphOption(const QTextBlock& block, QTextOption base,
                                              qreal width) {
    const QTextBlockFormat format = block.blockFormat();
    const QList<QTextOption::Tab> stops = format.tabPositions();
    if (!stops.isEmpty())
        base.setTabs(stops);
    if (format.hasProperty(QTextFormat::BlockAlignment))
        base.setAlignment(format.alignment());
    base.setTextDirection(block.textDirection());
    if (width <= 0)
        base.setWrapMode(QTextOption::NoWrap);
    return base;
}

int ReportPageLayout::BreakLines(QTextLayout& layout, qreal left, qreal width, const Rows& rows,
                                 qreal* widest) {
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width > 0 ? width : Unbroken);
        line.setPosition(QPointF(left, lines * rows.pitch + rows.ascent - line.ascent()));
        if (widest)
            *widest = qMax(*widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

void ReportPageLayout::TakeMetrics() {
    const QTextDocument* doc = document();
    const Rows rows = RowsFor(doc->defaultFont(), paintDevice());
    FPitch = rows.pitch;
    FAscent = rows.ascent;
    FTextWidth = doc->textWidth();
    FWidest = 0;
}

qreal ReportPageLayout::LineWidth() const {
    if (FTextWidth <= 0)
        return 0;
    return qMax<qreal>(1, FTextWidth - 2 * document()->documentMargin());
}

qreal ReportPageLayout::Top(const QTextBlock& block) const {
    return document()->documentMargin() + block.firstLineNumber() * FPitch;
}

QSizeF ReportPageLayout::documentSize() const {
    const QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    const qreal width = FTextWidth > 0 ? FTextWidth : FWidest + 2 * margin;
    return QSizeF(width, doc->lineCount() * FPitch + 2 * margin);
}

QRectF ReportPageLayout::frameBoundingRect(QTextFrame* frame) const {
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

void ReportPageLayout::LayOut(QTextLayout& layout, const QTextBlock& block) {
    const QTextDocument* doc = document();
    const qreal width = LineWidth();
    layout.setTextOption(ParagraphOption(block, doc->defaultTextOption(), width));
    qreal widest = 0;
    const int rows = BreakLines(layout, doc->documentMargin(), width, {FPitch, FAscent}, &widest);
    if (width <= 0 && widest > FWidest) {
        FWidest = widest;
        TellSize();
    }
    Count(block, rows);
}

void ReportPageLayout::Count(const QTextBlock& block, int rows) {
    if (!block.isVisible())
        rows = 0;
    if (block.lineCount() == rows)
        return;
    QTextBlock counted = block;
    counted.setLineCount(rows);
    TellSize();
}

const QTextLayout* ReportPageLayout::Drawn(const QTextBlock& block) {
    const int number = block.blockNumber();
    const auto kept = FKept.find(number);
    if (kept != FKept.end()) {
        kept->second.used = ++FUses;
        return kept->second.layout.get();
    }
    auto layout =
        std::make_unique<QTextLayout>(block.text(), document()->defaultFont(), paintDevice());
    layout->setFormats(block.textFormats());
    // Kept with its shaped glyphs: a kept paragraph is drawn again at every repaint, and shaping
    // it anew each time costs more than the few kilobytes the few hundred kept ones hold.
    layout->setCacheEnabled(true);
    LayOut(*layout, block);
    const QTextLayout* drawn = layout.get();
    FKept[number] = Kept{std::move(layout), ++FUses};
    if (FKept.size() > size_t(KeptLayouts)) {
        // Down to three quarters at once, so that a page scrolled on drops its layouts a few
        // screens at a time, not one on every paragraph drawn.
        std::vector<quint64> uses;
        uses.reserve(FKept.size());
        for (const auto& entry : FKept)
            uses.push_back(entry.second.used);
        const size_t drop = FKept.size() - size_t(KeptLayouts) * 3 / 4;
        std::nth_element(uses.begin(), uses.begin() + qsizetype(drop - 1), uses.end());
        const quint64 last = uses[drop - 1];
        for (auto it = FKept.begin(); it != FKept.end();)
            it = it->second.used <= last ? FKept.erase(it) : std::next(it);
    }
    return drawn;
}

void ReportPageLayout::LayOutForCaret(const QTextBlock& block) {
    QTextLayout* own = block.layout();
    const int lines = own->lineCount();
    if (lines > 0) {
        // Every change a paragraph goes through takes this layout away; this only guards
        // against a layout for text since replaced that some other code made.
        const QTextLine last = own->lineAt(lines - 1);
        if (last.textStart() + last.textLength() == block.length() - 1)
            return;
        const auto at = std::find(FCaretLayouts.begin(), FCaretLayouts.end(), block.blockNumber());
        if (at != FCaretLayouts.end())
            FCaretLayouts.erase(at);
    }
    LayOut(*own, block);
    FCaretLayouts.push_back(block.blockNumber());
}

void ReportPageLayout::LayOutTail() {
    if (FTextWidth <= 0)
        return; // never shown: its first width lays it out
    int rows = 0;
    for (QTextBlock block = document()->lastBlock(); block.isValid() && rows < FTailRows;
         block = block.previous()) {
        Drawn(block);
        rows += block.lineCount();
    }
}

void ReportPageLayout::DropKept() {
    FKept.clear();
}

void ReportPageLayout::ForgetCaretLayouts() {
    for (int number : FCaretLayouts)
        document()->findBlockByNumber(number).clearLayout();
    FCaretLayouts.clear();
}

void ReportPageLayout::TellSize() {
    // The views answer a new size by measuring paragraphs, which may lay them out and change the
    // size again: that change is told once the first telling is over, not from inside it. A
    // drawing tells once, at its end, what the paragraphs it laid out changed.
    if (FTelling || FDrawing) {
        FTellAgain = true;
        return;
    }
    FTelling = true;
    do {
        FTellAgain = false;
        const QSizeF size = documentSize();
        if (size != FToldSize) {
            FToldSize = size;
            emit documentSizeChanged(size);
        }
    } while (FTellAgain);
    FTelling = false;
}

QRectF ReportPageLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return QRectF();
    // The caret's moves and its rectangle read the paragraph's own layout once they have asked
    // for its place here.
    const_cast<ReportPageLayout*>(this)->LayOutForCaret(block);
    return QRectF(0, Top(block), documentSize().width(), block.lineCount() * FPitch);
}

int ReportPageLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const QTextDocument* doc = document();
    const int lines = doc->lineCount();
    const bool exact = accuracy == Qt::ExactHit;
    if (lines <= 0)
        return exact ? -1 : 0;
    int row = qFloor((point.y() - doc->documentMargin()) / FPitch);
    if (exact && (row < 0 || row >= lines))
        return -1;
    row = qBound(0, row, lines - 1);
    const QTextBlock block = doc->findBlockByLineNumber(row);
    if (!block.isValid())
        return exact ? -1 : doc->characterCount() - 1;
    const QTextLayout* layout = const_cast<ReportPageLayout*>(this)->Drawn(block);
    if (layout->lineCount() == 0)
        return exact ? -1 : block.position();
    // Laying the paragraph out may have changed its count of lines, never where it begins.
    const int inBlock = qBound(0, row - block.firstLineNumber(), layout->lineCount() - 1);
    const QTextLine line = layout->lineAt(inBlock);
    if (exact && (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(point.x());
}

// The selected stretch of each line of the paragraph gets the selection's ground over the whole
// pitch, so that the rows of a selection join; a selection running on past the paragraph's end
// reaches the page's right edge. The layout then draws the selected text in the selection's
// colours.
void ReportPageLayout::DrawSelection(QPainter* painter, const QTextBlock& block,
                                     const QTextLayout& layout, qreal top,
                                     const Selection& selection,
                                     QList<QTextLayout::FormatRange>& ranges) const {
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1; // the paragraph mark
    const int start = selection.cursor.selectionStart();
    const int end = selection.cursor.selectionEnd();
    if (start == end || end < blockStart || start > blockEnd)
        return;
    const bool pastEnd = end > blockEnd;
    const qreal right = documentSize().width() - document()->documentMargin();
    if (selection.format.hasProperty(QTextFormat::BackgroundBrush)) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int lineStart = blockStart + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const bool lastLine = i + 1 == layout.lineCount();
            const int from = qMax(start, lineStart);
            const int to = qMin(end, lineEnd);
            if (from > to || (from == to && !(lastLine && pastEnd)))
                continue;
            qreal x1 = line.cursorToX(from - blockStart);
            qreal x2 = line.cursorToX(to - blockStart);
            if (x2 < x1)
                std::swap(x1, x2);
            if (lastLine && pastEnd)
                x2 = qMax(x2, right);
            painter->fillRect(QRectF(x1, top + i * FPitch, x2 - x1, FPitch),
                              selection.format.background());
        }
    }
    if (selection.format.hasProperty(QTextFormat::ForegroundBrush)) {
        QTextLayout::FormatRange range;
        range.start = qMax(start, blockStart) - blockStart;
        range.length = qMin(end, blockEnd) - blockStart - range.start;
        range.format.setForeground(selection.format.foreground());
        // The layout draws a selection's text in its own colour only over a ground of its own.
        if (selection.format.hasProperty(QTextFormat::BackgroundBrush))
            range.format.setBackground(selection.format.background());
        if (range.length > 0)
            ranges.append(range);
    }
}

void ReportPageLayout::draw(QPainter* painter, const PaintContext& context) {
    QTextDocument* doc = document();
    const QRectF clip = context.clip.isValid() ? context.clip : DownFrom(0);
    const int firstRow = qMax(0, qFloor((clip.top() - doc->documentMargin()) / FPitch));
    QTextBlock block = doc->findBlockByLineNumber(firstRow);
    if (!block.isValid())
        return;
    const QVariant cursorWidthProperty = property("cursorWidth");
    const int cursorWidth = cursorWidthProperty.isValid() ? cursorWidthProperty.toInt() : 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    FDrawing = true;
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const qreal top = Top(block);
        if (top > clip.bottom())
            break;
        const QTextLayout* layout = Drawn(block);
        QList<QTextLayout::FormatRange> ranges;
        for (const Selection& selection : context.selections)
            DrawSelection(painter, block, *layout, top, selection, ranges);
        layout->draw(painter, QPointF(0, top), ranges, clip);
        const int caret = context.cursorPosition - block.position();
        if (caret >= 0 && caret < block.length())
            layout->drawCursor(painter, QPointF(0, top), caret, cursorWidth);
    }
    painter->restore();
    FDrawing = false;
    if (FTellAgain)
        TellSize();
}

// A change takes the layouts of every paragraph it touched; the one paragraph changed in place
// that was drawn is laid out again at once, so that the view repaints it alone when its lines
// stay as many. Paragraphs added are left to be laid out when they are drawn, but for the tail.
void ReportPageLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    if (from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount() &&
        blocks == FBlockCount) {
        // No text was written: the document asks for everything again (a new width, font or
        // option). The line counts stay as estimates.
        TakeMetrics();
        DropKept();
        ForgetCaretLayouts();
        LayOutTail();
        emit update(DownFrom(0));
        TellSize();
        return;
    }
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    const int added = blocks - FBlockCount;
    FBlockCount = blocks;
    // Before the change the touched paragraphs ran from firstNumber to lastBefore; those after
    // them move by the paragraphs added.
    const int lastBefore = lastNumber - added;

    bool touchedKept = false;
    std::map<int, Kept> moved;
    for (auto it = FKept.lower_bound(firstNumber); it != FKept.end(); it = FKept.erase(it)) {
        if (it->first > lastBefore)
            moved.emplace(it->first + added, std::move(it->second));
        else
            touchedKept = true;
    }
    FKept.merge(moved);

    bool touchedCaret = false;
    size_t kept = 0;
    for (int number : FCaretLayouts) {
        if (number < firstNumber)
            FCaretLayouts[kept++] = number;
        else if (number > lastBefore)
            FCaretLayouts[kept++] = number + added;
        else
            touchedCaret = true;
    }
    FCaretLayouts.resize(kept);
    // Only a paragraph whose layout was laid out before can hold one now, and the paragraphs
    // of the change are all that is left of those it touched.
    if (touchedCaret) {
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            block.clearLayout();
            if (block == last)
                break;
        }
    }

    const int linesBefore = doc->lineCount();
    if (touchedKept && added == 0 && firstNumber == lastNumber) {
        const int rowsBefore = first.lineCount();
        Drawn(first);
        LayOutTail();
        if (first.lineCount() == rowsBefore && doc->lineCount() == linesBefore) {
            emit update(QRectF(0, Top(first), Unbroken, rowsBefore * FPitch));
            return;
        }
    } else {
        LayOutTail();
    }
    emit update(DownFrom(Top(first)));
    TellSize();
}
