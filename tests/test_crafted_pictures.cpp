// Tiny files that claim huge pictures: refused before a decoder takes memory or time for what
// their data cannot hold, by the preview's loader and the thumbnail maker alike; and the files
// that honestly hold such data still load.

#include "ChildRun.h"
#include "CraftedPictures.h"
#include "ImagingFixtures.h"
#include "Jpeg2000Reader.h"
#include "JpegDataCheck.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <jpeglib.h>

using namespace kvtest;

namespace {

QImage flatPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(90, 140, 200));
    return img;
}

kvtest::Jpeg2000Coding tiledCoding() {
    kvtest::Jpeg2000Coding coding;
    coding.resolutions = 4;
    coding.tileSide = 128;
    coding.codeBlockSide = 32;
    coding.precinctSide = 64;
    return coding;
}

// The JP2 file with box put after its signature and file type boxes.
QByteArray withBoxAfterFileType(const QByteArray& jp2, const QByteArray& box) {
    const qsizetype at = 12 + qFromBigEndian<quint32>(jp2.constData() + 12);
    return jp2.left(at) + box + jp2.mid(at);
}

struct CraftedCase {
    const char* label;
    const char* fileName;
    QByteArray (*make)();
    int mostBytes = 1024;
    // Room for a reader that takes the whole claimed picture before it finds the data missing,
    // so that what it takes shows as growth rather than as a failed allocation.
    long headroomMegabytes = 384;
};

void PrintTo(const CraftedCase& c, std::ostream* os) {
    *os << c.label;
}

class CraftedFile : public ::testing::TestWithParam<CraftedCase> {};

// Well under the gigabytes these files claim, and above what the refusal and the test program
// itself take.
constexpr long MostGrowthMegabytes = 64;
// The refusals take milliseconds; the decoders took seconds over these files.
constexpr long MostMilliseconds = 1000;

