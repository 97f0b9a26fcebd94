// Thumbnails of a camera folder: 12-megapixel JPEGs that carry the 160 x 120 thumbnail cameras
// store in their EXIF segment, against the same files without it.
//   first screen  the folder view (one for all runs, as in the window, after showing a small
//                 start folder) set to the folder, until every cell on screen has its thumbnail
//   all           MakeThumbnail over the whole folder on a pool of five threads (the view's)
//   library       the scaled decode of the same files done here with libjpeg-turbo alone (DCT
//                 scaling to the smallest size covering the cell, then a smooth shrink): the
//                 work every thumbnail took before stored thumbnails were read
// Files are read once before measuring, so every figure is of a warm disk cache. 50 distinct
// pictures are made and repeated under 1,000 names.
//
//   bench_camera_thumbs [runs] [count] [folder]

#include "BenchSupport.h"
#include "BenchThumbView.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "JpegCodec.h"
#include "ThumbnailMaker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 4000, kHeight = 3000; // 12 megapixels
constexpr int kDistinct = 50;

// An EXIF segment as a camera writes it (Intel order): orientation, the EXIF sub-directory with
// the pixel size, maker-note-like bytes, and the thumbnail's directory with the thumbnail.
QByteArray cameraExif(const QByteArray& thumbnail) {
    QByteArray t("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](quint32 v) { t.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            t.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        u32(value);
    };
    const quint32 ifd0 = 8, exif = ifd0 + 2 + 2 * 12 + 4, filler = exif + 2 + 2 * 12 + 4;
    const quint32 fillerSize = 24 * 1024, ifd1 = filler + fillerSize, thumb = ifd1 + 2 + 3 * 12 + 4;
    u16(2);
    entry(0x0112, 3, 1);
    entry(0x8769, 4, exif);
    u32(ifd1);
    u16(2);
    entry(0xA002, 4, kWidth);
    entry(0xA003, 4, kHeight);
    u32(0);
    t.append(QByteArray(int(fillerSize), '\x5A'));
    u16(3);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, thumb);
    entry(0x0202, 4, quint32(thumbnail.size()));
    u32(0);
    t.append(thumbnail);
    return QByteArray("Exif\0\0", 6) + t;
}

QString fileName(const QString& dir, int i) {
    return dir + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Both folders, made once and reused: plain/ without stored thumbnails, camera/ with them.
bool ensureFolders(const QString& root, int count) {
    const QString plain = root + QStringLiteral("/plain"),
                  camera = root + QStringLiteral("/camera");
    if (QFileInfo::exists(fileName(plain, count - 1)) &&
        QFileInfo::exists(fileName(camera, count - 1)))
        return true;
    QDir().mkpath(plain);
    QDir().mkpath(camera);
    std::printf("making %d distinct pictures of %dx%d for %d files each way in %s (once)...\n",
                kDistinct, kWidth, kHeight, count, qPrintable(root));
    std::fflush(stdout);
    std::vector<QByteArray> plainBytes(kDistinct), cameraBytes(kDistinct);
    QList<int> indexes;
    for (int i = 0; i < kDistinct; ++i)
        indexes << i;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&pool, indexes, [&](int i) {
        const QImage picture = kvbench::photoPicture(i, kWidth, kHeight);
        kv::TIOParams params; // quality 80, 2x2 subsampling: a camera's usual setting
        plainBytes[size_t(i)] = kv::EncodeJpeg(picture, params);
        const QImage small =
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QByteArray thumb = kv::EncodeJpeg(small, kv::TIOParams());
        kv::TIOParams withExif;
        withExif.JpegMarkers.append({0xE1, cameraExif(thumb)});
        cameraBytes[size_t(i)] = kv::EncodeJpeg(picture, withExif);
    });
    for (int i = 0; i < count; ++i) {
        if (!writeFile(fileName(plain, i), plainBytes[size_t(i % kDistinct)]) ||
            !writeFile(fileName(camera, i), cameraBytes[size_t(i % kDistinct)]))
            return false;
    }
    return true;
}

using kvbench::screenReady;

// One view for all runs, as in the window; each run goes to a folder path the view has not
// seen (a link to the folder), so no thumbnail comes from its cache.
double firstScreenMs(kv::FolderThumbView& view, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    view.setFolder(folder);
    while (!screenReady(view))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return clock.nsecsElapsed() / 1e6;
}

QString freshLink(const QString& root, const QString& target, const QString& name) {
    const QString link = root + QStringLiteral("/links/") + name;
    QDir().mkpath(root + QStringLiteral("/links"));
    QFile::remove(link);
    return QFile::link(target, link) ? link : QString();
}

