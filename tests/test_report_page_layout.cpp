// What a report page holds and how it is laid out and drawn. Each kind of line the sweep writes
// is one paragraph with the page's stops, its runs in their formats, and no more pieces of text
// than it has runs of one format (pieces that look alike but do not merge cost memory on every
// line of a long page).
//
// The page's layout keeps to rules of its own, which these tests state for themselves:
// - every line is one pitch high, the pitch being the page font's line spacing, plain or bold
//   whichever is taller, rounded up to whole pixels; a baseline stands the taller ascent below
//   its row's top;
// - a paragraph's first line stands on row firstLineNumber, the document margin below the top;
//   its lines break at words, a word longer than a line anywhere, at the view's width less the
//   margin on either side;
// - the page is as wide as its view and as high as its lines with the margins;
// - a paragraph not drawn yet counts the lines it had when last drawn, or one.
// What is drawn is then compared with the text library drawing each paragraph's text, formats
// and stops by those rules alone; and a new width, a long scroll or a long page cost memory for
// what is drawn, not for every line.
#include "ReportPage.h"
#include "ReportPageLayout.h"
#include "ReportPageText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <QtTest>

#include <functional>
#include <malloc.h>
#include <memory>

using Script = std::function<void(ReportPage&)>;
Q_DECLARE_METATYPE(Script)

namespace {

const QList<qreal> Stops = {20, 40, 200, 360};

// Every paragraph as "marked text |stops| block format mark #pieces".
QStringList Structure(const QTextDocument* doc) {
    QStringList out;
    const QStringList marked = kvtest::MarkedParagraphs(doc);
    int i = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next(), ++i) {
        QStringList stops;
        for (qreal stop : kvtest::TabStopsInPoints(block))
            stops << QString::number(stop);
        int pieces = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            ++pieces;
        out << marked.at(i) + QStringLiteral(" |") + stops.join(QLatin1Char(',')) +
                   QStringLiteral("| ") + kvtest::ColourMark(block.charFormat()) +
                   QStringLiteral(" #") + QString::number(pieces);
    }
    return out;
}

QString Para(const QString& marked, const QString& blockMark, int pieces) {
    return marked + QStringLiteral(" |20,40,200,360| ") + blockMark + QStringLiteral(" #") +
           QString::number(pieces);
}

// The rules' figures for a page as it is shown now.
struct Rules {
    qreal pitch;
    qreal ascent;
    qreal margin;
    qreal width; // where lines break
};

Rules RulesOf(const ReportPage& page) {
    const QFont plain = page.document()->defaultFont();
    QFont bold = plain;
    bold.setWeight(QFont::Bold);
    const QFontMetricsF p(plain, page.viewport());
    const QFontMetricsF b(bold, page.viewport());
    const qreal margin = page.document()->documentMargin();
    return {qreal(qCeil(qMax(p.lineSpacing(), b.lineSpacing()))), qMax(p.ascent(), b.ascent()),
            margin, page.viewport()->width() - 2 * margin};
}