TEST_P(CraftedFile, IsRefusedWithoutTakingTheMemoryItClaims) {
    const CraftedCase c = GetParam();
    const QByteArray bytes = c.make();
    ASSERT_GT(bytes.size(), 0);
    EXPECT_LT(bytes.size(), c.mostBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.fileName));
    ASSERT_TRUE(writeAll(path, bytes));

    const ChildRun load = RunInChild(
        [&] {
            QImage image;
            kv::TIOParams params;
            return kv::LoadPicture(path, image, params);
        },
        c.headroomMegabytes);
    ASSERT_TRUE(load.finished);
    EXPECT_FALSE(load.result) << "the preview loaded it";
    EXPECT_LT(load.growthMegabytes, MostGrowthMegabytes);
    EXPECT_LT(load.milliseconds, MostMilliseconds);

    const ChildRun thumb =
        RunInChild([&] { return !kv::MakeThumbnail(path, QSize(128, 128)).image.isNull(); },
                   c.headroomMegabytes);
    ASSERT_TRUE(thumb.finished);
    EXPECT_FALSE(thumb.result) << "a thumbnail was made";
    EXPECT_LT(thumb.growthMegabytes, MostGrowthMegabytes);
    EXPECT_LT(thumb.milliseconds, MostMilliseconds);

    const ChildRun size =
        RunInChild([&] { return kv::ReadPictureSize(path).isValid(); }, c.headroomMegabytes);
    ASSERT_TRUE(size.finished);
    EXPECT_LT(size.growthMegabytes, MostGrowthMegabytes);
    EXPECT_LT(size.milliseconds, MostMilliseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CraftedFile,
    ::testing::Values(
        // Four components of 16384 x 16384: 2 GB of coefficients and a 1 GB picture.
        CraftedCase{"arithmetic_progressive_cmyk", "cmyk.jpg",
                    [] {
                        return withEmptyScans(arithmeticJpeg(noisyPicture(16, 16), 4, true), 16384,
                                              16384);
                    }},
        // Small enough for the thumbnail maker's coefficient limit: it used to decode its
        // empty scans for seconds.
        CraftedCase{"arithmetic_progressive_grey", "grey.jpg",
                    [] {
                        return withEmptyScans(arithmeticJpeg(noisyPicture(16, 16), 1, true), 11000,
                                              11000);
                    }},
        CraftedCase{"arithmetic_sequential_cmyk", "sequential.jpg",
                    [] {
                        return withEmptyScans(arithmeticJpeg(noisyPicture(16, 16), 4, false), 16384,
                                              16384);
                    }},
        // One valid 16 x 16 tile in a size segment claiming one 16384 x 16384 tile, with one
        // and with two resolution levels (their packet headers read differently as the huge
        // tile's).
        CraftedCase{
            "jpeg2000_one_huge_tile", "tile.j2k",
            [] { return claimingOneHugeTile(jpeg2000Codestream(flatPicture(16, 16), 1), 16384); }},
        CraftedCase{
            "jpeg2000_one_huge_tile_two_levels", "tile2.j2k",
            [] { return claimingOneHugeTile(jpeg2000Codestream(flatPicture(16, 16), 2), 16384); }},
        // Claims whose whole decode would still fit the child's memory (about 200 MB): refused
        // because their data is not there, not because memory ran out.
        CraftedCase{"arithmetic_progressive_cmyk_within_memory", "cmyk4096.jpg",
                    [] {
                        return withEmptyScans(arithmeticJpeg(noisyPicture(16, 16), 4, true), 4096,
                                              4096);
                    }},
        // A flat picture of 48 million samples: OpenJPEG itself makes it in a few hundred bytes.
        CraftedCase{"jpeg2000_flat_within_memory", "flat.j2k",
                    [] { return jpeg2000Codestream(flatPicture(4608, 3456), 6); }},
        // The decoder sets up every tile for every component while it reads the main header.
        CraftedCase{"jpeg2000_many_components_and_tiles", "components.j2k", jpeg2000ManyComponents,
                    64 * 1024},
        // Its bookkeeping of every precinct and code-block before any data: gigabytes over a
        // picture of a few thousand pixels square, whose samples alone would be allowed.
        CraftedCase{"jpeg2000_smallest_precincts", "precincts.j2k", jpeg2000SmallestPrecincts},
        CraftedCase{"jpeg2000_4x4_code_blocks", "blocks.j2k", jpeg2000TinyCodeBlocks},
        // Only one tile's precincts are tiny, chosen in that tile's own header.
        CraftedCase{"jpeg2000_tiny_precincts_in_a_tile_header", "tileheader.j2k",
                    jpeg2000TinyPrecinctsInTileHeader},
        // A byte pattern like a size segment in a box before the codestream, claiming an
        // ordinary picture, while the real codestream claims 60000 tiles.
        CraftedCase{"jp2_size_pattern_before_the_codestream", "box.jp2",
                    [] {
                        return inJp2File(jpeg2000ManyTiles(),
                                         jp2Box("xml ", craftedCodestream(CodestreamSpec())));
                    }},
        CraftedCase{"gif_huge_screen", "screen.gif", [] { return onePixelGif(16000, 16000); }, 1024,
                    1536},
        CraftedCase{"run_length_bmp_claiming_16384_square", "runs.bmp",
                    [] { return bmpClaiming(rle8BmpOf(noisyPicture(8, 8)), 16384, 16384); }, 2048,
                    1536}),
    [](const ::testing::TestParamInfo<CraftedCase>& info) { return info.param.label; });

TEST(JpegScanTally, WeighsEachScansBlocksAgainstItsCodedData) {
    const QByteArray honest = arithmeticJpeg(noisyPicture(40, 24), 4, true);
    const QByteArray empty = withEmptyScans(honest, 16384, 16384);
    kv::JpegScanTally whole;
    whole.feed(empty);
    EXPECT_EQ(whole.codedBytes(), 0);
    // 2048 x 2048 blocks in each of four components, once for the pixels and at least once
    // in a scan.
    EXPECT_GE(whole.blocksToDecode(), 2 * 4 * qint64(2048) * 2048);
    EXPECT_FALSE(whole.dataCanHoldScans());

    kv::JpegScanTally real;
    real.feed(honest);
    EXPECT_GT(real.codedBytes(), 0);
    EXPECT_LT(real.codedBytes(), honest.size());
    EXPECT_TRUE(real.dataCanHoldScans());
}

