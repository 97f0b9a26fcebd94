// What "Clipboard" costs on a 24-megapixel picture, and how long another program waits for it.
//  - the click: the crop tool's handler, against writing the same picture as JPEG (the work
//    "Save to File" does) and against encoding it as PNG with Qt's defaults (what the click
//    did before), all in this process;
//  - the paste: the time the window thread spends answering a request for image/png (libpng at
//    its fastest), against the hand-written writer it replaced on the same picture, with the
//    bytes each gives, in this process; and, when run on an X display, the time a second
//    process waits for image/png from this one while this one's event loop serves it.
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
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <zlib.h>

namespace {

// Smooth gradients with noise of the given amplitude on top: none, a photo's sensor noise, or
// far more than any photo has.
QImage makePicture(int w, int h, int noise) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = noise ? int(rng.bounded(2 * noise + 1)) - noise : 0;
            row[x] = qRgb(qBound(0, x * 255 / w + n, 255), qBound(0, y * 255 / h + n, 255),
                          qBound(0, (x + y) * 255 / (w + h) + n, 255));
        }
    }
    return img;
}

// The writer the clipboard's PNG came from before libpng made it, kept here to be compared: rows
// unfiltered, deflated at zlib's fastest level when a sample of them shrinks to a third, else
// stored.
namespace handwritten {

// One row as the PNG holds it: the filter byte (none), then red, green, blue (and alpha).
void PackPngRow(const QImage& p, int y, bool alpha, uchar* out) {
    *out++ = 0;
    const auto* in = reinterpret_cast<const QRgb*>(p.constScanLine(y));
    for (int x = 0, w = p.width(); x < w; ++x) {
        *out++ = uchar(qRed(in[x]));
        *out++ = uchar(qGreen(in[x]));
        *out++ = uchar(qBlue(in[x]));
        if (alpha)
            *out++ = uchar(qAlpha(in[x]));
    }
}

// zlib's fastest level where a sample of the rows shrinks to a third: drawings, screenshots and
// smooth gradients deflate there about as fast as they are stored, and the other program then
// takes a tenth of the bytes. A photo's noise hardly shrinks and costs seconds to deflate: it is
// stored, which costs the same whatever the picture holds.
int PngLevel(const QImage& p, bool alpha, qsizetype rowBytes) {
    const int step = 64;
    QByteArray sample((p.height() + step - 1) / step * rowBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(sample.data());
    for (int y = 0; y < p.height(); y += step, out += rowBytes)
        PackPngRow(p, y, alpha, out);
    uLongf packed = compressBound(uLong(sample.size()));
    QByteArray scratch(qsizetype(packed), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(scratch.data()), &packed,
                  reinterpret_cast<const Bytef*>(sample.constData()), uLong(sample.size()),
                  Z_BEST_SPEED) != Z_OK)
        return Z_NO_COMPRESSION;
    return qsizetype(packed) * 3 <= sample.size() ? Z_BEST_SPEED : Z_NO_COMPRESSION;
}

// Written by hand, unfiltered, at zlib's fastest level or stored: a 24-megapixel picture then
// costs about what copying its bytes does, where Qt's encoder, even at its lowest level, weighs
// five filters for every row and takes seconds on the window thread.
QByteArray Png(const QImage& Picture) {
    if (Picture.isNull())
        return QByteArray();
    const bool alpha = Picture.hasAlphaChannel();
    const QImage p = Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = p.width(), h = p.height(), channels = alpha ? 4 : 3;
    const qsizetype rowBytes = 1 + qsizetype(w) * channels; // filter byte, then the pixels
    const qsizetype raw = rowBytes * h;

    z_stream z{};
    if (deflateInit(&z, PngLevel(p, alpha, rowBytes)) != Z_OK)
        return QByteArray();
    const qsizetype bound = qsizetype(deflateBound(&z, uLong(raw)));
    QByteArray png;
    png.reserve(8 + 25 + 12 + bound + 12);
    png.append("\x89PNG\r\n\x1a\n", 8);

    const auto appendWord = [&png](quint32 v) {
        char b[4];
        qToBigEndian<quint32>(v, b);
        png.append(b, 4);
    };
    const auto endChunk = [&png, &appendWord](qsizetype start) {
        // the CRC covers the chunk's type and data, not its length
        const auto* data = reinterpret_cast<const Bytef*>(png.constData() + start + 4);
        appendWord(quint32(crc32(0, data, uInt(png.size() - start - 4))));
    };

    qsizetype start = png.size();
    appendWord(13);
    png.append("IHDR", 4);
    appendWord(quint32(w));
    appendWord(quint32(h));
    png.append(char(8));             // bits a channel
    png.append(char(alpha ? 6 : 2)); // RGBA or RGB
    png.append("\0\0\0", 3);         // deflate, adaptive filtering, no interlace
    endChunk(start);

    start = png.size();
    appendWord(0); // the length, known once the rows are in
    png.append("IDAT", 4);
    const qsizetype dataStart = png.size();
    png.resize(dataStart + bound);
    z.next_out = reinterpret_cast<Bytef*>(png.data() + dataStart);
    z.avail_out = uInt(bound);
    QByteArray row(rowBytes, Qt::Uninitialized);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        PackPngRow(p, y, alpha, reinterpret_cast<uchar*>(row.data()));
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(rowBytes);
        const bool last = y + 1 == h;
        ok = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) == (last ? Z_STREAM_END : Z_OK);
    }
    const qsizetype dataSize = qsizetype(z.total_out);
    deflateEnd(&z);
    if (!ok)
        return QByteArray();
    png.resize(dataStart + dataSize);
    if (dataSize < bound / 2)
        png.squeeze(); // a deflated picture gives back the room kept for storing it
    qToBigEndian<quint32>(quint32(dataSize), png.data() + start);
    endChunk(start);

    start = png.size();
    appendWord(0);
    png.append("IEND", 4);
    endChunk(start);
    return png;
}

} // namespace handwritten

