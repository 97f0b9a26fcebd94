// One decision per JPEG file, whichever view reads it: the preview's loader and the thumbnail
// maker both show a file whose picture is all there (junk where the end marker should be, a
// damaged restart interval the picture goes on after) and both refuse one whose data stops
// early or whose scans do far more work than its picture can need. A thumbnail no longer wanted
// stops at once.

#include "CraftedPictures.h"
#include "ImagingFixtures.h"
#include "PictureIO.h"
#include "TestSupport.h"
#include "ThumbnailMaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include <jpeglib.h>

using namespace kvtest;

namespace {

const QSize kBox(128, 128);

QImage photoPicture() {
    // Smooth light under fine noise: every scan and every restart interval carries real data.
    QImage img = gradientPicture(320, 240);
    const QImage noise = noisyPicture(320, 240);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb a = img.pixel(x, y), n = noise.pixel(x, y);
            img.setPixel(x, y,
                         qRgb((qRed(a) * 3 + qRed(n)) / 4, (qGreen(a) * 3 + qGreen(n)) / 4,
                              (qBlue(a) * 3 + qBlue(n)) / 4));
        }
    return img;
}

QByteArray baseline() {
    return makeJpeg(photoPicture(), JCS_YCbCr, false, {});
}
QByteArray progressive() {
    return makeJpeg(photoPicture(), JCS_YCbCr, true, {});
}
QByteArray arithmetic() {
    return arithmeticJpeg(photoPicture(), 1, true);
}

// A restart marker after every 16 rows of pixels: 15 intervals.
QByteArray withRestarts() {
    const QImage rgb = photoPicture();
    const auto setUp = [](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, 90, TRUE);
        cinfo.restart_in_rows = 1;
    };
    const auto writeRows = [&](jpeg_compress_struct& cinfo) {
        std::vector<JSAMPLE> row(size_t(rgb.width()) * 3);
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = int(cinfo.next_scanline);
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb px = rgb.pixel(x, y);
                row[size_t(3 * x)] = JSAMPLE(qRed(px));
                row[size_t(3 * x + 1)] = JSAMPLE(qGreen(px));
                row[size_t(3 * x + 2)] = JSAMPLE(qBlue(px));
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
    };
    return compressJpeg(rgb.width(), rgb.height(), 3, JCS_RGB, setUp, writeRows);
}

QByteArray withoutEndMarker(const QByteArray& jpeg, const QByteArray& instead) {
    return jpeg.left(jpeg.size() - 2) + instead;
}

// The first rows of blocks from which a shortened interval no longer reaches.
constexpr int kRowsAfterDamage = 10 * 16;

enum class Shown { Whole, AfterDamage, No };

struct DecisionCase {
    const char* label;
    QByteArray (*intact)();
    QByteArray (*make)(const QByteArray& intact);
    Shown shown;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.label;
}

class JpegDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(JpegDecision, IsTheSameInThePreviewAndTheThumbnail) {
    const DecisionCase c = GetParam();
    const QByteArray intact = c.intact();
    QTemporaryDir dir;
    const QString intactPath = dir.filePath(QStringLiteral("intact.jpg"));
    const QString path = dir.filePath(QStringLiteral("file.jpg"));
    ASSERT_TRUE(writeAll(intactPath, intact));
    ASSERT_TRUE(writeAll(path, c.make(intact)));
    QImage expected;
    kv::TIOParams intactParams;
    ASSERT_TRUE(kv::LoadPicture(intactPath, expected, intactParams));

