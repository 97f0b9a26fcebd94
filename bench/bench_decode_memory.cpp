// Peak memory and time of loading a large picture for the preview: a progressive 24-megapixel
// JPEG and a 24-megapixel PNG, each loaded three ways in this process:
//   file      LoadPicture, which decodes from the file as it reads it
//   in memory the whole file read first and decoded from memory (how LoadPicture worked before)
//   library   libjpeg-turbo's own stdio source into a buffer of the same layout (JPEG), Qt's
//             reader on the file (PNG): the library alone doing the same work
// The peak is the growth of the process's resident peak (VmHWM, reset before each run through
// /proc/self/clear_refs) over its resident size before the run.
//
//   bench_decode_memory [runs] [work folder]

#include "BenchSupport.h"
#include "JpegCodec.h"
#include "PictureIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Run {
    double ms = -1;
    double peakMiB = -1;
};

Run measure(const std::function<bool()>& work) {
    kvbench::ResetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const bool ok = work();
    Run r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.peakMiB = double(statusKb("VmHWM:") - before) / 1024.0;
    if (!ok)
        r.ms = r.peakMiB = -1;
    return r;
}

struct Figures {
    std::vector<double> ms, peak;
};

void print(const char* what, const Figures& f) {
    const auto stat = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_tuple(v[v.size() / 2], v.front(), v.back());
    };
    const auto [pm, plo, phi] = stat(f.peak);
    const auto [tm, tlo, thi] = stat(f.ms);
    std::printf("  %-26s peak +%6.1f MiB (%.1f..%.1f)   %7.1f ms (%.1f..%.1f)\n", what, pm, plo,
                phi, tm, tlo, thi);
}

// libjpeg-turbo alone: the file through its stdio source, decoded whole into 32-bit pixels.
bool libjpegDecode(const QString& path) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    std::vector<JSAMPLE> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvbench::TakeLargeBlocksFromTheSystem();
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 7;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString jpeg = dir + QStringLiteral("/kv-bench-mem-24mp-progressive.jpg");
    const QString png = dir + QStringLiteral("/kv-bench-mem-24mp.png");
    if (!kvbench::ResetPeak()) {
        std::fprintf(stderr, "/proc/self/clear_refs is needed to measure peaks\n");
        return 1;
    }
    {
        const QImage picture = kvbench::grainyGradient(6000, 4000, 64);
        kv::TIOParams params;
        params.JpegProgressive = true;
        kv::WriteJpegFile(picture, params, jpeg);
        QImageWriter w(png, "png");
        if (!w.write(picture)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    std::printf("6000 x 4000 pictures; median (min..max) of %d runs, each way in turn\n", runs);

    const auto fileBytes = [](const QString& p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    struct Way {
        const char* name;
        std::function<bool()> work;
        Figures figures;
    };
    std::vector<Way> jpegWays{
        {"file (LoadPicture)",
         [&] {
             QImage img;
             kv::TIOParams params;
             return kv::LoadPicture(jpeg, img, params);
         },
         {}},
        {"in memory (whole file)",
         [&] {
             const QByteArray data = fileBytes(jpeg);
             QImage img;
             return kv::DecodeJpeg(data, img);
         },
         {}},
        {"libjpeg-turbo, stdio", [&] { return libjpegDecode(jpeg); }, {}},
    };
    std::vector<Way> pngWays{
        {"file (LoadPicture)",
         [&] {
             QImage img;
             kv::TIOParams params;
             return kv::LoadPicture(png, img, params);
         },
         {}},
        {"in memory (whole file)",
         [&] {
             QByteArray data = fileBytes(png);
             QImage img;
             return img.loadFromData(data, "PNG");
         },
         {}},
        {"Qt's reader on the file",
         [&] {
             QImageReader r(png);
             r.setAllocationLimit(0);
             return !r.read().isNull();
         },
         {}},
    };
    for (auto* ways : {&jpegWays, &pngWays}) {
        for (int i = 0; i < runs; ++i) {
            for (Way& w : *ways) {
                const Run r = measure(w.work);
                w.figures.ms.push_back(r.ms);
                w.figures.peak.push_back(r.peakMiB);
            }
        }
    }
    std::printf("progressive JPEG, %.1f MiB file (pixels alone 91.6 MiB):\n",
                QFile(jpeg).size() / 1048576.0);
    for (const Way& w : jpegWays)
        print(w.name, w.figures);
    std::printf("PNG, %.1f MiB file:\n", QFile(png).size() / 1048576.0);
    for (const Way& w : pngWays)
        print(w.name, w.figures);
    QFile::remove(jpeg);
    QFile::remove(png);
    return 0;
}
