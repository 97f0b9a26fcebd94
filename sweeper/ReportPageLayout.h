#pragma once
// The layout of a report page on screen.
//
// Its rules:
// - Every line of the page is one pitch high: the line spacing of the page's font, plain or bold
//   whichever is taller, in whole pixels. Every baseline stands the font's ascent below the top
//   of its line, so a line whose own font is taller still keeps to the page's rows.
// - A paragraph's first line stands at the document margin plus its first line number times the
//   pitch. Its lines break at word boundaries, a word longer than a line anywhere, at the page's
//   width less the document margin on either side; without a width they do not break.
// - The page is as wide as the document's text width, or without one as its widest line laid out
//   so far with the margins; it is as high as its lines times the pitch with the margins.
// - A paragraph is laid out only when it is drawn, hit or measured. Until then it counts the
//   lines it had when it was last laid out, or one line if it never was, so a page of a million
//   lines takes a line at its end, or shows its last screen, as promptly as a short one.
// - A new width or font keeps the line counts as estimates and lays out again only what is
//   drawn next.
// - Except at the end: whenever a page with a width is written to or given a new width, the
//   paragraphs of as many rows at its end as the view shows are laid out at once. The end of
//   the page then lies where the scroll bar's end shows it, and a view at the end shows the last
//   line, not lines short of it that the estimates of the last paragraphs left out.
//
// What it keeps: the paragraphs are drawn from text layouts of the page's own, kept for the
// KeptLayouts paragraphs used last and dropped whole beyond that. The text classes' own layout
// of a paragraph, which stays with the paragraph for good once made (some 460 bytes, even when
// cleared), is laid out only where the caret goes and asks for it: keeping it for every
// paragraph drawn would cost a page scrolled from end to end hundreds of bytes a line.

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <map>
#include <memory>
#include <vector>

class ReportPageLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit ReportPageLayout(QTextDocument* document);
    ~ReportPageLayout() override;

    // The height of every line, in pixels.
    qreal Pitch() const { return FPitch; }
    // How far the first baseline of a line stands below its top.
    qreal Ascent() const { return FAscent; }
    // The width lines break at; 0: lines do not break.
    qreal LineWidth() const;
    // The top of the paragraph's first line.
    qreal Top(const QTextBlock& block) const;
    // Paragraphs whose layout the page keeps now, and whether it keeps this one's.
    int KeptCount() const { return int(FKept.size()); }
    bool IsKept(const QTextBlock& block) const { return FKept.count(block.blockNumber()) > 0; }
    // At most this many paragraphs keep a layout; the ones used longest ago give theirs up first.
    static constexpr int KeptLayouts = 600;
    // How many rows at the end are kept laid out: as many as the view shows. Until a view says,
    // more than any view shows.
    void SetTailRows(int rows) { FTailRows = rows; }
    int TailRows() const { return FTailRows; }

    // The rules, for the screen and for paper alike.
    struct Rows {
        qreal pitch;
        qreal ascent;
    };
    // The pitch and ascent of a page in this font on this device (none: the screen).
    static Rows RowsFor(const QFont& font, const QPaintDevice* device);
    // How the paragraph's lines break: the base option (the document's), with the paragraph's
    // own stops (in screen pixels; the text classes scale them to the device), its alignment and
    // its direction; without a width lines do not break.
    static QTextOption ParagraphOption(const QTextBlock& block, QTextOption base, qreal width);
    // Breaks the laid-out text into lines of the width, each a row below the last, its left at
    // the given x. Returns the number of lines; widest, when given, the widest line's width.
    static int BreakLines(QTextLayout& layout, qreal left, qreal width, const Rows& rows,
                          qreal* widest = nullptr);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Kept {
        std::unique_ptr<QTextLayout> layout;
        quint64 used = 0;
    };

    void TakeMetrics();
    // The paragraph laid out for drawing, from the page's own layouts.
    const QTextLayout* Drawn(const QTextBlock& block);
    // The paragraph's own layout in the text classes laid out, for the caret's moves.
    void LayOutForCaret(const QTextBlock& block);
    void LayOut(QTextLayout& layout, const QTextBlock& block);
    void Count(const QTextBlock& block, int rows);
    void LayOutTail();
    void DropKept();
    void ForgetCaretLayouts();
    void TellSize();
    void DrawSelection(QPainter* painter, const QTextBlock& block, const QTextLayout& layout,
                       qreal top, const Selection& selection,
                       QList<QTextLayout::FormatRange>& ranges) const;

    qreal FPitch = 1;
    qreal FAscent = 0;
    qreal FTextWidth = -1;
    // The widest line laid out, for a page whose lines do not break.
    qreal FWidest = 0;
    int FBlockCount = 1;
    int FTailRows = 256;
    // The page's own layouts, by paragraph number.
    std::map<int, Kept> FKept;
    quint64 FUses = 0;
    // The paragraphs whose own layout in the text classes is laid out, by number; every such
    // paragraph is here, so a change or a new width knows whom to tell.
    std::vector<int> FCaretLayouts;
    QSizeF FToldSize;
    bool FTelling = false;
    bool FTellAgain = false;
    bool FDrawing = false;
};
