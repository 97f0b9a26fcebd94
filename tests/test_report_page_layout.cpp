// What a report page holds and how it is drawn. Each kind of line the sweep writes is one
// paragraph with the page's stops, its runs in their formats, and no more pieces of text than
// it has runs of one format (pieces that look alike but do not merge cost memory on every line
// of a long page). The page's own layout draws exactly what the library's plain text edit draws
// for the same text at every width, and a new width costs memory for what is drawn, not for
// every line of the page.
#include "ReportPage.h"
#include "ReportPageText.h"

#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <functional>
#include <malloc.h>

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

// The page's document drawn by the library's own plain text edit.
std::unique_ptr<QPlainTextEdit> LibraryView(const ReportPage& page) {
    auto edit = std::make_unique<QPlainTextEdit>();
    QTextDocument* copy = page.document()->clone(edit.get());
    copy->setDocumentLayout(new QPlainTextDocumentLayout(copy));
    edit->setDocument(copy);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setFont(page.font());
    return edit;
}

QImage Drawn(QPlainTextEdit& view) {
    view.viewport()->repaint();
    return view.viewport()->grab().toImage();
}

// The caret blinks in its own time in whichever view has the focus: where it stands is compared
// on its own, the text around it here.
QImage DrawnWithoutCaret(QPlainTextEdit& view) {
    QImage image = Drawn(view);
    QPainter painter(&image);
    painter.fillRect(view.cursorRect().adjusted(-2, 0, 2, 0), view.palette().base());
    return image;
}

double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

} // namespace

class TestReportPageLayout : public QObject {
    Q_OBJECT
private slots:
    void linesKeepTheirStructure_data();
    void linesKeepTheirStructure();
    void drawnAsTheLibraryDrawsIt();
    void aNewWidthLaysOutOnlyWhatIsDrawn();
    void aNewWidthCostsNoMemoryPerLine();
    void userEditsDrawnAsTheLibraryDrawsThem();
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

// Short lines and long ones that wrap, drawn at the top and at the end of the page after the
// window is made narrower and wider again: every pixel as the library draws the same text.
void TestReportPageLayout::drawnAsTheLibraryDrawsIt() {
    ReportPage page;
    page.SetUp(Stops);
    const QString longText = QStringLiteral(
        "\t\tp0000001.jpg SHARED by a product with a description long enough to be wrapped "
        "at any of the widths the window is given here, and then some more words");
    page.Block([&] {
        for (int i = 0; i < 400; ++i) {
            if (i % 7 == 0)
                page.ColourLine(longText, ReportColour::Green);
            else if (i % 7 == 3)
                page.RunsLine({{QStringLiteral("\t\tProduct %1\t[").arg(i)},
                               {QStringLiteral("p%1.jpg").arg(i), ReportColour::Blue},
                               {QStringLiteral("]")}});
            else
                page.Line(QStringLiteral("\tline %1").arg(i));
        }
        page.BoldLine(longText);
        page.Line(QStringLiteral("DONE."));
    });
    const auto library = LibraryView(page);

    const auto both = [&](const std::function<void(QPlainTextEdit&)>& step) {
        step(page);
        step(*library);
        QCoreApplication::processEvents();
    };
    both([](QPlainTextEdit& v) {
        v.resize(600, 300);
        v.show();
    });
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(QTest::qWaitForWindowExposed(library.get()));
    for (int width : {600, 320, 900, 450}) {
        both([width](QPlainTextEdit& v) { v.resize(width, 300); });
        for (bool atEnd : {false, true}) {
            both([atEnd](QPlainTextEdit& v) {
                QScrollBar* bar = v.verticalScrollBar();
                bar->setValue(atEnd ? bar->maximum() : 0);
            });
            const QString where =
                QStringLiteral("width %1, %2").arg(width).arg(atEnd ? "end" : "top");
            QVERIFY2(Drawn(page) == Drawn(*library), qPrintable(where));
            QCOMPARE(page.cursorForPosition(QPoint(0, 0)).position(),
                     library->cursorForPosition(QPoint(0, 0)).position());
        }
    }
    // The caret and a selection the user makes are placed alike.
    QTextCursor selection(page.document()->findBlockByNumber(7));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    page.setTextCursor(selection);
    QTextCursor same(library->document()->findBlockByNumber(7));
    same.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    library->setTextCursor(same);
    both([](QPlainTextEdit& v) { v.ensureCursorVisible(); });
    QCOMPARE(page.cursorRect(), library->cursorRect());
    QVERIFY(Drawn(page) == Drawn(*library));

    // Lines written one by one while the page is shown at its end, the last one growing run by
    // run until it wraps: each change within one paragraph is laid out at once.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    page.setTextCursor(QTextCursor(page.document()));
    page.Line(QStringLiteral("closing"));
    const QStringList words = longText.split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        if (i % 2)
            page.ColourRun(words.at(i) + QLatin1Char(' '), ReportColour::Red);
        else
            page.Run(words.at(i) + QLatin1Char(' '));
        QCoreApplication::processEvents();
        if (i % 5 != 4 && i + 1 != words.size())
            continue;
        const auto later = LibraryView(page);
        later->resize(page.size());
        later->show();
        QVERIFY(QTest::qWaitForWindowExposed(later.get()));
        later->verticalScrollBar()->setValue(later->verticalScrollBar()->maximum());
        page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY2(Drawn(page) == Drawn(*later), qPrintable(QStringLiteral("%1 words").arg(i + 1)));
    }
}