    QImage image;
    kv::TIOParams params;
    const bool loaded = kv::LoadPicture(path, image, params);
    const kv::Thumbnail thumb = kv::MakeThumbnail(path, kBox);
    EXPECT_EQ(loaded, c.shown != Shown::No) << "the preview";
    EXPECT_EQ(!thumb.image.isNull(), c.shown != Shown::No) << "the thumbnail";
    EXPECT_EQ(thumb.pictureSize, expected.size()) << "its header is whole in every case";
    if (c.shown == Shown::Whole) {
        EXPECT_EQ(maxChannelDifference(image, expected), 0);
    } else if (c.shown == Shown::AfterDamage) {
        const QRect after(0, kRowsAfterDamage, expected.width(),
                          expected.height() - kRowsAfterDamage);
        EXPECT_EQ(maxChannelDifference(image.copy(after), expected.copy(after)), 0)
            << "the picture goes on to its end after the damaged intervals";
        EXPECT_GT(maxChannelDifference(image, expected), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDecision,
    ::testing::Values(
        DecisionCase{"baseline_cut_inside_its_data", baseline,
                     [](const QByteArray& d) { return d.left(d.size() * 2 / 3); }, Shown::No},
        DecisionCase{"progressive_cut_inside_a_scan", progressive,
                     [](const QByteArray& d) { return d.left(d.size() * 2 / 3); }, Shown::No},
        // Every pixel has a value, but the last refinement never came.
        DecisionCase{
            "progressive_cut_between_scans", progressive,
            [](const QByteArray& d) { return d.left(d.lastIndexOf(QByteArray("\xFF\xDA", 2))); },
            Shown::No},
        DecisionCase{"arithmetic_cut_inside_a_scan", arithmetic,
                     [](const QByteArray& d) { return d.left(d.size() * 2 / 3); }, Shown::No},
        DecisionCase{"baseline_end_marker_replaced_by_two_junk_bytes", baseline,
                     [](const QByteArray& d) { return withoutEndMarker(d, "\x12\x34"); },
                     Shown::Whole},
        DecisionCase{"baseline_end_marker_replaced_by_sixteen_junk_bytes", baseline,
                     [](const QByteArray& d) { return withoutEndMarker(d, "junk after data!"); },
                     Shown::Whole},
        DecisionCase{"baseline_without_end_marker", baseline,
                     [](const QByteArray& d) { return withoutEndMarker(d, {}); }, Shown::Whole},
        DecisionCase{"progressive_end_marker_replaced_by_junk", progressive,
                     [](const QByteArray& d) { return withoutEndMarker(d, "junk"); }, Shown::Whole},
        DecisionCase{"arithmetic_end_marker_replaced_by_junk", arithmetic,
                     [](const QByteArray& d) { return withoutEndMarker(d, "junk"); }, Shown::Whole},
        DecisionCase{"two_short_restart_intervals", withRestarts,
                     [](const QByteArray& d) {
                         return withShortenedIntervals(d, {3, 7});
                     },
                     Shown::AfterDamage},
        DecisionCase{"two_short_restart_intervals_then_cut", withRestarts,
                     [](const QByteArray& d) {
                         const QByteArray damaged = withShortenedIntervals(d, {3, 7});
                         return damaged.left(damaged.size() * 9 / 10);
                     },
                     Shown::No},
        DecisionCase{"junk_after_the_data_of_every_scan", progressive,
                     [](const QByteArray& d) { return withPaddedScans(d, 100); }, Shown::Whole}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.label; });

// Files written by other software (baseline, progressive, grey, restart intervals, one row of
// 10000 pixels): both views show every one, the preview as the reference decoding beside it.
TEST(JpegDecision, RealFilesAreShownByBoth) {
    const QString root = testDataDir();
    if (root.isEmpty())
        GTEST_SKIP() << "no test data folder";
    const QDir images(root + QStringLiteral("/images"));
    int seen = 0;
    for (const QString& folder : images.entryList({QStringLiteral("jpeg-*")}, QDir::Dirs)) {
        for (const QFileInfo& f :
             QDir(images.filePath(folder))
                 .entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")})) {
            ++seen;
            QImage image;
            kv::TIOParams params;
            EXPECT_TRUE(kv::LoadPicture(f.filePath(), image, params)) << qPrintable(f.fileName());
            const kv::Thumbnail thumb = kv::MakeThumbnail(f.filePath(), kBox);
            EXPECT_FALSE(thumb.image.isNull()) << qPrintable(f.fileName());
            EXPECT_EQ(thumb.pictureSize, image.size()) << qPrintable(f.fileName());
            const QString ref =
                f.path() + QLatin1Char('/') + f.completeBaseName() + QStringLiteral(".ref.png");
            const QImage expected(ref);
            if (!expected.isNull())
                EXPECT_LT(meanChannelDifference(image.convertToFormat(QImage::Format_RGB32),
                                                expected.convertToFormat(QImage::Format_RGB32)),
                          3.0)
                    << qPrintable(f.fileName());
        }
    }
    EXPECT_GT(seen, 0);
}

// 499 scans over all 16384 blocks, each pass again over bits already decoded, with junk after
// each scan's data that passes for data in the check made before decoding: found out only while
// the file is decoded.
TEST(SlowCraftedJpeg, IsRefusedByBothWhileItIsDecoded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crafted.jpg"));
    ASSERT_TRUE(writeAll(path, slowProgressiveJpeg(1024, 499)));
    QImage image;
    kv::TIOParams params;
    EXPECT_FALSE(kv::LoadPicture(path, image, params));
    const kv::Thumbnail thumb = kv::MakeThumbnail(path, kBox);
    EXPECT_TRUE(thumb.image.isNull());
    EXPECT_EQ(thumb.pictureSize, QSize(1024, 1024));
}

// The deepest progression a decoder takes as valid (every coefficient in a first scan and ten
// refinements, one bit each), over more blocks than any file gets for free: a real file, shown.
TEST(SlowCraftedJpeg, AValidProgressionOfEveryDepthIsShown) {
    constexpr int kSide = 4096;
    constexpr int kPoint = 10;
    std::vector<jpeg_scan_info> scans;
    for (const int ss : {0, 1}) {
        for (int al = kPoint; al >= 0; --al) {
            jpeg_scan_info s{};
            s.comps_in_scan = 1;
            s.Ss = ss;
            s.Se = ss == 0 ? 0 : 63;
            s.Ah = al == kPoint ? 0 : al + 1;
            s.Al = al;
            scans.push_back(s);
        }
    }
    const QImage grey = gradientPicture(kSide, kSide).convertToFormat(QImage::Format_Grayscale8);
    const QByteArray bytes = compressJpeg(
        kSide, kSide, 1, JCS_GRAYSCALE,
        [&](jpeg_compress_struct& cinfo) {
            cinfo.scan_info = scans.data();
            cinfo.num_scans = int(scans.size());
        },
        [&](jpeg_compress_struct& cinfo) {
            while (cinfo.next_scanline < cinfo.image_height) {
                JSAMPROW row = const_cast<JSAMPROW>(grey.constScanLine(int(cinfo.next_scanline)));
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
        });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.jpg"));
    ASSERT_TRUE(writeAll(path, bytes));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.size(), QSize(kSide, kSide));
    EXPECT_LT(meanChannelDifference(image.convertToFormat(QImage::Format_RGB32),
                                    grey.convertToFormat(QImage::Format_RGB32)),
              2.0);
    EXPECT_FALSE(kv::MakeThumbnail(path, kBox).image.isNull());
}

// ---- stopping a thumbnail no longer wanted ----

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A thumbnail asked to stop after askAfterMs, timed on the thread that makes it: when the stop
// was first asked for, and how much later (on the clock, and in the thread's own working time)
// the maker returned.
struct Stop {
    bool askedWhileWorking = false; // asked once more before and after the stop was due
    bool empty = false;
    double wallAfterAskMs = -1;
    double cpuAfterAskMs = -1;
};

Stop makeAndStop(const QString& path, int askAfterMs) {
    Stop s;
    QElapsedTimer clock;
    double askedAtWall = -1, askedAtCpu = -1;
    bool askedEarly = false;
    clock.start();
    const kv::Thumbnail t = kv::MakeThumbnail(path, kBox, [&] {
        if (clock.elapsed() < askAfterMs) {
            askedEarly = true;
            return false;
        }
        if (askedAtWall < 0) {
            askedAtWall = double(clock.nsecsElapsed()) / 1e6;
            askedAtCpu = threadCpuMs();
        }
        return true;
    });
    s.empty = t.image.isNull();
    if (askedAtWall >= 0) {
        s.askedWhileWorking = askedEarly;
        s.wallAfterAskMs = double(clock.nsecsElapsed()) / 1e6 - askedAtWall;
        s.cpuAfterAskMs = threadCpuMs() - askedAtCpu;
    }
    return s;
}

// 0.1 s of the thread's own work after the stop, whatever else the machine is doing; on the
// clock, a bound that waiting for another decode (held here for seconds) would break.
constexpr double kMostWorkAfterStopMs = 100;
constexpr double kMostWaitAfterStopMs = 1000;
constexpr int kAskAfterMs = 100;

class ThumbnailStop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        // Large enough that its coefficients are decoded one file at a time, and slow enough
        // (about a second) to be stopped well inside its work.
        slow = dir->filePath(QStringLiteral("slow.jpg"));
        writeAll(slow, slowProgressiveJpeg(6144, 499));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static QString slow;
};
QTemporaryDir* ThumbnailStop::dir = nullptr;
QString ThumbnailStop::slow;

TEST_F(ThumbnailStop, ASlowDecodeEndsWithinATenthOfASecondOfBeingAsked) {
    const Stop s = makeAndStop(slow, kAskAfterMs);
    ASSERT_TRUE(s.askedWhileWorking) << "the decode ended before the stop was due";
    EXPECT_TRUE(s.empty);
    EXPECT_LE(s.cpuAfterAskMs, kMostWorkAfterStopMs);
    EXPECT_LE(s.wallAfterAskMs, kMostWaitAfterStopMs);
}

TEST_F(ThumbnailStop, AThumbnailWaitingForAnotherLargeDecodeEndsAsSoonAsAsked) {
    // Another thumbnail holds the one-at-a-time turn of large pictures until the test lets go.
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        kv::MakeThumbnail(slow, kBox, [&] {
            holding = true;
            return release.load();
        });
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    auto waiting = std::async(std::launch::async, [&] { return makeAndStop(slow, kAskAfterMs); });
    const bool returned = waiting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release = true;
    other.join();
    ASSERT_TRUE(returned) << "it waited for the other decode";
    const Stop s = waiting.get();
    EXPECT_TRUE(s.empty);
    EXPECT_LE(s.cpuAfterAskMs, kMostWorkAfterStopMs);
    EXPECT_LE(s.wallAfterAskMs, kMostWaitAfterStopMs);
}

} // namespace