// The paragraph laid out by the rules, by the text library alone: its text, formats and stops,
// broken at words (a longer word anywhere) at the rules' width, line k on the paragraph's k-th
// row with its baseline the ascent below the row's top.
std::unique_ptr<QTextLayout> RuleLayout(const ReportPage& page, const QTextBlock& block) {
    const Rules rules = RulesOf(page);
    auto layout = std::make_unique<QTextLayout>(block.text(), page.document()->defaultFont(),
                                                page.viewport());
    layout->setFormats(block.textFormats());
    QTextOption option;
    option.setTabs(block.blockFormat().tabPositions());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    int row = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(rules.width);
        line.setPosition(QPointF(rules.margin, row++ * rules.pitch + rules.ascent - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

// The paragraph's layout in the text classes, which the page lays out when asked for the
// paragraph's place, as the caret's moves ask for it.
const QTextLayout* LaidOut(const ReportPage& page, const QTextBlock& block) {
    page.document()->documentLayout()->blockBoundingRect(block);
    return block.layout();
}

// The top of the paragraph's first row in the view.
qreal RowTop(const ReportPage& page, const QTextBlock& block) {
    return RulesOf(page).margin + block.firstLineNumber() * RulesOf(page).pitch -
           page.verticalScrollBar()->value();
}

// The view as the rules draw it: every paragraph in view, laid out as above, on its rows.
QImage RuleDrawing(const ReportPage& page) {
    QImage image(page.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(page.viewport()->palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setPen(page.palette().color(QPalette::Text));
    const qreal pitch = RulesOf(page).pitch;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        const qreal top = RowTop(page, block);
        if (top > image.height())
            break;
        if (top + block.lineCount() * pitch < 0)
            continue;
        RuleLayout(page, block)->draw(&painter, QPointF(0, top));
    }
    return image;
}

QImage Drawn(ReportPage& page) {
    page.viewport()->repaint();
    return page.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The caret blinks in its own time: where it stands is compared on its own.
void HideCaret(QImage& image, const ReportPage& page) {
    QPainter painter(&image);
    painter.fillRect(page.cursorRect().adjusted(-2, 0, 2, 0), page.palette().base());
}

// Where the rules put the caret: on the row of the line that holds its position, at the x of
// that position in the line.
QPointF RuleCaret(const ReportPage& page, const QTextCursor& caret) {
    const QTextBlock block = caret.block();
    const auto layout = RuleLayout(page, block);
    const int inBlock = caret.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    return QPointF(line.cursorToX(inBlock), RowTop(page, block) + line.y());
}

// The view as drawn beside the view as the rules draw it, the caret left out of both; and the
// caret where the rules put it.
void CompareWithRules(ReportPage& page, const QString& where) {
    QImage drawn = Drawn(page);
    QImage expected = RuleDrawing(page);
    HideCaret(drawn, page);
    HideCaret(expected, page);
    QVERIFY2(drawn == expected, qPrintable(where));
    const QPointF caret = RuleCaret(page, page.textCursor());
    QCOMPARE(page.cursorRect().topLeft(), QPoint(qFloor(caret.x()), qRound(caret.y())));
}

double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// A page of the sweep's kinds of lines, some long enough to wrap at any width used here.
void WriteMixed(ReportPage& page, int lines) {
    const QString longText = QStringLiteral(
        "\t\tp0000001.jpg SHARED by a product with a description long enough to be wrapped "
        "at any of the widths the window is given here, and then some more words");
    page.Block([&] {
        for (int i = 0; i < lines; ++i) {
            if (i % 7 == 0)
                page.ColourLine(longText, ReportColour::Green);
            else if (i % 7 == 3)
                page.RunsLine({{QStringLiteral("\t\tProduct %1\t[").arg(i)},
                               {QStringLiteral("p%1.jpg").arg(i), ReportColour::Blue},
                               {QStringLiteral("]")}});
            else if (i % 7 == 5)
                page.BoldLine(QStringLiteral("\t\tNOT Used: p%1.jpg").arg(i));
            else
                page.Line(QStringLiteral("\tline %1").arg(i));
        }
        page.Line(QStringLiteral("DONE."));
    });
}

// A long page of the second scan's shared lines.
void WriteShared(ReportPage& page, int lines) {
    page.SetUp(Stops);
    page.Block([&] {
        for (int i = 0; i < lines; ++i)
            page.ColourLine(QStringLiteral("\t\tp%1.jpg SHARED by Product %1").arg(i),
                            ReportColour::Green);
    });
}

// A long page of paragraphs that each take several rows of a narrow view.
void WriteWrapped(ReportPage& page, int lines) {
    page.SetUp(Stops);
    const QString wrapped = QStringLiteral("\tword word word word word word word word word word "
                                           "word word word word word word word word word word");
    page.Block([&] {
        for (int i = 0; i < lines; ++i)
            page.Line(wrapped);
    });
}

} // namespace

class TestReportPageLayout : public QObject {
    Q_OBJECT
private slots:
    void linesKeepTheirStructure_data();
    void linesKeepTheirStructure();
    void linesBreakAtWords_data();
    void linesBreakAtWords();
    void rowsStandAPitchApart();
    void pageIsAsWideAsItsViewAndAsHighAsItsLines();
    void paragraphsNotDrawnCountTheirLastLines();
    void drawnAsTheRulesPlaceIt();
    void aClickPutsTheCaretOnTheRowClicked_data();
    void aClickPutsTheCaretOnTheRowClicked();
    void upAndDownMoveRowByRow();
    void aNewWidthLaysOutOnlyWhatIsDrawn();
    void aNewWidthCostsNoMemoryPerLine();
    void scrollingThroughKeepsTheLayoutsOfAFewScreens();
    void userEditsDrawnAsTheRulesPlaceThem();
};

void TestReportPageLayout::linesKeepTheirStructure_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("paragraphs");
    const QString k = QStringLiteral("{k}");
    const QString empty = Para(QString(), k, 0);

    QTest::newRow("plain, coloured and bold lines")
        << Script([](ReportPage& p) {
               p.Line(QStringLiteral("\tAll files used."));
               p.ColourLine(QStringLiteral("\t\tp1.jpg SHARED by Item 1"), ReportColour::Green);
               p.ColourLine(QStringLiteral("\t\tp2.jpg MISSING from Item 2"), ReportColour::Red);
               p.BoldLine(QStringLiteral("\t\tNOT Used: p3.jpg"));
           })
        << QStringList{Para("{k}\tAll files used.", k, 1),
                       Para("{g}\t\tp1.jpg SHARED by Item 1", k, 1),
                       Para("{r}\t\tp2.jpg MISSING from Item 2", k, 1),
                       Para("{K}\t\tNOT Used: p3.jpg", k, 1), empty};
    QTest::newRow("a product's line: black runs written apart make one piece")
        << Script([](ReportPage& p) {
               p.Run(QStringLiteral("\t\tSink Base 36"));
               p.Run(QStringLiteral("\t["));
               p.ColourRun(QStringLiteral("sink36.jpg"), ReportColour::Blue);
               p.Run(QStringLiteral("]\r\n"));
               p.Run(QStringLiteral("\t\tNo picture"));
               p.Run(QStringLiteral("\r\n"));
           })
        << QStringList{Para("{k}\t\tSink Base 36\t[{b}sink36.jpg{k}]", k, 3),
                       Para("{k}\t\tNo picture", k, 1), empty};
    QTest::newRow("runs of one colour written at once") << Script([](ReportPage& p) {
        p.RunsLine({{QStringLiteral("\t\tItem")},
                    {QStringLiteral("\t[")},
                    {QStringLiteral("a.jpg"), ReportColour::Red},
                    {QStringLiteral(".x"), ReportColour::Red},
                    {QStringLiteral("]")}});
        p.RunsLine({{QStringLiteral("last red"), ReportColour::Red}});
    }) << QStringList{Para("{k}\t\tItem\t[{r}a.jpg.x{k}]", k, 3), Para("{r}last red", k, 1), empty};
    QTest::newRow("a coloured line after a bold one, inside a block") << Script([](ReportPage& p) {
        p.Block([&] {
            p.BoldLine(QStringLiteral("b"));
            p.ColourLine(QStringLiteral("g"), ReportColour::Green);
            p.Line(QString());
            p.Line(QStringLiteral("k"));
        });
    }) << QStringList{Para("{K}b", k, 1), Para("{g}g", k, 1), empty, Para("{k}k", k, 1), empty};
    QTest::newRow("framed legend") << Script([](ReportPage& p) {
        p.FramedTitle(QStringLiteral("** Catalog ** Graphics legend."),
                      {{QStringLiteral("\tSHARED"), ReportColour::Green}});
    })
                                   << QStringList{Para("{k}" + QString(40, QLatin1Char('=')), k, 1),
                                                  Para("{k}** Catalog ** Graphics legend.", k, 1),
                                                  Para("{g}\tSHARED", k, 1),
                                                  Para("{k}" + QString(40, QLatin1Char('=')), k, 1),
                                                  empty,
                                                  empty};
    QTest::newRow("emptied and written again") << Script([](ReportPage& p) {
        p.ColourRun(QStringLiteral("gone"), ReportColour::Blue);
        p.Clear();
        p.Line(QStringLiteral("new"));
    }) << QStringList{Para("{k}new", k, 1), empty};
}

void TestReportPageLayout::linesKeepTheirStructure() {
    QFETCH(Script, script);
    QFETCH(QStringList, paragraphs);
    ReportPage page;
    page.SetUp(Stops);
    script(page);
    QCOMPARE(Structure(page.document()), paragraphs);
}

// The lines of a paragraph as the rule breaks them, found without the text's layout: as many
// words to a line as fit the width, spaces after the last one not counted; a word wider than a
// line alone goes in pieces of as many characters as fit.
QStringList BrokenByWords(const QString& text, const QFontMetricsF& metrics, qreal width) {
    QStringList lines;
    QString line;
    const auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) <= width; };
    const QStringList words = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words.at(i) + (i + 1 < words.size() ? QStringLiteral(" ") : QString());
        if (fits(line + word.trimmed())) {
            line += word;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
        while (!fits(word.trimmed())) {
            int n = 1;
            while (fits(word.left(n + 1)))
                ++n;
            lines << word.left(n);
            word = word.mid(n);
        }
        line = word;
    }
    lines << line;
    return lines;
}

void TestReportPageLayout::linesBreakAtWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // of the view
    const QString words = QStringLiteral(
        "SHARED by a product with a description long enough to be wrapped at the widths "
        "the window is given here and then some more words to go on with");
    QTest::newRow("words, narrow") << words << 220;
    QTest::newRow("words, wide") << words << 520;
    QTest::newRow("one word longer than a line") << QString(90, QLatin1Char('m')) << 240;
    QTest::newRow("a long word among short ones")
        << QStringLiteral("short ") + QString(60, QLatin1Char('x')) + QStringLiteral(" tail end")
        << 260;
    QTest::newRow("fits the line") << QStringLiteral("DONE.") << 220;
}