// The scaled decode of the thumbnail maker, done with the library alone.
bool libjpegThumbnail(const QString& path, const QSize& box) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    const QSize src(int(cinfo.image_width), int(cinfo.image_height));
    const QSize want = kv::FitInto(src, box);
    int num = 8;
    for (int n = 1; n < 8; ++n) {
        if ((src.width() * n + 7) / 8 >= want.width() &&
            (src.height() * n + 7) / 8 >= want.height()) {
            num = n;
            break;
        }
    }
    cinfo.scale_num = unsigned(num);
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    QImage out(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGBX8888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return !out.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull();
}

struct Stat {
    double median, low, high;
};
Stat stat(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 5;
    const int count = argc > 2 ? qMax(kDistinct, atoi(argv[2])) : 1000;
    const QString root = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                  : QStringLiteral("/tmp/kv-camera-bench-%1").arg(count);
    if (!ensureFolders(root, count)) {
        std::fprintf(stderr, "cannot make the folders in %s\n", qPrintable(root));
        return 1;
    }
    const QString plain = root + QStringLiteral("/plain"),
                  camera = root + QStringLiteral("/camera");
    QStringList plainFiles, cameraFiles;
    for (int i = 0; i < count; ++i) {
        plainFiles << fileName(plain, i);
        cameraFiles << fileName(camera, i);
    }
    for (const QStringList* files : {&plainFiles, &cameraFiles})
        for (const QString& f : *files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                file.readAll();
        }
    std::printf("%d JPEGs of %dx%d each way (%.1f MB a file); median (min..max) of %d runs\n",
                count, kWidth, kHeight, QFileInfo(plainFiles.first()).size() / 1e6, runs);

    std::vector<double> screenCamera, screenPlain;
    {
        kv::FolderThumbView view;
        view.resize(320, 745);
        view.show();
        QCoreApplication::processEvents();
        // The window shows its start folder before the user goes anywhere: the process's first
        // folder (threads started, readers loaded) is not what a folder change costs.
        const QString start = root + QStringLiteral("/start");
        QDir().mkpath(start);
        QFile::copy(cameraFiles.first(), start + QStringLiteral("/IMG_0000.JPG"));
        QFile::copy(plainFiles.first(), start + QStringLiteral("/IMG_0001.JPG"));
        firstScreenMs(view, start);
        for (int i = 0; i < runs; ++i) {
            const QString cameraLink = freshLink(root, camera, QStringLiteral("camera%1").arg(i));
            const QString plainLink = freshLink(root, plain, QStringLiteral("plain%1").arg(i));
            if (cameraLink.isEmpty() || plainLink.isEmpty()) {
                std::fprintf(stderr, "cannot link the folders in %s\n", qPrintable(root));
                return 1;
            }
            screenCamera.push_back(firstScreenMs(view, cameraLink));
            screenPlain.push_back(firstScreenMs(view, plainLink));
        }
        QDir(root + QStringLiteral("/links")).removeRecursively();
    }

    QThreadPool pool;
    pool.setMaxThreadCount(kv::FolderThumbModel::kMaxThreads);
    const QSize box = kv::FolderThumbModel::thumbnailBox();
    std::atomic<int> failures{0};
    const auto timeAll = [&](const QStringList& files, auto work) {
        QElapsedTimer t;
        t.start();
        QtConcurrent::blockingMap(&pool, files, [&](const QString& f) {
            if (!work(f))
                ++failures;
        });
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> allCamera, allPlain, allLibrary;
    for (int i = 0; i < runs; ++i) {
        allCamera.push_back(timeAll(cameraFiles, [&](const QString& f) {
            return !kv::MakeThumbnail(f, box).image.isNull();
        }));
        allPlain.push_back(timeAll(plainFiles, [&](const QString& f) {
            return !kv::MakeThumbnail(f, box).image.isNull();
        }));
        allLibrary.push_back(
            timeAll(plainFiles, [&](const QString& f) { return libjpegThumbnail(f, box); }));
    }

    const auto line = [](const char* what, const std::vector<double>& v) {
        const Stat s = stat(v);
        std::printf("  %-46s %9.1f ms (%.1f..%.1f)\n", what, s.median, s.low, s.high);
    };
    std::printf("first screen after the folder change (target <= 50 ms with stored thumbnails):\n");
    line("camera folder", screenCamera);
    line("folder without stored thumbnails", screenPlain);
    std::printf("all thumbnails, %d threads:\n", kv::FolderThumbModel::kMaxThreads);
    line("camera folder, MakeThumbnail", allCamera);
    line("folder without stored thumbnails, MakeThumbnail", allPlain);
    line("same files, libjpeg-turbo scaled decode alone", allLibrary);
    const double speedUp = stat(allLibrary).median / stat(allCamera).median;
    std::printf("stored thumbnails against the scaled decode: %.1fx (target >= 20x)\n", speedUp);
    std::printf("without stored thumbnails against the library alone: %.2f (1.00 = as fast)\n",
                stat(allPlain).median / stat(allLibrary).median);
    std::printf("failures: %d\n", failures.load());
    return failures.load() == 0 ? 0 : 1;
}