TEST(JpegScanTally, TakesNeitherFillBytesNorRestartMarkersForData) {
    // A decoder passes over any number of them without decoding a block, so a file padded with
    // them has no more data than one without.
    const QByteArray empty =
        withEmptyScans(arithmeticJpeg(noisyPicture(40, 24), 4, true), 16384, 16384);
    QByteArray padding;
    for (int i = 0; i < 20000; ++i)
        padding.append("\xFF\xFF\xFF\xD0", 4);
    QByteArray padded;
    qsizetype at = 0;
    for (qsizetype sos; (sos = empty.indexOf(QByteArray("\xFF\xDA", 2), at)) >= 0;) {
        const qsizetype data = sos + 2 + ((uchar(empty[sos + 2]) << 8) | uchar(empty[sos + 3]));
        padded.append(empty.mid(at, data - at)).append(padding);
        at = data;
    }
    padded.append(empty.mid(at));
    ASSERT_GT(padded.size(), empty.size() + 500000);
    kv::JpegScanTally tally;
    tally.feed(padded);
    EXPECT_EQ(tally.codedBytes(), 0);
    EXPECT_FALSE(tally.dataCanHoldScans());
}

TEST(JpegScanTally, GivesTheSameCountsWhateverPiecesTheFileArrivesIn) {
    // Restart markers and stuffed bytes inside the data, a comment between segments.
    const QByteArray file = makeJpeg(noisyPicture(200, 120), JCS_YCbCr, true,
                                     {kv::JpegMarker{JPEG_COM, QByteArray(300, '\xFF')}});
    kv::JpegScanTally whole;
    whole.feed(file);
    ASSERT_GT(whole.codedBytes(), 0);
    for (const int piece : {1, 2, 7, 4096}) {
        kv::JpegScanTally pieces;
        for (qsizetype at = 0; at < file.size(); at += piece)
            pieces.feed(file.mid(at, piece));
        EXPECT_EQ(pieces.codedBytes(), whole.codedBytes()) << piece;
        EXPECT_EQ(pieces.blocksToDecode(), whole.blocksToDecode()) << piece;
    }
}

// Real files of the same kinds load: arithmetic coding, a flat picture whose data is small but
// whose size is ordinary, and a JPEG 2000 picture with no resolution levels to spare.
TEST(CraftedFile, HonestFilesOfTheSameKindsLoad) {
    struct Honest {
        const char* name;
        QByteArray bytes;
        QSize size;
    };
    const Honest files[] = {
        {"cmyk.jpg", arithmeticJpeg(noisyPicture(300, 200), 4, true), QSize(300, 200)},
        {"grey.jpg", arithmeticJpeg(noisyPicture(300, 200), 1, false), QSize(300, 200)},
        {"flat.jpg", arithmeticJpeg(flatPicture(2000, 1500), 1, true), QSize(2000, 1500)},
        {"flat.j2k", jpeg2000Codestream(flatPicture(1000, 800), 1), QSize(1000, 800)},
        // Tiles, precincts and small code-blocks as encoders may choose them.
        {"tiled.j2k", makeJpeg2000(noisyPicture(600, 400), false, tiledCoding()), QSize(600, 400)},
        {"tiled.jp2", makeJpeg2000(noisyPicture(600, 400), true, tiledCoding()), QSize(600, 400)},
        // A metadata box holding a size segment's pattern that claims 60000 tiles.
        {"box.jp2",
         withBoxAfterFileType(makeJpeg2000(noisyPicture(300, 200), true),
                              jp2Box("xml ", jpeg2000ManyTiles())),
         QSize(300, 200)},
        // A plain picture beyond the pixels any file may claim, coded as real encoders do.
        {"flat.bmp", rle8BmpOf(flatPicture(5000, 4000)), QSize(5000, 4000)},
    };
    QTemporaryDir dir;
    for (const Honest& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(writeAll(path, f.bytes));
        QImage image;
        kv::TIOParams params;
        EXPECT_TRUE(kv::LoadPicture(path, image, params)) << f.name;
        EXPECT_EQ(image.size(), f.size) << f.name;
        const kv::Thumbnail t = kv::MakeThumbnail(path, QSize(128, 128));
        EXPECT_FALSE(t.image.isNull()) << f.name;
        EXPECT_EQ(t.pictureSize, f.size) << f.name;
    }
}