void TestReportPageLayout::linesBreakAtWords() {
    QFETCH(QString, text);
    QFETCH(int, width);
    ReportPage page;
    page.SetUp(Stops);
    page.Line(text);
    page.resize(width, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.viewport()->repaint();
    const Rules rules = RulesOf(page);
    const QTextBlock block = page.document()->firstBlock();
    const QTextLayout* layout = LaidOut(page, block);
    QStringList lines;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines << text.mid(line.textStart(), line.textLength());
        QVERIFY(line.naturalTextWidth() <= rules.width);
    }
    QCOMPARE(lines,
             BrokenByWords(text, QFontMetricsF(page.document()->defaultFont(), page.viewport()),
                           rules.width));
    QCOMPARE(block.lineCount(), int(lines.size()));
}

// Every row is one pitch below the last, whatever its weight or colour, within a paragraph and
// from one to the next; a line's caret stands on its row.
void TestReportPageLayout::rowsStandAPitchApart() {
    ReportPage page;
    page.SetUp(Stops);
    page.Line(QStringLiteral("Sweeping Graphics for project: P"));
    page.BoldLine(QStringLiteral("\t\tNOT Used: a.jpg"));
    page.ColourLine(QStringLiteral("\t\tb.jpg SHARED by an item whose words go on long enough to "
                                   "take three rows of this narrow page and a little more"),
                    ReportColour::Green);
    page.Line(QString());
    page.RunsLine({{QStringLiteral("\t\tSink")},
                   {QStringLiteral("\t[")},
                   {QStringLiteral("s.jpg"), ReportColour::Red},
                   {QStringLiteral("]")}});
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.viewport()->repaint();
    const Rules rules = RulesOf(page);
    QVERIFY(rules.pitch >= 1 && rules.pitch == qCeil(rules.pitch));
    int row = 0;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.firstLineNumber(), row);
        const QTextLayout* layout = LaidOut(page, block);
        for (int i = 0; i < layout->lineCount(); ++i, ++row) {
            const QTextLine line = layout->lineAt(i);
            QTextCursor at(block);
            at.setPosition(block.position() + line.textStart());
            QCOMPARE(qreal(page.cursorRect(at).top()), rules.margin + row * rules.pitch);
            QCOMPARE(line.x(), rules.margin);
            // The baseline: the ascent below the row's top.
            QCOMPARE(line.y() + line.ascent(), i * rules.pitch + rules.ascent);
        }
    }
    QCOMPARE(row, page.document()->lineCount());
    QVERIFY(page.document()->findBlockByNumber(2).lineCount() >= 3);
}

