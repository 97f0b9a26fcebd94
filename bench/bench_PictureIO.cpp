// Times loading and writing a 24-megapixel JPEG against libjpeg-turbo's own djpeg and cjpeg
// on the same file and pixels, and prints the medians and their ratios.
//
//   bench_PictureIO [runs] [work folder]

#include "BenchSupport.h"
#include "JpegCodec.h"
#include "PictureIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {


bool writePpm(const QImage& img, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("P6\n%1 %2\n255\n").arg(img.width()).arg(img.height()).toLatin1());
    QByteArray row(img.width() * 3, '\0');
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            row[3 * x] = char(qRed(line[x]));
            row[3 * x + 1] = char(qGreen(line[x]));
            row[3 * x + 2] = char(qBlue(line[x]));
        }
        f.write(row);
    }
    return true;
}

double elapsedMs(const std::function<bool()>& work) {
    QElapsedTimer t;
    t.start();
    if (!work())
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs both in turn, so that a change of the machine's load falls on both alike.
std::pair<double, double> medianPair(int runs, const std::function<bool()>& ours,
                                     const std::function<bool()>& theirs) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(elapsedMs(ours));
        b.push_back(elapsedMs(theirs));
    }
    return {median(a), median(b)};
}

bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (djpeg.isEmpty() || cjpeg.isEmpty()) {
        std::fprintf(stderr, "djpeg and cjpeg (libjpeg-turbo-progs) are needed\n");
        return 1;
    }
    const QString ppm = dir + QStringLiteral("/kv-bench-24mp.ppm");
    const QString jpeg = dir + QStringLiteral("/kv-bench-24mp.jpg");
    const QString ours = dir + QStringLiteral("/kv-bench-24mp-written.jpg");
    const QString theirs = dir + QStringLiteral("/kv-bench-24mp-cjpeg.jpg");

    const QImage picture = kvbench::grainyGradient(6000, 4000, 16);
    if (!writePpm(picture, ppm) ||
        !runTool(cjpeg, {QStringLiteral("-quality"), QStringLiteral("80"),
                         QStringLiteral("-outfile"), jpeg, ppm})) {
        std::fprintf(stderr, "cannot make the fixture in %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("24-MP picture 6000 x 4000, JPEG fixture %lld bytes, median of %d runs\n",
                QFile(jpeg).size(), runs);

    const auto [load, djpegMs] = medianPair(
        runs,
        [&] {
            QImage img;
            kv::TIOParams params;
            return kv::LoadPicture(jpeg, img, params);
        },
        [&] {
            return runTool(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), jpeg});
        });
    std::printf("load   LoadPicture   %7.1f ms   djpeg %7.1f ms   ratio %.2f (target <= 1.30)\n",
                load, djpegMs, load / djpegMs);

    const auto [write, cjpegMs] = medianPair(
        runs,
        [&] {
            kv::TIOParams params;
            kv::WriteJpegFile(picture, params, ours);
            return true;
        },
        [&] {
            return runTool(cjpeg, {QStringLiteral("-quality"), QStringLiteral("80"),
                                   QStringLiteral("-outfile"), theirs, ppm});
        });
    std::printf("write  WriteJpegFile %7.1f ms   cjpeg %7.1f ms   ratio %.2f (target <= 1.20)\n",
                write, cjpegMs, write / cjpegMs);
    const auto sameBytes = [](const QString& a, const QString& b) {
        QFile fa(a), fb(b);
        return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
               fa.readAll() == fb.readAll();
    };
    const bool same = sameBytes(ours, theirs);
    // The file write syncs the new file to disk before renaming it over the target; this shows
    // how much of the write is the encoding itself.
    std::vector<double> encodeTimes;
    for (int i = 0; i < runs; ++i)
        encodeTimes.push_back(elapsedMs([&] { return !kv::EncodeJpeg(picture, {}).isEmpty(); }));
    std::printf("       of which encoding alone %.1f ms\n", median(encodeTimes));
    std::printf("written: ours %lld bytes, cjpeg %lld bytes, %s\n", QFile(ours).size(),
                QFile(theirs).size(), same ? "identical" : "different");

    for (const QString& f : {ppm, jpeg, ours, theirs})
        QFile::remove(f);
    return 0;
}
