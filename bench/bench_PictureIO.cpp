// Times loading and writing a 24-megapixel JPEG against libjpeg-turbo called here, in this
// process, on the same file and the same pixels, each side timed the same way:
//   load    LoadPicture of the file       against  libjpeg-turbo reading the file into a
//                                                  32-bit picture in memory: an ordinary
//                                                  QImage, and memory of huge pages as our
//                                                  loader takes for a large picture
//   write   WriteJpegFile of the picture  against  libjpeg-turbo encoding the picture, the
//                                                  bytes written beside the target, synced to
//                                                  disk and renamed over it, as WriteJpegFile
//                                                  does
//   encode  EncodeJpeg into memory        against  libjpeg-turbo encoding into memory
// Both encode at quality 80 with 2x2 colour subsampling. The runs alternate, so that a change
// of the machine's load falls on both sides alike; medians and ranges of the runs.
//
//   bench_PictureIO [runs] [work folder]

#include "BenchJpeg.h"
#include "BenchSupport.h"
#include "ImagingFixtures.h"
#include "JpegCodec.h"
#include "PictureIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace {

double elapsedMs(const std::function<bool()>& work) {
    QElapsedTimer t;
    t.start();
    if (!work())
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

struct Pair {
    kvbench::Stats ours, library;
};

Pair timePair(int runs, const std::function<bool()>& ours, const std::function<bool()>& library) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(elapsedMs(ours));
        b.push_back(elapsedMs(library));
    }
    return {kvbench::stats(a), kvbench::stats(b)};
}

void print(const char* what, const char* ours, const char* library, const Pair& p) {
    std::printf("%-7s %-14s %7.1f ms (%.1f..%.1f)   libjpeg-turbo %-16s %7.1f ms (%.1f..%.1f)   "
                "ratio %.2f\n",
                what, ours, p.ours.median, p.ours.low, p.ours.high, library, p.library.median,
                p.library.low, p.library.high, p.ours.median / p.library.median);
}

// The picture as a file decodes it: 32-bit, in the byte order of QImage::Format_RGB32, in an
// ordinary QImage or in huge pages as our loader places it.
bool libraryLoad(const QString& path, bool hugePages) {
    kvbench::LibraryJpegFile file(path);
    if (!file.ok())
        return false;
    file.cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    return !kvbench::decodeRows(file.cinfo, QImage::Format_RGB32, hugePages).isNull();
}

// A Format_RGB32 picture encoded into memory at quality 80.
QByteArray libraryEncode(const QImage& picture) {
    return kvtest::compressJpeg(
        picture.width(), picture.height(), 4,
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB,
        [](jpeg_compress_struct& cinfo) { jpeg_set_quality(&cinfo, 80, TRUE); },
        [&](jpeg_compress_struct& cinfo) {
            while (cinfo.next_scanline < cinfo.image_height) {
                auto row = const_cast<JSAMPROW>(picture.constScanLine(int(cinfo.next_scanline)));
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
        });
}

// Encoded, then written beside the target, synced and renamed over it: what WriteJpegFile does.
bool libraryWrite(const QImage& picture, const QString& path) {
    const QByteArray bytes = libraryEncode(picture);
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".part"));
    std::FILE* f = std::fopen(temp.constData(), "wb");
    if (!f)
        return false;
    const bool ok =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size()) &&
        std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && ok &&
           std::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 7;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString jpeg = dir + QStringLiteral("/kv-bench-24mp.jpg");
    const QString ours = dir + QStringLiteral("/kv-bench-24mp-written.jpg");
    const QString theirs = dir + QStringLiteral("/kv-bench-24mp-library.jpg");

    const QImage picture = kvbench::grainyGradient(6000, 4000, 16);
    if (!libraryWrite(picture, jpeg)) {
        std::fprintf(stderr, "cannot make the fixture in %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("24-MP picture 6000 x 4000, JPEG fixture %lld bytes; median (min..max) of %d "
                "runs,\neach side in this process on the same file and pixels\n",
                QFile(jpeg).size(), runs);

    const auto ourLoad = [&] {
        QImage img;
        kv::TIOParams params;
        return kv::LoadPicture(jpeg, img, params);
    };
    print("load", "LoadPicture", "into a QImage",
          timePair(runs, ourLoad, [&] { return libraryLoad(jpeg, false); }));
    print("load", "LoadPicture", "into huge pages",
          timePair(runs, ourLoad, [&] { return libraryLoad(jpeg, true); }));
    print("write", "WriteJpegFile", "into a file",
          timePair(
              runs,
              [&] {
                  kv::TIOParams params;
                  kv::WriteJpegFile(picture, params, ours);
                  return true;
              },
              [&] { return libraryWrite(picture, theirs); }));
    print("encode", "EncodeJpeg", "into memory",
          timePair(
              runs, [&] { return !kv::EncodeJpeg(picture, {}).isEmpty(); },
              [&] { return !libraryEncode(picture).isEmpty(); }));

    const QByteArray a = readAll(ours), b = readAll(theirs);
    std::printf("written: ours %lld bytes, libjpeg-turbo %lld bytes, %s\n", qlonglong(a.size()),
                qlonglong(b.size()), a == b ? "identical" : "different");
    for (const QString& f : {jpeg, ours, theirs})
        QFile::remove(f);
    return 0;
}