// The page is as wide as its view, so there is nothing to scroll sideways even for a word wider
// than the view, and as high as its rows with a margin above and below: at the end of the
// scroll bar the last row shows whole.
void TestReportPageLayout::pageIsAsWideAsItsViewAndAsHighAsItsLines() {
    ReportPage page;
    page.SetUp(Stops);
    page.Block([&] {
        for (int i = 0; i < 200; ++i)
            page.Line(QStringLiteral("\tline %1").arg(i));
        page.Line(QString(300, QLatin1Char('w')));
        page.Line(QStringLiteral("\t\t\t\tpast the last stop\tand more"));
        page.Line(QStringLiteral("DONE."));
    });
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int width : {260, 640}) {
        page.resize(width, 240);
        QCoreApplication::processEvents();
        QScrollBar* bar = page.verticalScrollBar();
        bar->setValue(bar->maximum());
        page.viewport()->repaint();
        const Rules rules = RulesOf(page);
        const QSizeF size = page.document()->documentLayout()->documentSize();
        QCOMPARE(size.width(), qreal(page.viewport()->width()));
        QCOMPARE(page.horizontalScrollBar()->maximum(), 0);
        QCOMPARE(size.height(), page.document()->lineCount() * rules.pitch + 2 * rules.margin);
        QCOMPARE(bar->maximum(), qCeil(size.height()) - page.viewport()->height());
        const QTextBlock done = page.document()->lastBlock().previous();
        const QRect shown = page.cursorRect(QTextCursor(done));
        QVERIFY(shown.top() >= 0 && shown.bottom() < page.viewport()->height());
        QCOMPARE(qreal(shown.top()), page.viewport()->height() - rules.margin - 2 * rules.pitch);
        const QTextLayout* word = LaidOut(page, page.document()->findBlockByNumber(200));
        QVERIFY(word->lineCount() > 1);
        for (int i = 0; i < word->lineCount(); ++i)
            QVERIFY(word->lineAt(i).naturalTextWidth() <= rules.width);
    }
}

