#include "ReportPage.h"

#include "ReportPageLayout.h"

#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QVarLengthArray>
#include <QtMath>

namespace {

// Screen tab positions are in device-independent pixels (1/96 inch); the pages are set in
// points (1/72 inch).
qreal PointsToPixels(qreal points) {
    return points * 4.0 / 3.0;
}

const QString Rule = QString(40, QLatin1Char('='));

} // namespace

ReportPage::ReportPage(QWidget* parent) : QTextEdit(parent) {
    // Installed while the page is empty, before it is ever shown or given a width; it measures
    // its fonts on the screen the page is drawn on.
    FLayout = new ReportPageLayout(document());
    FLayout->setPaintDevice(viewport());
    document()->setDocumentLayout(FLayout);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // What the user pastes comes in as text in the format at the caret, as typing does.
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A page of a hundred thousand lines would otherwise keep every insertion for undo.
    document()->setUndoRedoEnabled(false);
    FPlain = PlainFormat();
    FCurrent = FPlain;
    for (const QColor& colour :
         {ReportColour::Black, ReportColour::Green, ReportColour::Blue, ReportColour::Red}) {
        QTextCharFormat format = FPlain;
        format.setForeground(colour);
        FColoured.append(format);
    }
    Clear();
}

QTextCharFormat ReportPage::PlainFormat() {
    QTextCharFormat format;
    format.setForeground(ReportColour::Black);
    format.setFontWeight(QFont::Normal);
    return format;
}

QTextCharFormat ReportPage::PlainIn(const QColor& colour) const {
    // Compared as colours: a brush taken out of a format for the comparison costs more than
    // the comparison.
    int i = 0;
    for (const QColor* code :
         {&ReportColour::Black, &ReportColour::Green, &ReportColour::Blue, &ReportColour::Red}) {
        if (*code == colour)
            return FColoured.at(i);
        ++i;
    }
    QTextCharFormat format = FPlain;
    format.setForeground(colour);
    return format;
}

QTextCursor& ReportPage::EndCursor() {
    // One cursor kept for all writing: a fresh cursor per operation costs a walk of the
    // document's block map every time.
    if (FEnd.isNull())
        FEnd = QTextCursor(document());
    if (!FEnd.atEnd())
        FEnd.movePosition(QTextCursor::End);
    return FEnd;
}

void ReportPage::Clear() {
    // Removing the text through a cursor (not QTextDocument::clear) keeps an open edit block
    // valid, so a page can be emptied inside a suspended block too.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(FParagraph);
    cursor.setBlockCharFormat(PlainFormat());
    cursor.setCharFormat(PlainFormat());
    FCurrent = PlainFormat();
    // The text the caret stood in is gone: an emptied page has its caret at the start, and a
    // suspension that is open gives it back there, not at an offset into the new text.
    FCaretAnchor = 0;
    FCaretPosition = 0;
}

void ReportPage::SetUp(const QList<qreal>& tabStopsPoints) {
    Clear();
    FTabStops = tabStopsPoints;
    QList<QTextOption::Tab> tabs;
    for (qreal points : tabStopsPoints)
        tabs.append(QTextOption::Tab(PointsToPixels(points), QTextOption::LeftTab));
    FParagraph = QTextBlockFormat();
    FParagraph.setTabPositions(tabs);
    // Every paragraph carries the stops, and a paragraph the user begins takes them from the
    // one it splits: the screen and the printout both read them there.
    QTextCursor cursor(document());
    cursor.setBlockFormat(FParagraph);
}

void ReportPage::StartLineIfUnfinished(QTextCursor& cursor) {
    if (cursor.block().length() > 1)
        cursor.insertBlock(FParagraph, FPlain);
}

void ReportPage::Write(const QString& text) {
    WriteIn(text, FCurrent);
}

void ReportPage::WriteIn(const QString& text, const QTextCharFormat& format) {
    QTextCursor& cursor = EndCursor();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        if (i > start)
            cursor.insertText(text.mid(start, i - start), format);
        cursor.insertBlock(FParagraph, FPlain);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        cursor.insertText(start == 0 ? text : text.mid(start), format);
}

namespace {

bool HasLineBreak(const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator ||
            c == QChar(0xFDD0) || c == QChar(0xFDD1))
            return true;
    return false;
}

} // namespace

// The line goes in as one piece of plain black text with its line break, and its coloured
// runs are then coloured where they stand: each piece of text the library inserts costs about
// what a whole plain line does, and recolouring a stretch costs much less, so a line of five
// pieces in three colours would otherwise cost twice a plain line.
void ReportPage::RunsLine(std::initializer_list<ReportRun> runs) {
    const OneOperation op(*this);
    struct Stretch {
        qsizetype start;
        qsizetype length;
        QColor colour;
    };
    QVarLengthArray<Stretch, 8> coloured;
    FLine.resize(0);
    for (const ReportRun& run : runs) {
        if (run.text.isEmpty())
            continue;
        // A line break inside a run makes several paragraphs, each begun as a line break
        // written alone begins it.
        if (HasLineBreak(run.text)) {
            RunsLineInPieces(runs);
            return;
        }
        if (run.colour != ReportColour::Black) {
            if (!coloured.isEmpty() && coloured.last().colour == run.colour &&
                coloured.last().start + coloured.last().length == FLine.size())
                coloured.last().length += run.text.size();
            else
                coloured.append({FLine.size(), run.text.size(), run.colour});
        }
        FLine += run.text;
    }
    // The line break goes in with the black text: the library begins the next paragraph with
    // this one's stops, which are the page's, and in plain black, as a line break does here.
    FLine += QLatin1Char('\n');
    QTextCursor& end = EndCursor();
    const int start = end.position();
    end.insertText(FLine, FPlain);
    if (coloured.isEmpty())
        return;
    if (FPaint.isNull() || FPaint.document() != document())
        FPaint = QTextCursor(document());
    for (const Stretch& stretch : coloured) {
        FPaint.setPosition(start + int(stretch.start));
        FPaint.setPosition(start + int(stretch.start + stretch.length), QTextCursor::KeepAnchor);
        FPaint.setCharFormat(PlainIn(stretch.colour));
    }
    FPaint.clearSelection();
}

