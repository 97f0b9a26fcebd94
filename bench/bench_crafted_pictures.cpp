// What refusing a crafted picture costs, what the data checks add to an ordinary load, and
// what a JPEG 2000 thumbnail from a reduced resolution level saves; each against the library
// doing the same work in the same process. Prints medians and ranges.
//
//   bench_crafted_pictures [runs]

#include "BenchJpeg.h"
#include "CraftedPictures.h"
#include "ImagingFixtures.h"
#include "Jpeg2000Reader.h"
#include "JpegDataCheck.h"
#include "OpenJpegAlone.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>

namespace {

struct Figures {
    double median, low, high;
};

Figures measure(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-58s %10.4f ms  [%.4f .. %.4f]\n", what, f.median, f.low, f.high);
}

struct LibjpegJob {
    jpeg_decompress_struct cinfo;
    kvbench::QuietJpegErrors err;
    std::vector<JSAMPLE> row;
};

// libjpeg alone: the header, or the whole picture, from the same bytes.
bool libjpegRead(LibjpegJob& job, const QByteArray& data, bool whole) {
    kvbench::UseQuietErrors(job.cinfo, job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    jpeg_create_decompress(&job.cinfo);
    jpeg_mem_src(&job.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&job.cinfo, TRUE);
    if (whole) {
        const bool cmyk =
            job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
        job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
        jpeg_start_decompress(&job.cinfo);
        job.row.resize(size_t(job.cinfo.output_width) * 4);
        while (job.cinfo.output_scanline < job.cinfo.output_height) {
            JSAMPROW r = job.row.data();
            jpeg_read_scanlines(&job.cinfo, &r, 1);
        }
        jpeg_finish_decompress(&job.cinfo);
    }
    jpeg_destroy_decompress(&job.cinfo);
    return true;
}

QImage photoLike(int width, int height) {
    QImage img = kvtest::gradientPicture(width, height);
    quint32 seed = 0x9E3779B9u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int((seed >> 24) & 15) - 8;
            line[x] = qRgb(qBound(0, qRed(line[x]) + n, 255), qBound(0, qGreen(line[x]) + n, 255),
                           qBound(0, qBlue(line[x]) - n, 255));
        }
    }
    return img;
}