// Paragraphs far from the screen are not laid out: each counts one line (or what it had when
// last drawn) in the page's height; once drawn it counts its rows, and the page grows by them.
void TestReportPageLayout::paragraphsNotDrawnCountTheirLastLines() {
    ReportPage page;
    WriteWrapped(page, 2000);
    page.resize(300, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.viewport()->repaint();
    QTextDocument* doc = page.document();
    const int rows = doc->firstBlock().lineCount();
    QVERIFY(rows > 1);
    const QTextBlock middle = doc->findBlockByNumber(1000);
    QCOMPARE(middle.lineCount(), 1);
    QVERIFY(!page.Layout()->IsKept(middle));
    const int linesBefore = doc->lineCount();
    const qreal heightBefore = doc->documentLayout()->documentSize().height();

    // The user scrolls to the middle paragraph: it is drawn, counts its rows, and the page is
    // that much higher.
    QScrollBar* bar = page.verticalScrollBar();
    bar->setValue(qRound(RowTop(page, middle)) + bar->value());
    page.viewport()->repaint();
    QCOMPARE(middle.lineCount(), rows);
    QVERIFY(doc->lineCount() >= linesBefore + rows - 1);
    QVERIFY(doc->documentLayout()->documentSize().height() > heightBefore);
    QCOMPARE(bar->maximum(),
             qCeil(doc->documentLayout()->documentSize().height()) - page.viewport()->height());

    // Made wider, the page keeps the counts as they were until it draws the paragraphs again.
    page.resize(700, 200);
    QCoreApplication::processEvents();
    QCOMPARE(doc->firstBlock().lineCount(), rows);
    page.viewport()->repaint();
    QVERIFY(middle.lineCount() < rows);
    QCOMPARE(doc->firstBlock().lineCount(), rows);
}

// Short lines and long ones that wrap, drawn at the top and at the end of the page after the
// window is made narrower and wider again, a selection drawn over several rows, and lines
// written one by one while the end is in view: every pixel as the rules draw the same text.
void TestReportPageLayout::drawnAsTheRulesPlaceIt() {
    ReportPage page;
    page.SetUp(Stops);
    WriteMixed(page, 400);
    page.resize(600, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int width : {600, 320, 900, 450}) {
        page.resize(width, 300);
        QCoreApplication::processEvents();
        for (bool atEnd : {false, true}) {
            QScrollBar* bar = page.verticalScrollBar();
            bar->setValue(atEnd ? bar->maximum() : 0);
            CompareWithRules(page,
                             QStringLiteral("width %1, %2").arg(width).arg(atEnd ? "end" : "top"));
        }
    }

    // A selection from the middle of one paragraph into the next: the selected text in the
    // selection's colour on its ground, from where it begins to the right edge of the row the
    // first paragraph ends on, and on the next paragraph's first row up to where it ends.
    page.verticalScrollBar()->setValue(0);
    const QTextBlock first = page.document()->findBlockByNumber(7);
    QTextCursor selection(first);
    selection.setPosition(first.position() + 4);
    selection.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    selection.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    page.setTextCursor(selection);
    const QImage drawn = Drawn(page);
    const QColor ground = page.palette().color(QPalette::Highlight);
    const Rules rules = RulesOf(page);
    const qreal top = RowTop(page, first);
    // Each row is looked at just under its top, where the selection's ground is and the
    // glyphs are not.
    const auto rowTop = [&](int row) { return qFloor(top + row * rules.pitch) + 1; };
    QTextCursor start(first);
    start.setPosition(first.position() + 4);
    const QPointF from = RuleCaret(page, start);
    QCOMPARE(drawn.pixelColor(qCeil(from.x()) + 1, rowTop(0)), ground);
    QVERIFY(drawn.pixelColor(qFloor(from.x()) - 2, rowTop(0)) != ground);
    const int rightEdge = page.viewport()->width() - int(rules.margin) - 1;
    QCOMPARE(drawn.pixelColor(rightEdge, rowTop(first.lineCount() - 1)), ground);
    QCOMPARE(drawn.pixelColor(int(rules.margin) + 1, rowTop(first.lineCount())), ground);
    QVERIFY(drawn.pixelColor(rightEdge, rowTop(first.lineCount())) != ground);

    // Lines written one by one while the page is shown at its end, the last one growing run by
    // run until it wraps.
    page.setTextCursor(QTextCursor(page.document()));
    page.Line(QStringLiteral("closing"));
    const QStringList words =
        QStringLiteral("a product with a description long enough to be wrapped at any of the "
                       "widths the window is given here, and then some more words")
            .split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        if (i % 2)
            page.ColourRun(words.at(i) + QLatin1Char(' '), ReportColour::Red);
        else
            page.Run(words.at(i) + QLatin1Char(' '));
        QCoreApplication::processEvents();
        if (i % 5 != 4 && i + 1 != words.size())
            continue;
        page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
        CompareWithRules(page, QStringLiteral("%1 words").arg(i + 1));
    }
}

