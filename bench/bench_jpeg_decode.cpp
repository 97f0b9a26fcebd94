// What the one JPEG decode path of the preview and the thumbnails costs: every crafted class
// of file, which both refuse, and ordinary photos (24 megapixels baseline and progressive, a
// 12-megapixel camera file with and without the thumbnail cameras store), which both load. Each
// is timed with the peak of memory it took, beside libjpeg-turbo doing the same work on the same
// file in the same process: the whole picture for the preview, the thumbnail's reduced scale
// (the fast transform and a smooth shrink to the cell) for the thumbnail. The library alone has
// no limits: on a crafted file it does all the work the file asks for.
//
// The peak is the growth of the process's resident peak (VmHWM, reset before each run through
// /proc/self/clear_refs) over its resident size before the run; the processor time (all of it
// on this thread) is beside the time on the clock, since it hardly changes with the load others
// put on the machine. Runs of the ways alternate, so a change of that load falls on all alike.
// Prints medians and ranges.
//
//   bench_jpeg_decode [runs] [work folder] [crafted|photos|all] [slow side]

#include "BenchJpeg.h"
#include "BenchSupport.h"
#include "CraftedPictures.h"
#include "ExifFixtures.h"
#include "ImagingFixtures.h"
#include "JpegCodec.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

const QSize kCell(128, 128);

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
    std::vector<double> ms, cpu, peak;
    int refused = 0;
};

void measure(Figures& f, const std::function<bool()>& work) {
    kvbench::ResetPeak();
    const long before = kvbench::StatusKiB("VmRSS");
    QElapsedTimer t;
    const double cpuBefore = cpuMs();
    t.start();
    const bool ok = work();
    f.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    f.cpu.push_back(cpuMs() - cpuBefore);
    f.peak.push_back(double(kvbench::StatusKiB("VmHWM") - before) / 1024.0);
    if (!ok)
        ++f.refused;
}

void print(const char* what, const Figures& f) {
    const kvbench::Stats t = kvbench::stats(f.ms), c = kvbench::stats(f.cpu),
                         p = kvbench::stats(f.peak);
    std::printf("  %-30s %9.1f ms (%.1f..%.1f)  cpu %9.1f ms (%.1f..%.1f)  peak +%7.1f MiB "
                "(%.1f..%.1f)%s\n",
                what, t.median, t.low, t.high, c.median, c.low, c.high, p.median, p.low, p.high,
                f.refused == 0                  ? ""
                : f.refused == int(f.ms.size()) ? "  refused"
                                                : "  SOMETIMES REFUSED");
}

struct LibraryJob {
    jpeg_decompress_struct cinfo;
    kvbench::QuietJpegErrors err;
    std::FILE* file = nullptr;
    QImage out;
};

