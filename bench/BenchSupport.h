#pragma once
// Pictures and figures the benchmark programs share, so that programs measuring alike make
// their inputs and summarise their runs alike.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace kvbench {

// A field of this process's status in KiB ("VmRSS": its present size, "VmHWM": its peak),
// -1 when it cannot be read.
inline long StatusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

// Resets this process's resident peak (VmHWM) to its present size; false when the system does
// not let it.
inline bool ResetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

// Large blocks always from the system and back to it when freed, so that each run's peak is its
// own and not hidden in a heap grown by the run before.
inline void TakeLargeBlocksFromTheSystem() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

// A photo-like picture, the i-th of a set: smooth light, shapes with edges and a sensor's fine
// grain, so the file size and the decoder's work are those of a real photograph rather than of
// noise.
inline QImage photoPicture(int i, int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 150) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(quint32(i + 1));
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 60; ++k) {
        p.setBrush(
            QColor::fromHsv(rng.bounded(360), 150 + rng.bounded(100), 100 + rng.bounded(155)));
        p.setPen(QPen(QColor(20, 20, 20), 3));
        const int r = 40 + rng.bounded(400);
        p.drawEllipse(QPoint(rng.bounded(width), rng.bounded(height)), r, r);
    }
    p.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(rng.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

// Gradients under a grain of -grain to grain - 1 (grain a power of two): photographs compress
// somewhere between a smooth gradient and noise, and the grain sets where.
inline QImage grainyGradient(int width, int height, int grain) {
    QImage img(width, height, QImage::Format_RGB32);
    quint32 seed = 0x9E3779B9u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int((seed >> 24) & quint32(2 * grain - 1)) - grain;
            line[x] =
                qRgb(qBound(0, x * 255 / width + n, 255), qBound(0, y * 255 / height + n, 255),
                     qBound(0, (x + y) * 255 / (width + height) - n, 255));
        }
    }
    return img;
}

// The median of a set of runs and its spread; the median, as one slow run from a busy machine
// would drag a mean.
struct Stats {
    double median, low, high;
};

inline Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

} // namespace kvbench
