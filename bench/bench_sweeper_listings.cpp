// Times how a run lists a large folder (the Shared folder of an install with many pictures):
// one listing of the sweeper's own, the seven look-ups of one run through the run's listings,
// and the seven separate listings a run made before, against Qt listing the same folder. Prints
// the median and range of several runs and the memory one listing holds.
#include "FileNameIndex.h"
#include "FolderListings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

// Bytes the heap has handed out and not taken back.
double HeapMB() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void Report(const char* what, const std::function<void()>& work, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %8.1f ms, range %8.1f - %8.1f ms (%d runs)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), runs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 7;

    QTemporaryDir temp;
    const QString folder = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Shared")));
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/Picture %1.jpg").arg(i, 7, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the folder\n");
            return 1;
        }
    }
    std::printf("folder of %d files\n", files);

    Report(
        "Qt: QDir::entryList of the folder",
        [&] {
            const QStringList names =
                QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
            if (names.size() != files)
                std::fprintf(stderr, "listed %d\n", int(names.size()));
        },
        runs);
    Report(
        "one FileNameIndex of the folder",
        [&] {
            const FileNameIndex index(folder);
            if (index.Count() != files)
                std::fprintf(stderr, "indexed %d\n", index.Count());
        },
        runs);
    Report(
        "a run's 7 look-ups through FolderListings",
        [&] {
            FolderListings listings;
            for (int i = 0; i < 7; ++i)
                listings.Index(folder).Contains(QStringLiteral("picture 0000001.JPG"));
        },
        runs);
    Report(
        "7 separate FileNameIndex listings",
        [&] {
            for (int i = 0; i < 7; ++i)
                FileNameIndex(folder).Contains(QStringLiteral("picture 0000001.JPG"));
        },
        runs);

    const double before = HeapMB();
    const FileNameIndex held(folder);
    const double after = HeapMB();
    std::printf("one listing held: %d names, %.1f MB of heap\n", held.Count(), after - before);
    return 0;
}