void TestReportPageLayout::aClickPutsTheCaretOnTheRowClicked_data() {
    // Where the user clicks: the paragraph, the row of it, and where on the row as a fraction of
    // a character's width, from its left edge, or "left", "right" of the text, "below" the page.
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("character"); // the character the click is on, or -1
    QTest::addColumn<int>("expected");  // the caret's position in the paragraph, -1: its end
    QTest::newRow("left half of a character goes before it") << 1 << 0 << "0.25" << 3 << 3;
    QTest::newRow("right half of a character goes after it") << 1 << 0 << "0.75" << 3 << 4;
    QTest::newRow("left of the text: the row's start") << 1 << 0 << "left" << -1 << 0;
    QTest::newRow("right of a short line: the paragraph's end") << 1 << 0 << "right" << -1 << -1;
    QTest::newRow("second row of a wrapped paragraph, at its start")
        << 2 << 1 << "left" << -1 << -2;
    QTest::newRow("a character on the second row") << 2 << 1 << "0.75" << 2 << -3;
    QTest::newRow("an empty line") << 3 << 0 << "right" << -1 << 0;
    QTest::newRow("below the last line: the page's end") << 4 << 0 << "below" << -1 << -1;
}

// A click on the page puts the caret where the rules draw the text: on the row clicked, at the
// nearest place between two characters.
void TestReportPageLayout::aClickPutsTheCaretOnTheRowClicked() {
    QFETCH(int, paragraph);
    QFETCH(int, row);
    QFETCH(QString, where);
    QFETCH(int, character);
    QFETCH(int, expected);
    ReportPage page;
    page.SetUp(Stops);
    page.Line(QStringLiteral("Sweeping Graphics"));
    page.Line(QStringLiteral("WWWWW short"));
    page.Line(QStringLiteral("a paragraph with words enough to take more than a single row of "
                             "this narrow page, WWWW and some more"));
    page.Line(QString());
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.viewport()->repaint();
    const Rules rules = RulesOf(page);
    const QTextBlock block = page.document()->findBlockByNumber(paragraph);
    const auto layout = RuleLayout(page, block);
    const QTextLine line = layout->lineAt(row);
    const qreal y = where == QLatin1String("below")
                        ? page.viewport()->height() - 2
                        : RowTop(page, block) + row * rules.pitch + rules.pitch / 2;
    qreal x = 0;
    if (where == QLatin1String("left")) {
        x = 1;
    } else if (where == QLatin1String("right") || where == QLatin1String("below")) {
        x = page.viewport()->width() - 2;
    } else {
        const int c = line.textStart() + character;
        const qreal left = line.cursorToX(c);
        x = left + where.toDouble() * (line.cursorToX(c + 1) - left);
    }
    int position = expected;
    if (expected == -1)
        position = block.length() - 1;
    else if (expected == -2)
        position = line.textStart();
    else if (expected == -3)
        position = line.textStart() + character + 1;
    QTest::mouseClick(page.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(qFloor(x), qFloor(y)));
    QCOMPARE(page.textCursor().position(), block.position() + position);
}

