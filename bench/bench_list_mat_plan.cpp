// Writes a project with many material and drawing rows and as many picture files, then times
// the Material and the PlanRoom listings and prints the lines they wrote, with the cost per
// line (median and range over several runs, after a first run that reads the tables). Beside
// them, on a page alone: the page's own plain line, a material line written run by run, and
// the same line written at once, each for as many lines inside one block and timed until the
// block is closed, as the listings are; and each listing's line over the page's own plain line,
// taken run by run, so a busy machine slows both alike.
// Arguments: rows (default 100000), categories (default 200), files per folder (default 5000),
// runs (default 5).
#include "BenchSupport.h"
#include "DemoData.h"
#include "Main.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <vector>

using kv::demo::WriteParadoxTable;

namespace {

void Touch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

double Seconds(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e9;
}

void Print(const char* what, const std::vector<double>& us) {
    const kvbench::Stats s = kvbench::stats(us);
    std::printf("%-56s median %6.2f us/line  range %6.2f .. %6.2f\n", what, s.median, s.low,
                s.high);
}

void PrintRatio(const char* what, const std::vector<double>& ratios) {
    const kvbench::Stats s = kvbench::stats(ratios);
    std::printf("%-56s median %6.2f x        range %6.2f .. %6.2f\n", what, s.median, s.low,
                s.high);
}

// Microseconds per line for the writer called for each of `lines` lines inside one block of a
// fresh page, until the block is closed: the page is written at the block's end, as a
// listing's page is, so both sides are timed over the same work.
double PageLine(int lines, const std::function<void(ReportPage&, int)>& write) {
    ReportPage page;
    page.SetUp({20, 40, 200, 360});
    QElapsedTimer timer;
    timer.start();
    page.Block([&] {
        for (int i = 0; i < lines; ++i)
            write(page, i);
    });
    return double(timer.nsecsElapsed()) / 1e3 / lines;
}

// How the text library alone is given a line: the plain line's text in one piece; the material
// line's five pieces each in its format; or the material line in one piece, its two names then
// coloured where they stand.
enum class Bare { Plain, Pieces, Recoloured };

// The same for the text library alone: each line put into a bare document by one cursor inside
// one edit block, with formats made once, until the edit block is closed.
double BareLine(int lines, Bare how) {
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    QTextCharFormat black;
    black.setForeground(ReportColour::Black);
    black.setFontWeight(QFont::Normal);
    QTextCharFormat blue = black, green = black;
    blue.setForeground(ReportColour::Blue);
    green.setForeground(ReportColour::Green);
    QTextCursor cursor(&doc);
    QTextCursor paint(&doc);
    cursor.beginEditBlock();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lines; ++i) {
        const QString a = QStringLiteral("mat-%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        const QString b = QStringLiteral("Mat-%1.jpg").arg(i + 1, 6, 10, QLatin1Char('0'));
        if (how == Bare::Plain) {
            cursor.insertText(QStringLiteral("\t\tMaterial %1\t[%2, %3]\n").arg(i).arg(a, b),
                              black);
            continue;
        }
        if (how == Bare::Recoloured) {
            const QString lead = QStringLiteral("\t\tMaterial %1\t[").arg(i);
            const int start = cursor.position();
            cursor.insertText(lead + a + QStringLiteral(", ") + b + QStringLiteral("]\n"), black);
            const int at = start + int(lead.size());
            paint.setPosition(at);
            paint.setPosition(at + int(a.size()), QTextCursor::KeepAnchor);
            paint.setCharFormat(blue);
            paint.setPosition(at + int(a.size()) + 2);
            paint.setPosition(at + int(a.size() + 2 + b.size()), QTextCursor::KeepAnchor);
            paint.setCharFormat(green);
            continue;
        }
        cursor.insertText(QStringLiteral("\t\tMaterial %1\t[").arg(i), black);
        cursor.insertText(a, blue);
        cursor.insertText(QStringLiteral(", "), black);
        cursor.insertText(b, green);
        cursor.insertText(QStringLiteral("]\n"), black);
    }
    cursor.endEditBlock();
    return double(timer.nsecsElapsed()) / 1e3 / lines;
}

QString Picture(const char* stem, int i) {
    return QStringLiteral("%1-%2.jpg").arg(QLatin1String(stem)).arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int categories = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const int files = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5000;
    const int runs = std::max(5, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 5);

    QTemporaryDir temp;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, temp.filePath("system"));
        QSettings::setPath(format, QSettings::UserScope, temp.filePath("user"));
    }
    const QString project = QDir::toNativeSeparators(temp.filePath("data/Projects/BIG"));
    const QString shared = QDir::toNativeSeparators(temp.filePath("data/Shared"));
    const QString materials = project + "/Graphics/Materials";
    const QString plans = project + "/PlanRoom";
    for (const QString& dir : {materials, plans, shared + "/Materials"})
        QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
        Touch(materials + QStringLiteral("/mat-%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (i % 2 == 0)
            Touch(shared + QStringLiteral("/Materials/MAT-%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        Touch(plans + QStringLiteral("/plan-%1.dwg").arg(i, 6, 10, QLatin1Char('0')));
    }

    QList<QVariantList> libs, cats, mats, planCats, drawings;
    const int libraries = qMax(1, categories / 10);
    for (int l = 0; l < libraries; ++l)
        libs.append({l + 1, 6, QStringLiteral("Library %1").arg(l)});
    for (int c = 0; c < categories; ++c) {
        cats.append({c + 1, c % libraries + 1, QStringLiteral("Category %1").arg(c)});
        planCats.append({c + 1, c % 2 ? "P" : "D", QStringLiteral("Plans %1").arg(c)});
    }
    for (int r = 0; r < rows; ++r) {
        const QString a =
            QStringLiteral("mat-%1.jpg").arg(r % (2 * files), 6, 10, QLatin1Char('0'));
        const QString b =
            QStringLiteral("Mat-%1.jpg").arg((r + 1) % (2 * files), 6, 10, QLatin1Char('0'));
        mats.append({r % categories + 1, QStringLiteral("Material %1").arg(r), a, b});
        drawings.append({r % categories + 1, QStringLiteral("Sheet %1").arg(r),
                         QStringLiteral("plan-%1").arg(r % (2 * files), 6, 10, QLatin1Char('0')),
                         "dwg"});
    }
    WriteParadoxTable(project + "/Prod_lib.db",
                      {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}}, libs);
    WriteParadoxTable(project + "/Prod_cat.db",
                      {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}}, cats);
    WriteParadoxTable(
        project + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 60}, {"MatImage1", 'A', 40}, {"MatImage2", 'A', 40}},
        mats);
    WriteParadoxTable(project + "/Plan_Cat.db",
                      {{"Link_PlanCat", 'I'}, {"Class", 'A', 1}, {"Name", 'A', 40}}, planCats);
    WriteParadoxTable(
        project + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 5}},
        drawings);

    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);
    TMainFrm window(TStartInfo{temp.path(), {}});
    window.ProjectPath = project;
    window.SharedPath = shared;
    std::printf("%d rows, %d categories, %d files per folder, %d runs\n", rows, categories, files,
                runs);
    std::printf("Every figure runs until its block of lines is closed: the listings' pages and the "
                "page alone\nfor as many lines, and the bare text library until its edit block "
                "ends. The ratios set each\nlisting's line against the page's own plain line "
                "(Line, one black text) of the same run.\n");
    std::vector<double> mat, plan, own, byRuns, atOnce, drawingAtOnce, bareOwn, bareColoured,
        bareRecoloured, matOverOwn, planOverOwn;
    int matLines = 0, planLines = 0;
    // Each run times the listings and then the page alone, for as many lines as the Material
    // page holds, so that each ratio is taken within one run.
    for (int pass = 0; pass <= runs; ++pass) {
        const double m = Seconds([&] { window.ListMaterials(); });
        const double p = Seconds([&] { window.ListPlanRoom(); });
        matLines = window.MemoMat->document()->blockCount();
        planLines = window.MemoPlan->document()->blockCount();
        if (pass == 0) {
            std::printf("first run (tables read): Material %.3f s (%d lines), PlanRoom %.3f s (%d "
                        "lines)\n",
                        m, matLines, p, planLines);
            continue;
        }
        mat.push_back(m * 1e6 / matLines);
        plan.push_back(p * 1e6 / planLines);
        own.push_back(PageLine(matLines, [](ReportPage& page, int i) {
            page.Line(QStringLiteral("\t\tMaterial %1\t[%2, %3]")
                          .arg(i)
                          .arg(Picture("mat", i), Picture("Mat", i + 1)));
        }));
        matOverOwn.push_back(mat.back() / own.back());
        planOverOwn.push_back(plan.back() / own.back());
        byRuns.push_back(PageLine(matLines, [](ReportPage& page, int i) {
            page.Run(QStringLiteral("\t\tMaterial %1").arg(i));
            page.Run(QStringLiteral("\t["));
            page.ColourRun(Picture("mat", i), ReportColour::Blue);
            page.Run(QStringLiteral(", "));
            page.ColourRun(Picture("Mat", i + 1), ReportColour::Green);
            page.Run(QStringLiteral("]"));
            page.Run(QStringLiteral("\r\n"));
        }));
        atOnce.push_back(PageLine(matLines, [](ReportPage& page, int i) {
            page.RunsLine({{QStringLiteral("\t\t")},
                           {QStringLiteral("Material %1").arg(i)},
                           {QStringLiteral("\t[")},
                           {Picture("mat", i), ReportColour::Blue},
                           {QStringLiteral(", ")},
                           {Picture("Mat", i + 1), ReportColour::Green},
                           {QStringLiteral("]")}});
        }));
        drawingAtOnce.push_back(PageLine(matLines, [](ReportPage& page, int i) {
            page.RunsLine({{QStringLiteral("\t")},
                           {QStringLiteral("Sheet %1").arg(i)},
                           {QStringLiteral("\t\t[")},
                           {Picture("plan", i), ReportColour::Red},
                           {QStringLiteral("]")}});
        }));
        bareOwn.push_back(BareLine(matLines, Bare::Plain));
        bareColoured.push_back(BareLine(matLines, Bare::Pieces));
        bareRecoloured.push_back(BareLine(matLines, Bare::Recoloured));
    }
    Print("Material listing, whole (queries, colours, page)", mat);
    Print("PlanRoom listing, whole (queries, colours, page)", plan);
    Print("page alone: the page's own plain line (Line)", own);
    Print("page alone: material line, seven runs one by one", byRuns);
    Print("page alone: material line at once (RunsLine)", atOnce);
    Print("page alone: drawing line at once (RunsLine)", drawingAtOnce);
    Print("bare QTextCursor: the plain line's text, one piece", bareOwn);
    Print("bare QTextCursor: the material line's five pieces", bareColoured);
    Print("bare QTextCursor: the material line whole, names recoloured", bareRecoloured);
    PrintRatio("Material listing line / page's plain Line, same run", matOverOwn);
    PrintRatio("PlanRoom listing line / page's plain Line, same run", planOverOwn);
    for (const QString& message : boxes.messages)
        std::printf("message: %s\n", qPrintable(message));
    return boxes.messages.isEmpty() ? 0 : 1;
}