void ReportPage::RunsLineInPieces(std::initializer_list<ReportRun> runs) {
    QString piece;
    QColor colour = ReportColour::Black;
    for (const ReportRun& run : runs) {
        if (run.text.isEmpty())
            continue;
        if (run.colour != colour && !piece.isEmpty()) {
            WriteIn(piece, PlainIn(colour));
            piece.clear();
        }
        colour = run.colour;
        piece += run.text;
    }
    // A last piece in plain black takes the line break along: the library then begins the next
    // paragraph with the last one's stops (every paragraph of the page has the page's) and in
    // plain black, as a line break gives it here.
    if (!piece.isEmpty() && colour == ReportColour::Black && !HasLineBreak(piece)) {
        piece += QLatin1Char('\n');
        EndCursor().insertText(piece, FPlain);
        return;
    }
    if (!piece.isEmpty())
        WriteIn(piece, PlainIn(colour));
    EndCursor().insertBlock(FParagraph, FPlain);
}

void ReportPage::Line(const QString& text) {
    const OneOperation op(*this);
    StartLineIfUnfinished(EndCursor());
    Write(text);
    EndCursor().insertBlock(FParagraph, FPlain);
}

void ReportPage::ColourLine(const QString& text, const QColor& colour) {
    const OneOperation op(*this);
    FCurrent.setForeground(colour);
    Line(text);
    FCurrent.setForeground(ReportColour::Black);
}

void ReportPage::BoldLine(const QString& text) {
    const OneOperation op(*this);
    FCurrent.setFontWeight(QFont::Bold);
    Line(text);
    FCurrent.setFontWeight(QFont::Normal);
}

void ReportPage::Run(const QString& text) {
    const OneOperation op(*this);
    Write(text);
}

void ReportPage::ColourRun(const QString& text, const QColor& colour) {
    const OneOperation op(*this);
    FCurrent.setForeground(colour);
    Write(text);
    FCurrent.setForeground(ReportColour::Black);
}

void ReportPage::FramedTitle(const QString& title, const QList<ReportLine>& under) {
    const OneOperation op(*this);
    Line(Rule);
    Line(title);
    for (const ReportLine& line : under)
        ColourLine(line.text, line.colour);
    Line(Rule);
    Line(QString());
}

ReportPage::OneOperation::OneOperation(ReportPage& page) : FPage(page) {
    if (FPage.FUpdateDepth > 0)
        return;
    FOwnsCaret = true;
    FPage.SaveCaret();
}

ReportPage::OneOperation::~OneOperation() {
    if (FOwnsCaret)
        FPage.RestoreCaret();
}

void ReportPage::SaveCaret() {
    const QTextCursor caret = textCursor();
    FCaretAnchor = caret.anchor();
    FCaretPosition = caret.position();
}

// Text goes in at the end of the page; a caret standing there would be pushed along with it,
// and the page would have to be laid out down to its last line to draw the caret. Like the
// rich edit's own appending, the writing leaves the user's caret and selection where they were.
void ReportPage::RestoreCaret() {
    QTextCursor caret = textCursor();
    if (caret.anchor() == FCaretAnchor && caret.position() == FCaretPosition)
        return;
    caret.setPosition(FCaretAnchor);
    caret.setPosition(FCaretPosition, QTextCursor::KeepAnchor);
    setTextCursor(caret);
}

void ReportPage::BeginUpdate() {
    if (FUpdateDepth++ > 0)
        return;
    SaveCaret();
    // One edit block for the whole suspension: the document lays itself out once at its end
    // instead of after every insertion.
    FEditCursor = QTextCursor(document());
    FEditCursor.beginEditBlock();
    setUpdatesEnabled(false);
}

void ReportPage::EndUpdate() {
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    RestoreCaret();
    FEditCursor.endEditBlock();
    FEditCursor = QTextCursor();
    setUpdatesEnabled(true);
    viewport()->repaint();
    ++FRepaints;
}

void ReportPage::ResumeUpdates() {
    if (FUpdateDepth == 0)
        return;
    FUpdateDepth = 1;
    EndUpdate();
}

// The layout keeps the rows at the end of the page laid out, as many as the page shows, before
// the new width reaches it: the widget's own height bounds what its view shows.
void ReportPage::resizeEvent(QResizeEvent* event) {
    FLayout->SetTailRows(qCeil(event->size().height() / FLayout->Pitch()) + 1);
    QTextEdit::resizeEvent(event);
}
