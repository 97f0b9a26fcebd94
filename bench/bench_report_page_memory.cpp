// What one line of a report page costs in memory, for each kind of line the sweep writes:
//   plain      Line                          "\t\tNOT Used: p0000123.jpg"
//   coloured   ColourLine (blue)             the same text
//   bold       BoldLine                      the same text
//   catalog    Run, Run, ColourRun, Run      "\t\tProduct 123" "\t[" "p0000123.jpg" "]\r\n"
//   scan2      ColourLine (green, red)       "\t\tp0000123.jpg SHARED by Product 123"
// Each figure is bytes per line, over N lines written in one block, measured as the growth of
// the heap in use (malloc's own count, capacity held in reserve included) and of the resident
// size, after each step a user's page goes through: written (the page not yet shown), shown
// (its first showing, which gives the text its width), resized (a window made wider), and
// scrolled to its end and drawn. Showing adds the window's picture buffer, the same for a page
// of any length (some 2 MB at 880 by 600), which the figures spread over the lines.
// Beside each page, in the same process, the library doing the same work: a QPlainTextEdit
// whose document gets the same text, formats and paragraph stops through one QTextCursor in
// one edit block, then goes through the same steps. The two run one after the other, the
// first one's memory given back to the system between them; each run is made twice, page
// first and library first. The heap figures come from both; the resident ones only from the
// one that ran first, as the second may be housed in memory the first gave back.
// Usage: bench_report_page_memory [lines (default 200000)] [runs (default 5, at least 5)]
//        bench_report_page_memory --child KIND ORDER LINES   (one run; prints its figures)
#include "BenchSupport.h"
#include "ReportPage.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <malloc.h>

