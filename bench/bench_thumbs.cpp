// Thumbnails of a folder of 12-megapixel JPEGs: how soon the first screen is ready after the
// folder is set, how long all of them take against decoding each picture whole and shrinking
// it, and the peak memory. The folder is made once in /tmp and reused.
//
// bench_thumbs [count] [folder]

#include "BenchSupport.h"
#include "BenchThumbView.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "ThumbnailMaker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThreadPool>
#include <QtConcurrent>
#include <cstdio>

namespace {

constexpr int kWidth = 4000, kHeight = 3000; // 12 megapixels

QString picturePath(const QString& dir, int i) {
    return dir + QStringLiteral("/pic%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

void ensurePictures(const QString& dir, int count) {
    QDir().mkpath(dir);
    QList<int> missing;
    for (int i = 0; i < count; ++i) {
        if (!QFileInfo::exists(picturePath(dir, i)))
            missing << i;
    }
    if (missing.isEmpty())
        return;
    std::printf("making %lld pictures of %dx%d in %s (once)...\n", qlonglong(missing.size()),
                kWidth, kHeight, qPrintable(dir));
    std::fflush(stdout);
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    QtConcurrent::blockingMap(&pool, missing, [&dir](int i) {
        const QString tmp = picturePath(dir, i) + QStringLiteral(".part");
        QImageWriter w(tmp, "jpeg");
        w.setQuality(90);
        if (w.write(kvbench::photoPicture(i, kWidth, kHeight)))
            QFile::rename(tmp, picturePath(dir, i));
    });
}

long peakMemoryKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

using kvbench::screenReady;

double waitScreen(kv::FolderThumbView& view, QElapsedTimer& clock) {
    while (!screenReady(view))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                 : QStringLiteral("/tmp/kv-thumbs-bench-%1").arg(count);
    ensurePictures(dir, count);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += QFileInfo(picturePath(dir, i)).size();
    std::printf("folder: %d JPEGs of %dx%d, %.1f MB on disk\n", count, kWidth, kHeight,
                bytes / 1048576.0);

    // The view at its designed size in the crop tool's window: 320 wide beside the preview.
    kv::FolderThumbView view;
    view.resize(320, 745);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    view.setFolder(dir);
    const double listed = clock.nsecsElapsed() / 1e9;
    const double firstScreen = waitScreen(view, clock);
    std::printf("folder listed:                 %.3f s\n", listed);
    std::printf("first screen of thumbnails:    %.3f s (target <= 0.3 s)\n", firstScreen);

    // The whole folder, screen by screen, as a user paging down would see it.
    QScrollBar* bar = view.listView()->verticalScrollBar();
    clock.restart();
    int screens = 1;
    waitScreen(view, clock);
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
        waitScreen(view, clock);
        ++screens;
    }
    const double paged = clock.nsecsElapsed() / 1e9;
    const long peakView = peakMemoryKb();
    std::printf("all %d screens through the view: %.2f s; cache holds %d thumbnails\n", screens,
                paged, view.model()->cachedCount());
    std::printf("peak memory after the whole folder: %.1f MB (target < 400 MB)\n",
                peakView / 1024.0);

    // Same work without the view, both ways on a pool of five threads.
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << picturePath(dir, i);
    QThreadPool pool;
    pool.setMaxThreadCount(kv::FolderThumbModel::kMaxThreads);
    const QSize box = kv::FolderThumbModel::thumbnailBox();
    std::atomic<int> failures{0};
    clock.restart();
    QtConcurrent::blockingMap(&pool, files, [&](const QString& f) {
        if (kv::MakeThumbnail(f, box).image.isNull())
            ++failures;
    });
    const double reduced = clock.nsecsElapsed() / 1e9;
    const long peakReduced = peakMemoryKb();
    clock.restart();
    QtConcurrent::blockingMap(&pool, files, [&](const QString& f) {
        QImageReader r(f);
        r.setAllocationLimit(0);
        const QImage whole = r.read();
        const QImage small = whole.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (small.isNull())
            ++failures;
    });
    const double whole = clock.nsecsElapsed() / 1e9;
    std::printf("all thumbnails, DCT-scaled decode: %.2f s (%.1f ms each, 5 threads)\n", reduced,
                reduced * 1000 / count);
    std::printf("all thumbnails, whole decode + scale: %.2f s (%.1f ms each, 5 threads)\n", whole,
                whole * 1000 / count);
    std::printf("speed-up: %.1fx (target >= 3x)\n", whole / reduced);
    std::printf("peak memory before the whole-decode comparison: %.1f MB\n", peakReduced / 1024.0);
    std::printf("failures: %d\n", failures.load());
    return 0;
}