// A smooth picture: every resolution level looks like the picture shrunk.
QImage smoothPicture(int width, int height) {
    return gradientPicture(width, height);
}

TEST(DecodeJpeg2000, DecodesTheSmallestLevelThatCoversTheBox) {
    const QByteArray file = jpeg2000Codestream(smoothPicture(512, 384), 6);
    QImage whole;
    ASSERT_TRUE(kv::DecodeJpeg2000(file, whole));
    ASSERT_EQ(whole.size(), QSize(512, 384));

    struct Case {
        QSize box;
        QSize decoded;
    };
    for (const Case& c :
         {Case{QSize(128, 128), QSize(128, 96)}, Case{QSize(100, 100), QSize(128, 96)},
          Case{QSize(129, 97), QSize(256, 192)}, Case{QSize(16, 16), QSize(16, 12)},
          Case{QSize(600, 600), QSize(512, 384)}}) {
        QImage reduced;
        QSize full;
        ASSERT_TRUE(kv::DecodeJpeg2000(file, reduced, c.box, &full));
        EXPECT_EQ(full, QSize(512, 384));
        ASSERT_EQ(reduced.size(), c.decoded) << c.box.width();
        const QImage expected =
            whole.scaled(c.decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(meanChannelDifference(reduced, expected), 10.0) << c.box.width();
    }
    EXPECT_EQ(kv::Jpeg2000Size(file), QSize(512, 384));
}

// A decode that may be cancelled goes strip by strip (one tile) or tile by tile (several), and
// makes the same picture as one that goes in one piece.
TEST(DecodeJpeg2000, MakesTheSamePictureInPiecesAsWhole) {
    struct Case {
        const char* label;
        int tileSide;
        QSize box;
    };
    const QImage picture = noisyPicture(700, 500);
    for (const Case& c :
         {Case{"one tile", 0, QSize()}, Case{"one tile, reduced", 0, QSize(200, 200)},
          Case{"tiles", 128, QSize()}, Case{"tiles, reduced", 96, QSize(200, 200)}}) {
        kvtest::Jpeg2000Coding coding;
        coding.resolutions = 3;
        coding.tileSide = c.tileSide;
        const QByteArray file = makeJpeg2000(picture, false, coding);
        QImage whole, pieces;
        ASSERT_TRUE(kv::DecodeJpeg2000(file, whole, c.box)) << c.label;
        ASSERT_TRUE(kv::DecodeJpeg2000(file, pieces, c.box, nullptr, [] { return false; }))
            << c.label;
        ASSERT_EQ(pieces.size(), whole.size()) << c.label;
        EXPECT_EQ(maxChannelDifference(pieces, whole), 0) << c.label;
        if (!c.box.isValid())
            EXPECT_EQ(maxChannelDifference(whole, picture), 0) << c.label << ": lossless";
    }
}

} // namespace

// A thumbnail no longer wanted stops within a tenth of a second of being told, even from a
// picture without levels to leave out, which is decoded whole: in one tile, in strips; in many,
// tile by tile.
TEST(Jpeg2000Thumbnail, StopsWithinATenthOfASecondOfBeingAsked) {
    struct Case {
        const char* name;
        int tileSide;
    };
    QTemporaryDir dir;
    for (const Case& c : {Case{"one-tile.j2k", 0}, Case{"tiles.j2k", 256}}) {
        kvtest::Jpeg2000Coding coding;
        coding.resolutions = 1;
        coding.tileSide = c.tileSide;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeAll(path, makeJpeg2000(noisyPicture(2000, 1500), false, coding)));

        // Asked to stop from the 100th millisecond on.
        QElapsedTimer clock;
        clock.start();
        const kv::Thumbnail t =
            kv::MakeThumbnail(path, QSize(128, 128), [&] { return clock.elapsed() >= 100; });
        const qint64 returnedAt = clock.elapsed();
        EXPECT_TRUE(t.image.isNull()) << c.name << ": finished before it was asked to stop";
        EXPECT_LE(returnedAt, 200) << c.name;

        // Not asked, it makes the thumbnail.
        EXPECT_EQ(kv::MakeThumbnail(path, QSize(128, 128), [] { return false; }).image.size(),
                  QSize(128, 96))
            << c.name;
    }
}
