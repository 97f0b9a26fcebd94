// Writes a long report page of mixed plain, coloured and bold lines and runs inside one block,
// then the closing lines outside it, as a run ends its Summary page, and then scrolls to the
// end of the page and makes the window wider as the user does. Prints the median and range over
// several runs, each on a new page, beside the same lines put into a bare QTextDocument by one
// QTextCursor (the text library doing the same insertions, with no page around it). Arguments:
// lines (default 100000), runs (default 5).
#include "ReportPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void WriteMixed(ReportPage& page, int lines) {
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0:
            page.Line(QStringLiteral("Library %1").arg(i));
            break;
        case 1:
            page.ColourLine(QStringLiteral("\t\tpicture%1.jpg SHARED by Item %1").arg(i),
                            ReportColour::Green);
            break;
        case 2:
            page.BoldLine(QStringLiteral("\t\tNOT Used: orphan%1.png").arg(i));
            break;
        case 3:
            page.Run(QStringLiteral("\t\tProduct description %1\t[").arg(i));
            page.ColourRun(QStringLiteral("product%1.jpg").arg(i), ReportColour::Blue);
            page.Run(QStringLiteral("]\r\n"));
            break;
        default:
            page.ColourLine(QStringLiteral("\t\tmissing%1.jpg MISSING from Item").arg(i),
                            ReportColour::Red);
            break;
        }
    }
}

// The same text and formats through the library's own cursor, in one edit block.
void WriteMixedBare(QTextDocument& doc, int lines) {
    QTextCharFormat plain;
    plain.setForeground(ReportColour::Black);
    plain.setFontWeight(QFont::Normal);
    const auto coloured = [&](const QColor& colour) {
        QTextCharFormat format = plain;
        format.setForeground(colour);
        return format;
    };
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    const QTextBlockFormat paragraph = cursor.blockFormat();
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0:
            cursor.insertText(QStringLiteral("Library %1").arg(i), plain);
            break;
        case 1:
            cursor.insertText(QStringLiteral("\t\tpicture%1.jpg SHARED by Item %1").arg(i),
                              coloured(ReportColour::Green));
            break;
        case 2:
            cursor.insertText(QStringLiteral("\t\tNOT Used: orphan%1.png").arg(i), bold);
            break;
        case 3:
            cursor.insertText(QStringLiteral("\t\tProduct description %1\t[").arg(i), plain);
            cursor.insertText(QStringLiteral("product%1.jpg").arg(i), coloured(ReportColour::Blue));
            cursor.insertText(QStringLiteral("]"), plain);
            break;
        default:
            cursor.insertText(QStringLiteral("\t\tmissing%1.jpg MISSING from Item").arg(i),
                              coloured(ReportColour::Red));
            break;
        }
        cursor.insertBlock(paragraph, plain);
    }
    cursor.endEditBlock();
}

double Ms(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

void Print(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-56s median %9.2f %s  range %9.2f .. %9.2f %s\n", what, values[values.size() / 2],
                unit, values.front(), values.back(), unit);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = std::max(5, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);

    std::vector<double> perLine, blockEnd, closing, toEnd, closingThenEnd, wider, widerLibrary,
        bare;
    int paintsInBlock = 0, repaints = 0, blocks = 0;
    bool lastLineShown = true;
    for (int run = 0; run < runs; ++run) {
        auto page = std::make_unique<ReportPage>();
        page->resize(880, 600);
        page->show();
        QCoreApplication::processEvents();
        PaintCounter counter;
        page->viewport()->installEventFilter(&counter);
        page->SetUp({20, 40, 200, 360});

        QElapsedTimer timer;
        timer.start();
        qint64 writeNs = 0;
        page->Block([&] {
            WriteMixed(*page, lines);
            writeNs = timer.nsecsElapsed();
        });
        const qint64 blockNs = timer.nsecsElapsed();
        perLine.push_back(double(writeNs) / 1e3 / lines);
        blockEnd.push_back(double(blockNs - writeNs) / 1e6);
        paintsInBlock = counter.paints;
        repaints = page->RepaintCount();

        // The run's closing lines, outside any block, while the page is fresh from its block.
        closing.push_back(Ms([&] {
            page->Line(QString());
            page->Line(QStringLiteral("DONE."));
        }));
        // The user drags the scroll bar to the end: the last line drawn.
        QScrollBar* bar = page->verticalScrollBar();
        toEnd.push_back(Ms([&] {
            bar->setValue(bar->maximum());
            page->viewport()->repaint();
        }));
        const QTextBlock last = page->document()->lastBlock().previous();
        lastLineShown = lastLineShown && last.text() == QLatin1String("DONE.") &&
                        page->cursorRect(QTextCursor(last)).bottom() <= page->viewport()->height();
        // Lines written while the view stands at the end of the page.
        closingThenEnd.push_back(Ms([&] {
            page->Line(QStringLiteral("one more line"));
            bar->setValue(bar->maximum());
            page->viewport()->repaint();
        }));
        // The user makes the window wider, and the library's own edit showing the same text.
        wider.push_back(Ms([&] {
            page->resize(980, 600);
            QCoreApplication::processEvents();
            page->viewport()->repaint();
        }));
        {
            QPlainTextEdit library;
            QTextDocument* copy = page->document()->clone(&library);
            copy->setDocumentLayout(new QPlainTextDocumentLayout(copy));
            library.setDocument(copy);
            library.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            library.resize(880, 600);
            library.show();
            QCoreApplication::processEvents();
            library.viewport()->repaint();
            widerLibrary.push_back(Ms([&] {
                library.resize(980, 600);
                QCoreApplication::processEvents();
                library.viewport()->repaint();
            }));
        }
        blocks = page->document()->blockCount();
        page.reset();
        QCoreApplication::processEvents();

        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        bare.push_back(Ms([&] { WriteMixedBare(doc, lines); }) * 1e3 / lines);
    }

    std::printf("report page: %d lines in one block, %d paragraphs, %d runs\n", lines, blocks,
                runs);
    Print("writing a line inside the block", perLine, "us");
    Print("the same lines through a bare QTextCursor (per line)", bare, "us");
    Print("ending the block (repaint, message queue)", blockEnd, "ms");
    Print("closing lines after the block (empty line, DONE.)", closing, "ms");
    Print("scrolling to the end and drawing it", toEnd, "ms");
    Print("one more line with the view at the end, drawn", closingThenEnd, "ms");
    Print("the window made wider, drawn", wider, "ms");
    Print("the same in the library's own edit (peer)", widerLibrary, "ms");
    std::printf("repaints ending the block: %d, paint events during the block: %d, last line "
                "shown at the end: %s\n",
                repaints, paintsInBlock, lastLineShown ? "yes" : "no");
    return 0;
}