// libjpeg-turbo alone on the file: the whole picture into 32-bit pixels, or (with a cell) the
// smallest scale n/8 that covers the cell, shrunk to it.
bool libraryDecode(LibraryJob& job, const QString& path, const QSize& cell) {
    job.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!job.file)
        return false;
    jpeg_decompress_struct& cinfo = job.cinfo;
    kvbench::UseQuietErrors(cinfo, job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(job.file);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, job.file);
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    QSize want;
    if (cell.isValid()) {
        want = kv::FitInto(QSize(int(cinfo.image_width), int(cinfo.image_height)), cell);
        unsigned n = 1;
        while (n < 8 && ((cinfo.image_width * n + 7) / 8 < unsigned(want.width()) ||
                         (cinfo.image_height * n + 7) / 8 < unsigned(want.height())))
            ++n;
        cinfo.scale_num = n;
        cinfo.scale_denom = 8;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    job.out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    // As many rows a call as the decoder makes at once, as the code under test reads them.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = int(cinfo.output_scanline);
        const int count = std::min({cinfo.rec_outbuf_height, 16, int(cinfo.output_height) - first});
        for (int i = 0; i < count; ++i)
            rows[i] = job.out.scanLine(first + i);
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(job.file);
    if (want.isValid())
        job.out = job.out.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

bool library(const QString& path, const QSize& cell) {
    LibraryJob job;
    return libraryDecode(job, path, cell);
}

struct Case {
    QString label;
    QByteArray bytes;
};

void run(const Case& c, const QString& path, int runs) {
    if (!kvtest::writeAll(path, c.bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s (%.1f KiB)\n", qPrintable(c.label), c.bytes.size() / 1024.0);
    std::fflush(stdout);
    Figures preview, previewLibrary, thumb, thumbLibrary;
    for (int i = 0; i < runs; ++i) {
        measure(preview, [&] {
            QImage image;
            kv::TIOParams params;
            return kv::LoadPicture(path, image, params);
        });
        measure(previewLibrary, [&] { return library(path, QSize()); });
        measure(thumb, [&] { return !kv::MakeThumbnail(path, kCell).image.isNull(); });
        measure(thumbLibrary, [&] { return library(path, kCell); });
    }
    print("preview (LoadPicture)", preview);
    print("libjpeg-turbo, whole picture", previewLibrary);
    print("thumbnail (MakeThumbnail)", thumb);
    print("libjpeg-turbo, thumbnail scale", thumbLibrary);
    std::fflush(stdout);
}

QByteArray cameraFile(bool storedThumbnail) {
    const QImage picture = kvbench::photoPicture(7, 4000, 3000);
    kvtest::ExifFields fields;
    fields.orientation = 1;
    fields.recordedSize = picture.size();
    if (storedThumbnail)
        fields.thumbnail = kv::EncodeJpeg(
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            kv::TIOParams());
    kv::TIOParams params; // quality 80, 2x2 subsampling: a camera's usual setting
    params.JpegMarkers.append({0xE1, kvtest::exifSegment(fields)});
    return kv::EncodeJpeg(picture, params);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvbench::TakeLargeBlocksFromTheSystem();
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 5;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QByteArray part = argc > 3 ? QByteArray(argv[3]) : QByteArray("all");
    const int slowSide = argc > 4 ? qMax(1024, atoi(argv[4])) : 4096;
    if (!kvbench::ResetPeak()) {
        std::fprintf(stderr, "/proc/self/clear_refs is needed to measure peaks\n");
        return 1;
    }
    const QString path = dir + QStringLiteral("/kv-bench-jpeg-decode.jpg");
    std::printf("median (min..max) of %d runs; thumbnails fit %d x %d\n", runs, kCell.width(),
                kCell.height());

    const Case crafted[] = {
        {QStringLiteral("repeated refinement scans, %1 x %1 grey, 499 scans, junk after each")
             .arg(slowSide),
         kvtest::slowProgressiveJpeg(slowSide, 499)},
        {QStringLiteral("arithmetic progressive CMYK 16384 x 16384, empty scans"),
         kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 4, true),
                                16384, 16384)},
        {QStringLiteral("arithmetic sequential CMYK 16384 x 16384, empty scan"),
         kvtest::withEmptyScans(kvtest::arithmeticJpeg(kvtest::noisyPicture(16, 16), 4, false),
                                16384, 16384)},
        {QStringLiteral("progressive grey, 704 scans"), kvtest::makeManyScanJpeg(10)},
    };
    if (part != "photos") {
        std::printf("\n-- crafted files: both views refuse them --\n");
        for (const Case& c : crafted)
            run(c, path, runs);
    }
    if (part == "crafted") {
        QFile::remove(path);
        return 0;
    }

    std::printf("\n-- ordinary photos: both views load them --\n");
    {
        const QImage photo = kvbench::photoPicture(3, 6000, 4000);
        kv::TIOParams baseline;
        run({QStringLiteral("24 MP baseline photo"), kv::EncodeJpeg(photo, baseline)}, path, runs);
        kv::TIOParams progressive;
        progressive.JpegProgressive = true;
        run({QStringLiteral("24 MP progressive photo"), kv::EncodeJpeg(photo, progressive)}, path,
            runs);
    }
    run({QStringLiteral("12 MP camera file with its stored thumbnail"), cameraFile(true)}, path,
        runs);
    run({QStringLiteral("12 MP camera file without a stored thumbnail"), cameraFile(false)}, path,
        runs);
    QFile::remove(path);
    return 0;
}
