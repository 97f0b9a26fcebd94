// Crop, Fit and the quarter turns against the cost of copying the picture's pixels once.
// Usage: bench_imageops [width height [runs [fresh]]]   (default a 24-megapixel 6000 x 4000
// picture, memory reused between runs)

#include "ImageOps.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

QImage makePicture(int w, int h, QImage::Format format) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(x * 7, y * 13, (x ^ y) & 0xff, 0xff - (x & 0x3f));
    }
    return img.convertToFormat(format);
}

// Best of the runs: the figure least disturbed by the other programs on the machine.
double bestMs(int runs, const std::function<QImage()>& op) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QImage out = op();
        const double ms = t.nsecsElapsed() / 1e6;
        if (out.isNull())
            std::printf("  (the operation gave no picture)\n");
        best = std::min(best, ms);
    }
    return best;
}

void runFormat(const char* name, QImage::Format format, int w, int h, int runs) {
    const QImage pic = makePicture(w, h, format);
    const double copyMs = bestMs(runs, [&] { return pic.copy(); });
    std::printf("\n%s, %d x %d (%.1f MP, %.0f MB)\n", name, w, h, w * double(h) / 1e6,
                pic.sizeInBytes() / 1048576.0);
    std::printf("  %-44s %8.2f ms\n", "copy of all pixels (QImage::copy)", copyMs);
    struct Case {
        const char* what;
        std::function<QImage()> op;
    };
    const std::vector<Case> cases = {
        {"crop: whole picture selected", [&] { return kv::CopySelection(pic, pic.rect()); }},
        {"crop: middle 80 % selected",
         [&] { return kv::CopySelection(pic, QRect(w / 10, h / 10, w * 8 / 10, h * 8 / 10)); }},
        {"turn left (90)", [&] { return kv::QuarterTurn(pic, 90); }},
        {"turn right (270)", [&] { return kv::QuarterTurn(pic, 270); }},
        {"fit 3:4 (+12.5 % canvas)",
         [&] { return kv::EnlargeCanvas(pic, w, qRound(w * 0.75), Qt::white); }},
        {"fit 1:1 square (+50 % canvas)",
         [&] { return kv::EnlargeCanvas(pic, std::max(w, h), std::max(w, h), Qt::white); }},
    };
    for (const Case& c : cases) {
        const double ms = bestMs(runs, c.op);
        std::printf("  %-44s %8.2f ms  %5.2f x copy\n", c.what, ms, ms / copyMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int h = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    const bool fresh = argc > 4 && std::string(argv[4]) == "fresh";
#ifdef __GLIBC__
    // glibc hands big blocks back to the system or keeps them depending on its history, which
    // makes the copy figure swing by a factor of 30. Fix the policy: "fresh" gives every
    // picture new pages (as the first crop after a load does), the default reuses memory, so
    // the figures compare the work itself.
    mallopt(M_MMAP_THRESHOLD, fresh ? 1 << 20 : 1 << 30);
    mallopt(M_TRIM_THRESHOLD, fresh ? 1 << 20 : 1 << 30);
    std::printf("memory: %s\n", fresh ? "fresh pages for every picture" : "reused between runs");
#else
    (void)fresh;
#endif
    runFormat("32-bit RGB", QImage::Format_RGB32, w, h, runs);
    runFormat("32-bit ARGB", QImage::Format_ARGB32, w, h, runs);
    runFormat("24-bit RGB888", QImage::Format_RGB888, w, h, runs);
    runFormat("8-bit grey", QImage::Format_Grayscale8, w, h, runs);
    return 0;
}