// Down and Up move the caret a row at a time, within a wrapped paragraph and from one to the
// next, keeping as near its x as the row allows.
void TestReportPageLayout::upAndDownMoveRowByRow() {
    ReportPage page;
    page.SetUp(Stops);
    page.Line(QStringLiteral("a paragraph with words enough to take more than a single row of "
                             "this narrow page, and some more"));
    page.Line(QStringLiteral("next paragraph"));
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setFocus();
    const Rules rules = RulesOf(page);
    QTextCursor caret(page.document());
    caret.setPosition(5);
    page.setTextCursor(caret);
    const QRect start = page.cursorRect();
    const int rows = page.document()->firstBlock().lineCount();
    QVERIFY(rows >= 2);
    for (int i = 1; i <= rows; ++i) {
        QTest::keyClick(page.viewport(), Qt::Key_Down);
        QCOMPARE(qreal(page.cursorRect().top()), start.top() + i * rules.pitch);
        QVERIFY(qAbs(page.cursorRect().left() - start.left()) <= rules.pitch);
    }
    QCOMPARE(page.textCursor().blockNumber(), 1);
    for (int i = rows - 1; i >= 0; --i) {
        QTest::keyClick(page.viewport(), Qt::Key_Up);
        QCOMPARE(qreal(page.cursorRect().top()), start.top() + i * rules.pitch);
    }
    QCOMPARE(page.textCursor().position(), 5);
}

// After a long block the page is shown and made wider: the paragraphs drawn are laid out for
// the width they are drawn at, the ones far from the screen are not laid out at all.
void TestReportPageLayout::aNewWidthLaysOutOnlyWhatIsDrawn() {
    ReportPage page;
    WriteWrapped(page, 3000);
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTextDocument* doc = page.document();
    const QTextBlock first = doc->firstBlock();
    const int narrowLines = first.lineCount();
    QVERIFY(narrowLines > 1);
    QVERIFY(page.Layout()->IsKept(first));

    page.resize(700, 300);
    QCoreApplication::processEvents();
    page.viewport()->repaint();
    QVERIFY(page.Layout()->IsKept(first));
    QVERIFY(first.lineCount() < narrowLines);
    const qreal lineWidth = page.viewport()->width() - 2 * doc->documentMargin();
    QCOMPARE(LaidOut(page, first)->lineAt(0).width(), lineWidth);
    QCOMPARE(first.lineCount(), first.layout()->lineCount());
    QVERIFY(!page.Layout()->IsKept(doc->findBlockByNumber(1500)));
    QCOMPARE(doc->findBlockByNumber(1500).lineCount(), 1);

    // The last screen, reached by the scroll bar, is laid out for the new width too.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    page.viewport()->repaint();
    const QTextBlock last = doc->lastBlock().previous();
    QVERIFY(page.Layout()->IsKept(last));
    QCOMPARE(last.lineCount(), first.lineCount());
    const QRect shown = page.cursorRect(QTextCursor(last));
    QVERIFY(shown.top() >= 0 && shown.bottom() <= page.viewport()->height());
    QVERIFY(!page.Layout()->IsKept(doc->findBlockByNumber(1500)));
}

// The library's plain text layout leaves a layout object of some hundreds of bytes with every
// paragraph when the width changes; the page keeps them for the paragraphs drawn.
void TestReportPageLayout::aNewWidthCostsNoMemoryPerLine() {
    // What any page loads once to be drawn (fonts, glyphs, style) is loaded before measuring.
    {
        ReportPage warm;
        warm.Line(QStringLiteral("\t\tp1.jpg SHARED by Product 1"));
        warm.resize(400, 300);
        warm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&warm));
        warm.viewport()->repaint();
    }
    const int lines = 50000;
    ReportPage page;
    WriteShared(page, lines);
    const double before = HeapInUse();
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int width : {500, 420, 640}) {
        page.resize(width, 300);
        QCoreApplication::processEvents();
    }
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    page.viewport()->repaint();
    const double perLine = (HeapInUse() - before) / lines;
    QVERIFY2(perLine < 50, qPrintable(QStringLiteral("%1 bytes a line").arg(perLine)));
}

