// What "Clipboard" costs on a 24-megapixel picture, and how long another program waits for it.
//  - the click: the crop tool's handler, against writing the same picture as JPEG (the work
//    "Save to File" does) and against encoding it as PNG with Qt's defaults (what the click
//    did before), all in this process;
//  - the paste: the time the window thread spends answering a request for image/png (in this
//    process), and, when run on an X display, the time a second process waits for image/png
//    from this one while this one's event loop serves it.
// Usage: bench_clipboard [runs] [width height]
//   QT_QPA_PLATFORM=offscreen bench_clipboard        (in-process figures only)
//   xvfb-run -a bench_clipboard                       (with the second process)

#include "Main.h"
#include "PictureIO.h"
#include "PictureMimeData.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A photo-like picture: smooth gradients, with sensor noise on top when noisy.
QImage makePicture(int w, int h, bool noisy) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = noisy ? int(rng.bounded(48)) - 24 : 0;
            row[x] = qRgb(qBound(0, x * 255 / w + n, 255), qBound(0, y * 255 / h + n, 255),
                          qBound(0, (x + y) * 255 / (w + h) + n, 255));
        }
    }
    return img;
}

struct Figures {
    double median = 0, low = 0, high = 0;
};

Figures measure(int runs, const std::function<double()>& once) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(once());
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double timed(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-52s median %9.1f ms  (range %.1f .. %.1f)\n", what, f.median, f.low, f.high);
}

// The second process: asks the clipboard for image/png and prints the wait and the size.
int pasteChild() {
    QElapsedTimer t;
    t.start();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QByteArray png = mime ? mime->data(QStringLiteral("image/png")) : QByteArray();
    std::printf("%.1f %lld\n", t.nsecsElapsed() / 1e6, static_cast<long long>(png.size()));
    return png.isEmpty() ? 1 : 0;
}

// Runs the child while this process's event loop answers its request; returns its wait in ms.
// A timer ticking every 5 ms shows how long the event loop, the window's, was kept from it at
// most meanwhile: the longest the window stood still.
double waitOfAnotherProcess(const QString& self, qint64* bytes, double* longestStill) {
    QProcess child;
    child.setProgram(self);
    child.setArguments({QStringLiteral("--paste")});
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer sinceTick;
    *longestStill = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        *longestStill = std::max(*longestStill, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    child.start();
    sinceTick.start();
    ticks.start();
    loop.exec();
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || out.size() != 2)
        return -1;
    *bytes = out[1].toLongLong();
    return out[0].toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--paste")
        return pasteChild();
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
    const int w = argc > 3 ? std::atoi(argv[2]) : 6000;
    const int h = argc > 3 ? std::atoi(argv[3]) : 4000;
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    QTemporaryDir dir;

    TMainFrm window(nullptr, dir.path());
    for (bool noisy : {false, true}) {
        const QImage picture = makePicture(w, h, noisy);
        window.ieFinalCrop->setPicture(picture);
        window.EnableOutputs(true);
        std::printf("%d x %d %s picture, %d runs (%s)\n", w, h, noisy ? "noisy" : "smooth", runs,
                    qPrintable(QGuiApplication::platformName()));

        const Figures click = measure(runs, [&] {
            QGuiApplication::clipboard()->clear();
            return timed([&] { window.btnCropToClipBdClick(); });
        });
        const Figures jpeg = measure(runs, [&] {
            kv::TIOParams params;
            return timed([&] {
                kv::WriteJpegFile(picture, params, dir.filePath(QStringLiteral("same.jpg")));
            });
        });
        const Figures qtPng = measure(runs, [&] {
            return timed([&] {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                picture.save(&buffer, "PNG");
            });
        });
        print("\"Clipboard\" click", click);
        print("JPEG file write of the same picture", jpeg);
        print("PNG with Qt's defaults (the click's work before)", qtPng);
        std::printf("  click / JPEG write: %.3f\n", click.median / jpeg.median);

        qint64 pngBytes = 0;
        const Figures answer = measure(runs, [&] {
            const PictureMimeData mime(picture); // a fresh copy: nothing made yet
            return timed([&] { pngBytes = mime.data(QStringLiteral("image/png")).size(); });
        });
        print("window thread answering image/png (in process)", answer);
        std::printf("  image/png size %.1f MB\n", pngBytes / 1e6);
        // the least any answer of that size costs: the bytes copied into fresh memory
        const QByteArray source(pngBytes, 'x');
        const Figures copy = measure(runs, [&] {
            return timed([&] {
                QByteArray target(source.size(), Qt::Uninitialized);
                std::memcpy(target.data(), source.constData(), size_t(source.size()));
            });
        });
        print("copy of as many bytes into fresh memory", copy);

        if (x11) {
            qint64 bytes = 0;
            std::vector<double> still;
            const Figures other = measure(runs, [&] {
                window.btnCropToClipBdClick(); // a fresh copy each time, nothing made yet
                double longest = 0;
                const double wait =
                    waitOfAnotherProcess(QCoreApplication::applicationFilePath(), &bytes, &longest);
                still.push_back(longest);
                return wait;
            });
            print("another process waiting for image/png (X11)", other);
            std::printf("  received %.1f MB\n", bytes / 1e6);
            const Figures stood =
                measure(int(still.size()), [&, i = 0]() mutable { return still[size_t(i++)]; });
            print("longest the window stood still meanwhile", stood);
        }
    }
    return 0;
}
