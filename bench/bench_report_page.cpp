// Writes a 100,000-line page of mixed plain, coloured and bold lines and runs inside one block
// and prints the time and the number of paints the page received.
#include "ReportPage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <cstdio>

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

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    ReportPage page;
    page.resize(880, 600);
    page.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    page.viewport()->installEventFilter(&counter);
    page.SetUp({20, 40, 200, 360});

    QElapsedTimer timer;
    timer.start();
    qint64 writeMs = 0;
    page.Block([&] {
        WriteMixed(page, lines);
        writeMs = timer.elapsed();
    });
    const qint64 blockMs = timer.elapsed();
    const int paintsInBlock = counter.paints;
    QCoreApplication::processEvents();

    // The page lays itself out lazily after the block, the visible part first; asking for its
    // whole size finishes that work at once, which shows what the background layout costs.
    timer.restart();
    const QSizeF size = page.document()->documentLayout()->documentSize();
    const qint64 layoutMs = timer.elapsed();

    std::printf("report page: %d lines written in one block in %lld ms (%.2f us/line)\n", lines,
                static_cast<long long>(blockMs), blockMs * 1000.0 / lines);
    std::printf("of which writing the text: %lld ms, ending the block (layout, repaint, queue): "
                "%lld ms\n",
                static_cast<long long>(writeMs), static_cast<long long>(blockMs - writeMs));
    std::printf("paragraphs: %d, repaints ending the block: %d, paint events during the block: "
                "%d, after the queue ran again: %d\n",
                page.document()->blockCount(), page.RepaintCount(), paintsInBlock, counter.paints);
    std::printf("laying out the rest of the page (done in steps while the queue runs, forced here "
                "at once): %lld ms, page height %.0f px\n",
                static_cast<long long>(layoutMs), size.height());
    return 0;
}