// Scrolled from the top of a long page to its end a screen at a time, the page keeps the
// layouts of the last few hundred paragraphs it drew, not one for every paragraph it passed.
void TestReportPageLayout::scrollingThroughKeepsTheLayoutsOfAFewScreens() {
    const int lines = 30000;
    ReportPage page;
    WriteShared(page, lines);
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.viewport()->repaint();
    const double before = HeapInUse();
    QScrollBar* bar = page.verticalScrollBar();
    int most = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        page.viewport()->repaint();
        most = qMax(most, page.Layout()->KeptCount());
    }
    QVERIFY2(most <= ReportPageLayout::KeptLayouts, qPrintable(QString::number(most)));
    QTextDocument* doc = page.document();
    QVERIFY(!page.Layout()->IsKept(doc->firstBlock()));
    QVERIFY(page.Layout()->IsKept(doc->lastBlock().previous()));
    const double perLine = (HeapInUse() - before) / lines;
    QVERIFY2(perLine < 150, qPrintable(QStringLiteral("%1 bytes a line").arg(perLine)));
    CompareWithRules(page, QStringLiteral("at the end"));

    // Back at the top, the first screen is laid out again.
    bar->setValue(0);
    CompareWithRules(page, QStringLiteral("back at the top"));
}

// The page is not read-only: what the user types, splits, joins and deletes in it is laid out
// and drawn by the rules, with the caret on its row.
void TestReportPageLayout::userEditsDrawnAsTheRulesPlaceThem() {
    ReportPage page;
    page.SetUp(Stops);
    page.Block([&] {
        for (int i = 0; i < 400; ++i) {
            if (i % 3 == 0)
                page.ColourLine(QStringLiteral("\t\tp%1.jpg SHARED by Product %1").arg(i),
                                ReportColour::Green);
            else
                page.Line(QStringLiteral("\tline %1 of the page, long enough to wrap at the "
                                         "narrow width this test gives the page")
                              .arg(i));
        }
    });
    page.resize(420, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const auto drawnAlike = [&page](const char* step) {
        page.ensureCursorVisible();
        QCoreApplication::processEvents();
        CompareWithRules(page, QString::fromLatin1(step));
    };

    // Typing in the middle of a paragraph far down the page, the view brought to the caret.
    QTextCursor caret(page.document()->findBlockByNumber(200));
    caret.movePosition(QTextCursor::NextWord);
    page.setTextCursor(caret);
    page.ensureCursorVisible();
    QTest::keyClicks(page.viewport(),
                     QStringLiteral("typed words that make the line wrap once more "));
    QVERIFY(page.document()->findBlockByNumber(200).text().contains(QStringLiteral("typed words")));
    drawnAlike("typed");

    // Enter splits the paragraph; Backspace joins it again.
    QTest::keyClick(page.viewport(), Qt::Key_Return);
    QCOMPARE(page.document()->blockCount(), 402);
    drawnAlike("split");
    QTest::keyClick(page.viewport(), Qt::Key_Backspace);
    QCOMPARE(page.document()->blockCount(), 401);
    drawnAlike("joined");

    // A selection over several paragraphs deleted, then the whole page.
    QTextCursor range(page.document()->findBlockByNumber(190));
    range.setPosition(page.document()->findBlockByNumber(210).position() + 5,
                      QTextCursor::KeepAnchor);
    page.setTextCursor(range);
    QTest::keyClick(page.viewport(), Qt::Key_Delete);
    QCOMPARE(page.document()->blockCount(), 381);
    drawnAlike("range deleted");
    page.selectAll();
    QTest::keyClick(page.viewport(), Qt::Key_Delete);
    QCOMPARE(page.document()->toPlainText(), QString());
    drawnAlike("all deleted");

    // The emptied page takes new lines as before.
    page.SetUp(Stops);
    page.Line(QStringLiteral("Sweeping Graphics for project: again"));
    page.ColourLine(QStringLiteral("\t\tDuplicate: a.jpg"), ReportColour::Blue);
    drawnAlike("written again");
}

QTEST_MAIN(TestReportPageLayout)
#include "test_report_page_layout.moc"