// After a long block the page is shown and made wider: the paragraphs drawn are laid out for
// the width they are drawn at, the ones far from the screen are not laid out at all.
void TestReportPageLayout::aNewWidthLaysOutOnlyWhatIsDrawn() {
    ReportPage page;
    page.SetUp(Stops);
    const QString wrapped = QStringLiteral("\tword word word word word word word word word word "
                                           "word word word word word word word word word word");
    page.Block([&] {
        for (int i = 0; i < 3000; ++i)
            page.Line(wrapped);
    });
    page.resize(300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTextDocument* doc = page.document();
    const QTextBlock first = doc->firstBlock();
    const int narrowLines = first.layout()->lineCount();
    QVERIFY(narrowLines > 1);

    page.resize(700, 300);
    QCoreApplication::processEvents();
    page.viewport()->repaint();
    const qreal lineWidth = page.viewport()->width() - 2 * doc->documentMargin();
    QCOMPARE(first.layout()->lineAt(0).width(), lineWidth);
    QVERIFY(first.layout()->lineCount() < narrowLines);
    QCOMPARE(first.lineCount(), first.layout()->lineCount());
    QCOMPARE(doc->findBlockByNumber(1500).layout()->lineCount(), 0);

    // The last screen, reached by the scroll bar, is laid out for the new width too.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    page.viewport()->repaint();
    const QTextBlock last = doc->lastBlock().previous();
    QCOMPARE(last.layout()->lineAt(0).width(), lineWidth);
    const QRect shown = page.cursorRect(QTextCursor(last));
    QVERIFY(shown.top() >= 0 && shown.bottom() <= page.viewport()->height());
    QCOMPARE(doc->findBlockByNumber(1500).layout()->lineCount(), 0);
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
    page.SetUp(Stops);
    page.Block([&] {
        for (int i = 0; i < lines; ++i)
            page.ColourLine(QStringLiteral("\t\tp%1.jpg SHARED by Product %1").arg(i),
                            ReportColour::Green);
    });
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

// The page is not read-only: what the user types, splits, joins and deletes in it is laid out
// and drawn as the library's own edit draws the same text.
void TestReportPageLayout::userEditsDrawnAsTheLibraryDrawsThem() {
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

    // Both views with the same caret, centred on it: the scroll bars of either count the lines
    // of paragraphs not yet laid out as estimates, so equal values need not show the same text.
    const auto drawnAlike = [&page](const char* step) {
        QCoreApplication::processEvents();
        const auto library = LibraryView(page);
        library->resize(page.size());
        library->show();
        QVERIFY(QTest::qWaitForWindowExposed(library.get()));
        QTextCursor same(library->document());
        same.setPosition(page.textCursor().anchor());
        same.setPosition(page.textCursor().position(), QTextCursor::KeepAnchor);
        library->setTextCursor(same);
        for (QPlainTextEdit* view : {static_cast<QPlainTextEdit*>(&page), library.get()})
            view->centerCursor();
        QCoreApplication::processEvents();
        QCOMPARE(page.cursorRect(), library->cursorRect());
        QVERIFY2(DrawnWithoutCaret(page) == DrawnWithoutCaret(*library), step);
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
    page.ensureCursorVisible();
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