QImage flat(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(90, 140, 200));
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    QTemporaryDir dir;
    std::printf("median and range of %d runs each\n", runs);

    struct Crafted {
        const char* label;
        const char* name;
        QByteArray bytes;
        bool jpeg;
    };
    const Crafted crafted[] = {
        {"arithmetic progressive CMYK 16384 x 16384, empty scans", "cmyk.jpg",
         kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 4, true),
                                16384, 16384),
         true},
        {"arithmetic progressive grey 11000 x 11000, empty scans", "grey.jpg",
         kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 1, true),
                                11000, 11000),
         true},
        {"JPEG 2000, one 16 x 16 tile claiming 16384 x 16384", "tile.j2k",
         kvtest::claimingOneHugeTile(kvtest::jpeg2000Codestream(flat(16, 16), 2), 16384), false},
    };
    for (const Crafted& c : crafted) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        kvtest::writeAll(path, c.bytes);
        std::printf("%s (%d bytes)\n", c.label, int(c.bytes.size()));
        print("LoadPicture (refuses)", measure(runs, [&] {
                  QImage image;
                  kv::TIOParams params;
                  kv::LoadPicture(path, image, params);
              }));
        print("MakeThumbnail (refuses)",
              measure(runs, [&] { kv::MakeThumbnail(path, QSize(128, 128)); }));
        if (c.jpeg)
            print("libjpeg: read the header of the same bytes", measure(runs, [&] {
                      LibjpegJob job;
                      libjpegRead(job, c.bytes, false);
                  }));
        else
            print("OpenJPEG: read the header of the same bytes",
                  measure(runs, [&] { kvbench::OpenJpegRead(c.bytes, false, 0); }));
    }

    // The most a file of a few hundred bytes can still cost: empty scans just within the blocks
    // every picture may take whatever its data.
    {
        struct Admitted {
            const char* label;
            QByteArray bytes;
        };
        const Admitted admitted[] = {
            {"arithmetic sequential CMYK 4096 x 4096, empty scan (admitted)",
             kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 4, false),
                                    4096, 4096)},
            {"arithmetic progressive grey 4368 x 4368, empty scans (admitted)",
             kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 1, true),
                                    4368, 4368)},
        };
        for (const Admitted& a : admitted) {
            const QString path = dir.filePath(QStringLiteral("admitted.jpg"));
            kvtest::writeAll(path, a.bytes);
            std::printf("%s (%d bytes)\n", a.label, int(a.bytes.size()));
            print("LoadPicture", measure(runs, [&] {
                      QImage image;
                      kv::TIOParams params;
                      std::printf("%s", kv::LoadPicture(path, image, params) ? "" : "(refused) ");
                  }));
            print("libjpeg: decode the same bytes whole", measure(runs, [&] {
                      LibjpegJob job;
                      libjpegRead(job, a.bytes, true);
                  }));
        }
    }

    // What the scan check adds to every JPEG load: a 24-megapixel progressive photo.
    {
        const QByteArray photo = kvtest::makeJpeg(photoLike(6000, 4000), JCS_YCbCr, true, {});
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        kvtest::writeAll(path, photo);
        std::printf("progressive 6000 x 4000 photo (%d bytes)\n", int(photo.size()));
        print("scan check alone", measure(runs, [&] { kv::JpegDataCanHoldScans(photo); }));
        print("LoadPicture (check and decode)", measure(runs, [&] {
                  QImage image;
                  kv::TIOParams params;
                  kv::LoadPicture(path, image, params);
              }));
        print("libjpeg: decode the same bytes whole", measure(runs, [&] {
                  LibjpegJob job;
                  libjpegRead(job, photo, true);
              }));
    }

    // A JPEG 2000 thumbnail from the level that covers the cell, against a whole decode.
    {
        const QByteArray j2k = kvtest::jpeg2000Codestream(photoLike(3000, 2000), 6);
        const QString path = dir.filePath(QStringLiteral("photo.j2k"));
        kvtest::writeAll(path, j2k);
        std::printf("lossless JPEG 2000 3000 x 2000, six levels (%d bytes)\n", int(j2k.size()));
        print("MakeThumbnail 128 x 128",
              measure(runs, [&] { kv::MakeThumbnail(path, QSize(128, 128)); }));
        print("OpenJPEG: decode the same bytes at the same level (4)",
              measure(runs, [&] { kvbench::OpenJpegRead(j2k, true, 4); }));
        print("OpenJPEG: decode the same bytes whole",
              measure(runs, [&] { kvbench::OpenJpegRead(j2k, true, 0); }));
        print("LoadPicture (whole, as the preview)", measure(runs, [&] {
                  QImage image;
                  kv::TIOParams params;
                  kv::LoadPicture(path, image, params);
              }));
    }

    // A flat picture just under the free sample count: what an accepted blank file costs.
    {
        const QByteArray blank = kvtest::jpeg2000Codestream(flat(4000, 2700), 6);
        const QString path = dir.filePath(QStringLiteral("blank.j2k"));
        kvtest::writeAll(path, blank);
        std::printf("flat JPEG 2000 4000 x 2700 x 3 (%d bytes, accepted)\n", int(blank.size()));
        print("LoadPicture", measure(runs, [&] {
                  QImage image;
                  kv::TIOParams params;
                  kv::LoadPicture(path, image, params);
              }));
        print("OpenJPEG: decode the same bytes whole",
              measure(runs, [&] { kvbench::OpenJpegRead(blank, true, 0); }));
    }
    return 0;
}