namespace {

using kvbench::StatusKiB;

const char* const Kinds[] = {"plain", "coloured", "bold", "catalog", "scan2"};
const char* const Steps[] = {"written", "shown", "resized", "at end"};
constexpr int StepCount = 4;

struct Sample {
    double heap; // bytes
    double rss;  // bytes
};

Sample Now() {
    const struct mallinfo2 info = mallinfo2();
    return {double(info.uordblks + info.hblkhd), double(StatusKiB("VmRSS")) * 1024.0};
}

QString Picture(int i) {
    return QStringLiteral("p%1.jpg").arg(i, 7, 10, QLatin1Char('0'));
}

QString Item(int i) {
    return QStringLiteral("Product ") + QString::number(i);
}

QString Scan1Text(int i) {
    return QStringLiteral("\t\tNOT Used: ") + Picture(i);
}

// The second scan's line as CheckLinkedFiles builds it: two of three shared, one missing.
QString Scan2Text(int i) {
    return QStringLiteral("\t\t") + Picture(i) +
           (i % 3 == 2 ? QStringLiteral(" MISSING from ") : QStringLiteral(" SHARED by ")) +
           Item(i);
}

QColor Scan2Colour(int i) {
    return i % 3 == 2 ? ReportColour::Red : ReportColour::Green;
}

const QList<qreal> TabStops = {20, 40, 200, 360};

void WritePage(ReportPage& page, const QString& kind, int lines) {
    page.Block([&] {
        for (int i = 0; i < lines; ++i) {
            if (kind == QLatin1String("plain")) {
                page.Line(Scan1Text(i));
            } else if (kind == QLatin1String("coloured")) {
                page.ColourLine(Scan1Text(i), ReportColour::Blue);
            } else if (kind == QLatin1String("bold")) {
                page.BoldLine(Scan1Text(i));
            } else if (kind == QLatin1String("catalog")) {
                page.Run(QStringLiteral("\t\t") + Item(i));
                page.Run(QStringLiteral("\t["));
                page.ColourRun(Picture(i), ReportColour::Blue);
                page.Run(QStringLiteral("]\r\n"));
            } else {
                page.ColourLine(Scan2Text(i), Scan2Colour(i));
            }
        }
    });
}

// The same paragraphs, stops and per-character formats through the library's own cursor.
void WriteBare(QPlainTextEdit& edit, const QString& kind, int lines) {
    QTextDocument* doc = edit.document();
    doc->setUndoRedoEnabled(false);
    QList<QTextOption::Tab> tabs;
    for (qreal points : TabStops)
        tabs.append(QTextOption::Tab(points * 4.0 / 3.0, QTextOption::LeftTab));
    QTextOption option = doc->defaultTextOption();
    option.setTabs(tabs);
    doc->setDefaultTextOption(option);
    QTextBlockFormat paragraph;
    paragraph.setTabPositions(tabs);
    QTextCharFormat plain;
    plain.setForeground(ReportColour::Black);
    plain.setFontWeight(QFont::Normal);
    const auto in = [&](const QColor& colour) {
        QTextCharFormat format = plain;
        format.setForeground(colour);
        return format;
    };
    const QTextCharFormat blue = in(ReportColour::Blue);
    const QTextCharFormat green = in(ReportColour::Green);
    const QTextCharFormat red = in(ReportColour::Red);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setBlockFormat(paragraph);
    for (int i = 0; i < lines; ++i) {
        if (kind == QLatin1String("plain")) {
            cursor.insertText(Scan1Text(i), plain);
        } else if (kind == QLatin1String("coloured")) {
            cursor.insertText(Scan1Text(i), blue);
        } else if (kind == QLatin1String("bold")) {
            cursor.insertText(Scan1Text(i), bold);
        } else if (kind == QLatin1String("catalog")) {
            cursor.insertText(QStringLiteral("\t\t") + Item(i) + QStringLiteral("\t["), plain);
            cursor.insertText(Picture(i), blue);
            cursor.insertText(QStringLiteral("]"), plain);
        } else {
            cursor.insertText(Scan2Text(i), i % 3 == 2 ? red : green);
        }
        cursor.insertBlock(paragraph, plain);
    }
    cursor.endEditBlock();
}

// The text's own share of a line: its characters and its paragraph separator, two bytes each.
double TextBytesPerLine(const QTextDocument* doc, int lines) {
    return double(doc->characterCount()) * 2.0 / lines;
}

// Pieces of text in one format per line, the paragraph separators not counted.
double FragmentsPerLine(const QTextDocument* doc, int lines) {
    long fragments = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            ++fragments;
    return double(fragments) / lines;
}

// One widget through the steps; prints a line of figures per step, and the page's shape.
template <class Edit>
void Measure(const char* target, bool first, Edit& edit, const std::function<void()>& write,
             int lines) {
    const Sample base = Now();
    std::vector<Sample> after;
    write();
    QCoreApplication::processEvents();
    after.push_back(Now());
    edit.resize(880, 600);
    edit.show();
    QCoreApplication::processEvents();
    after.push_back(Now());
    edit.resize(1000, 600);
    QCoreApplication::processEvents();
    after.push_back(Now());
    QScrollBar* bar = edit.verticalScrollBar();
    bar->setValue(bar->maximum());
    edit.viewport()->repaint();
    QCoreApplication::processEvents();
    after.push_back(Now());
    for (int s = 0; s < StepCount; ++s)
        std::printf("FIG %s %d %.1f %.1f %d\n", target, s, (after[s].heap - base.heap) / lines,
                    (after[s].rss - base.rss) / lines, first ? 1 : 0);
    std::printf("SHAPE %s %d %.2f %.1f\n", target, edit.document()->blockCount(),
                FragmentsPerLine(edit.document(), lines), TextBytesPerLine(edit.document(), lines));
}

int Child(const QString& kind, bool pageFirst, int lines) {
    const auto page = [&](bool first) {
        auto p = std::make_unique<ReportPage>();
        p->SetUp(TabStops);
        ReportPage& ref = *p;
        Measure(
            "page", first, *p, [&] { WritePage(ref, kind, lines); }, lines);
    };
    const auto bare = [&](bool first) {
        auto e = std::make_unique<QPlainTextEdit>();
        QPlainTextEdit& ref = *e;
        Measure(
            "library", first, *e, [&] { WriteBare(ref, kind, lines); }, lines);
    };
    // Warm up what any page loads once (fonts, styles), so neither side pays for it.
    {
        ReportPage warm;
        warm.SetUp(TabStops);
        WritePage(warm, kind, 10);
        warm.show();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    malloc_trim(0);
    if (pageFirst) {
        page(true);
        QCoreApplication::processEvents();
        malloc_trim(0);
        bare(false);
    } else {
        bare(true);
        QCoreApplication::processEvents();
        malloc_trim(0);
        page(false);
    }
    std::fflush(stdout);
    return 0;
}

struct Figures {
    std::vector<double> v;
    void Print(const char* what) const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        const double median = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
        std::printf("  %-34s median %7.1f  range %7.1f .. %7.1f B/line\n", what, median, s.front(),
                    s.back());
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child"))
        return Child(args.at(2), args.at(3) == QLatin1String("page-first"), args.at(4).toInt());

    const int lines = args.size() > 1 ? args.at(1).toInt() : 200000;
    const int runs = std::max(5, args.size() > 2 ? args.at(2).toInt() : 5);
    std::printf("report page memory: %d lines a page, %d runs, bytes per line\n", lines, runs);
    for (const char* kind : Kinds) {
        // target -> step -> heap / rss figures
        std::map<QString, std::vector<Figures>> heap, rss;
        QString shape;
        for (int run = 0; run < 2 * runs; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::fromLatin1(kind),
                 run % 2 == 0 ? QStringLiteral("page-first") : QStringLiteral("library-first"),
                 QString::number(lines)});
            child.waitForFinished(-1);
            const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& line : out) {
                const QStringList f = line.split(QLatin1Char(' '));
                if (f.value(0) == QLatin1String("FIG") && f.size() == 6) {
                    auto& h = heap[f[1]];
                    auto& r = rss[f[1]];
                    h.resize(StepCount);
                    r.resize(StepCount);
                    h[f[2].toInt()].v.push_back(f[3].toDouble());
                    if (f[5] == QLatin1String("1"))
                        r[f[2].toInt()].v.push_back(f[4].toDouble());
                } else if (f.value(0) == QLatin1String("SHAPE") && run == 0) {
                    shape += QStringLiteral("  %1: %2 paragraphs, %3 pieces of text a line, "
                                            "text %4 B/line\n")
                                 .arg(f.value(1), f.value(2), f.value(3), f.value(4));
                }
            }
        }
        std::printf("\n%s\n%s", kind, qPrintable(shape));
        for (const char* target : {"page", "library"}) {
            const auto h = heap.find(QString::fromLatin1(target));
            if (h == heap.end())
                continue;
            for (int s = 0; s < StepCount; ++s) {
                h->second[s].Print(qPrintable(QStringLiteral("%1 heap, %2").arg(target, Steps[s])));
                rss[QString::fromLatin1(target)][s].Print(
                    qPrintable(QStringLiteral("%1 resident, %2").arg(target, Steps[s])));
            }
        }
    }
    return 0;
}
