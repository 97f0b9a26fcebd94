// Time and peak memory of the preview's load and of a thumbnail for crafted JPEG 2000, GIF and
// BMP files (each claiming far more than its bytes hold) and for real JPEG 2000 files, beside the
// library doing the same work on the same bytes (OpenJPEG, or Qt's reader). Each run is a child
// process of its own, so its peak is its own; its address space may grow by 4 GiB at most, so
// that a reader that would take more fails there instead of taking the machine. Prints medians and
// ranges.
//
//   bench_crafted_formats [runs] [--real-only] [JPEG 2000 file ...]

#include "ChildRun.h"
#include "CraftedPictures.h"
#include "ImagingFixtures.h"
#include "OpenJpegAlone.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Far beyond what any run here should take, and short of taking the machine.
constexpr long CapMegabytes = 4096;

void measure(const char* what, int runs, const std::function<bool()>& work) {
    std::vector<double> ms, peak;
    int ok = 0, died = 0;
    for (int i = 0; i < runs; ++i) {
        const kvtest::ChildRun r = kvtest::RunInChild(work, CapMegabytes);
        if (!r.finished) {
            ++died;
            continue;
        }
        ok += r.result ? 1 : 0;
        ms.push_back(r.milliseconds);
        peak.push_back(r.growthMegabytes);
    }
    std::printf("  %-44s", what);
    if (ms.empty()) {
        std::printf(" every run died (out of its 4 GiB)\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(peak.begin(), peak.end());
    std::printf(" %9.1f ms [%.1f .. %.1f]  peak +%7.1f MiB [%.1f .. %.1f]  %s", ms[ms.size() / 2],
                ms.front(), ms.back(), peak[peak.size() / 2], peak.front(), peak.back(),
                ok == 0 ? "refused" : (ok == int(ms.size()) ? "read" : "mixed"));
    if (died)
        std::printf(", %d died", died);
    std::printf("\n");
}

bool preview(const QString& path) {
    QImage image;
    kv::TIOParams params;
    return kv::LoadPicture(path, image, params);
}

bool thumbnail(const QString& path) {
    return !kv::MakeThumbnail(path, QSize(128, 128)).image.isNull();
}

// Qt's reader alone on the same bytes, with no allocation bound of its own.
bool qtAlone(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(0);
    return !reader.read().isNull();
}

QImage flat(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(90, 140, 200));
    return img;
}

// The reduction a thumbnail of 128 x 128 decodes at: the most levels left out that keep the
// picture at least as large as the thumbnail.
OPJ_UINT32 thumbnailReduction(const QSize& size, int resolutions) {
    const QSize wanted = size.scaled(QSize(128, 128), Qt::KeepAspectRatio);
    const auto side = [](int whole, OPJ_UINT32 r) { return (whole + (1 << r) - 1) >> r; };
    OPJ_UINT32 r = 0;
    while (int(r) + 1 < resolutions && side(size.width(), r + 1) >= wanted.width() &&
           side(size.height(), r + 1) >= wanted.height())
        ++r;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
    int firstFile = 2;
    const bool realOnly = argc > 2 && std::strcmp(argv[2], "--real-only") == 0;
    if (realOnly)
        ++firstFile;
    QTemporaryDir dir;
    std::printf("median [range] of %d runs, each in a child process\n", runs);

    struct Crafted {
        const char* label;
        const char* name;
        QByteArray bytes;
        bool jpeg2000;
    };
    std::vector<Crafted> crafted = {
        {"J2K, 16384 components in 48 tiles", "components.j2k", kvtest::jpeg2000ManyComponents(),
         true},
        {"J2K 3000 x 3000, smallest precincts", "precincts.j2k",
         kvtest::jpeg2000SmallestPrecincts(), true},
        {"J2K 3000 x 3000, 4 x 4 code-blocks", "blocks.j2k", kvtest::jpeg2000TinyCodeBlocks(),
         true},
        {"J2K 3000 x 3000, tiny precincts in a tile header", "tileheader.j2k",
         kvtest::jpeg2000TinyPrecinctsInTileHeader(), true},
        {"JP2, size pattern in a box, 60000 tiles claimed", "box.jp2",
         kvtest::inJp2File(kvtest::jpeg2000ManyTiles(),
                           kvtest::jp2Box("xml ", kvtest::craftedCodestream({}))),
         true},
    };
    crafted.push_back({"GIF, one pixel on a 16000 x 16000 screen", "screen.gif",
                       kvtest::onePixelGif(16000, 16000), false});
    crafted.push_back(
        {"run-length BMP claiming 16384 x 16384", "runs.bmp",
         kvtest::bmpClaiming(kvtest::rle8BmpOf(kvtest::noisyPicture(8, 8)), 16384, 16384), false});

    for (const Crafted& c : realOnly ? std::vector<Crafted>() : crafted) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        kvtest::writeAll(path, c.bytes);
        std::printf("%s (%d bytes)\n", c.label, int(c.bytes.size()));
        measure("LoadPicture (the preview)", runs, [&] { return preview(path); });
        measure("MakeThumbnail 128 x 128", runs, [&] { return thumbnail(path); });
        if (c.jpeg2000)
            measure("OpenJPEG alone: header and decode", runs,
                    [&] { return kvbench::OpenJpegRead(c.bytes, true, 0, true); });
        else
            measure("Qt's reader alone", runs, [&] { return qtAlone(c.bytes); });
    }

    // Real files: what an ordinary picture costs, beside OpenJPEG decoding it at the same level.
    std::vector<QString> real;
    for (int i = firstFile; i < argc; ++i)
        real.push_back(QString::fromLocal8Bit(argv[i]));
    {
        kvtest::Jpeg2000Coding coding;
        coding.resolutions = 6;
        const QString made = dir.filePath(QStringLiteral("made.j2k"));
        kvtest::writeAll(made,
                         kvtest::makeJpeg2000(kvtest::noisyPicture(3000, 2000), false, coding));
        real.push_back(made);
    }
    for (const QString& path : real) {
        const QByteArray bytes = kvtest::readAll(path);
        QImage image;
        kv::TIOParams params;
        if (!kv::LoadPicture(path, image, params)) {
            std::printf("%s: not read\n", qPrintable(path));
            continue;
        }
        std::printf("%s (%d x %d, %d bytes)\n", qPrintable(QFileInfo(path).fileName()),
                    image.width(), image.height(), int(bytes.size()));
        measure("LoadPicture (the preview)", runs, [&] { return preview(path); });
        measure("OpenJPEG alone: decode whole", runs,
                [&] { return kvbench::OpenJpegRead(bytes, true, 0, true); });
        measure("MakeThumbnail 128 x 128", runs, [&] { return thumbnail(path); });
        measure("MakeThumbnail, may be cancelled (never is)", runs, [&] {
            return !kv::MakeThumbnail(path, QSize(128, 128), [] { return false; }).image.isNull();
        });
        for (int levels = 33; levels >= 1; --levels) {
            // The level the thumbnail takes: found by asking OpenJPEG for each in turn.
            const OPJ_UINT32 r = thumbnailReduction(image.size(), levels);
            if (kvbench::OpenJpegRead(bytes, false, r, true) &&
                kvbench::OpenJpegRead(bytes, true, r, true)) {
                char what[64];
                std::snprintf(what, sizeof what, "OpenJPEG alone: decode at reduction %u", r);
                measure(what, runs, [&] { return kvbench::OpenJpegRead(bytes, true, r, true); });
                break;
            }
        }
    }
    return 0;
}
