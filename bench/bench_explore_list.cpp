// Fills the Explore page's file list from a folder of many files and prints, over several runs,
// the median and range of: a fill (the list sent to the folder), the refresh that ends a run
// when the folder has not changed, the refresh after one file came in, and the two calls a
// project change makes (the go-to, then the run's closing refresh) with the number of model
// resets they cost. Beside them, the same folder listed by QDir alone, the floor of any fill.
// Arguments: files (default 100000), runs (default 5).
#include "ShellListView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using kv::shell::ShellEntry;
using kv::shell::ShellListView;

namespace {

double Ms(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %8.1f ms  range %8.1f .. %8.1f ms\n", what, ms[ms.size() / 2],
                ms.front(), ms.back());
}

bool Touch(const QString& path, int bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = std::max(5, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);

    QTemporaryDir temp;
    const QString folder = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Graphics")));
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        // Mixed case and a few subfolders, as a picture folder holds them.
        const QString name = (i % 3 ? QStringLiteral("pic-%1.jpg") : QStringLiteral("PIC-%1.PNG"))
                                 .arg(i, 6, 10, QLatin1Char('0'));
        if (!Touch(folder + QLatin1Char('/') + name, i % 7)) {
            std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    for (const char* sub : {"Logos", "Materials"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));

    ShellListView list;
    list.OnFilterItem = [](const ShellEntry& entry, bool& accept) {
        accept = entry.FileSystem && !entry.Folder;
    };
    list.resize(600, 800);
    list.show();
    QCoreApplication::processEvents();
    int resets = 0;
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++resets; });

    // What the user waits for: the list filled and its first screen drawn.
    const auto shown = [&](const std::function<void()>& f) {
        return Ms([&] {
            f();
            list.viewport()->repaint();
        });
    };

    std::vector<double> listing, fill, refresh, refreshChanged, projectChange;
    int rows = 0, resetsPerChange = 0;
    for (int run = 0; run < runs; ++run) {
        listing.push_back(Ms([&] {
            rows = QDir(folder)
                       .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase | QDir::DirsFirst)
                       .size();
        }));
        list.Clear();
        fill.push_back(shown([&] { list.ShowFolder(folder); }));
        refresh.push_back(shown([&] { list.Refresh(); }));
        Touch(folder + QStringLiteral("/new-%1.jpg").arg(run), 1);
        refreshChanged.push_back(shown([&] { list.Refresh(); }));
        list.Clear();
        resets = 0;
        projectChange.push_back(shown([&] {
            list.ShowFolder(folder);
            list.Refresh();
        }));
        resetsPerChange = resets;
    }
    std::printf("%d files and 2 folders, %d rows shown, %d runs\n", files, list.Count(), runs);
    Print("QDir::entryInfoList alone (the same listing)", listing);
    Print("fill: ShowFolder, first screen drawn", fill);
    Print("refresh of an unchanged folder", refresh);
    Print("refresh after one file came in", refreshChanged);
    Print("project change: go-to, then the run's closing refresh", projectChange);
    std::printf("model resets or row insertions for that pair: %d (entries listed by QDir: %d)\n",
                resetsPerChange, rows);
    return 0;
}