// The clipboard's copy as it was served before: the PNG made by the hand-written writer when the
// first program asks for it.
class HandWrittenPngMime : public QMimeData {
public:
    explicit HandWrittenPngMime(const QImage& picture) : m_picture(picture) {}
    QStringList formats() const override { return {QStringLiteral("image/png")}; }
    bool hasFormat(const QString& type) const override {
        return type == QStringLiteral("image/png");
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type != QStringLiteral("image/png"))
            return QVariant();
        if (m_png.isEmpty())
            m_png = handwritten::Png(m_picture);
        return m_png;
    }

private:
    QImage m_picture;
    mutable QByteArray m_png;
};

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
    const std::pair<const char*, int> kinds[] = {{"smooth", 0}, {"photo-like", 4}, {"noisy", 24}};
    for (const auto& [kind, noise] : kinds) {
        const QImage picture = makePicture(w, h, noise);
        window.ieFinalCrop->setPicture(picture);
        window.EnableOutputs(true);
        std::printf("%d x %d %s picture, %d runs (%s)\n", w, h, kind, runs,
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
        print("window thread answering image/png (libpng fastest)", answer);
        qint64 handBytes = 0;
        const Figures hand = measure(
            runs, [&] { return timed([&] { handBytes = handwritten::Png(picture).size(); }); });
        print("the hand-written writer used before, same picture", hand);
        std::printf("  libpng / hand-written time: %.2f\n", answer.median / hand.median);
        std::printf("  image/png size %.1f MB (libpng fastest), %.1f MB (hand-written)\n",
                    pngBytes / 1e6, handBytes / 1e6);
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
            // The same wait with the clipboard's copy served by the hand-written writer.
            const auto servedBy = [&](const char* what, const std::function<void()>& copy) {
                qint64 bytes = 0;
                std::vector<double> still;
                const Figures other = measure(runs, [&] {
                    copy(); // a fresh copy each time, nothing made yet
                    double longest = 0;
                    const double wait = waitOfAnotherProcess(
                        QCoreApplication::applicationFilePath(), &bytes, &longest);
                    still.push_back(longest);
                    return wait;
                });
                std::printf("  %s:\n", what);
                print("another process waiting for image/png (X11)", other);
                std::printf("  received %.1f MB\n", bytes / 1e6);
                const Figures stood =
                    measure(int(still.size()), [&, i = 0]() mutable { return still[size_t(i++)]; });
                print("longest the window stood still meanwhile", stood);
            };
            servedBy("libpng fastest (the \"Clipboard\" button)",
                     [&] { window.btnCropToClipBdClick(); });
            servedBy("the hand-written writer used before", [&] {
                QGuiApplication::clipboard()->setMimeData(new HandWrittenPngMime(picture));
            });
        }
    }
    return 0;
}
