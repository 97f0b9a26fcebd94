// The folder thumbnail view's rules without a window: order, listing, "up", drops, thumbnails.

#include "FolderDrop.h"
#include "FolderListing.h"
#include "ThumbSort.h"
#include "ThumbnailMaker.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <random>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kv;

namespace {

void touch(const QString& path, const QByteArray& data = QByteArray("x")) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(data);
}

QString nat(const QString& p) {
    return QDir::toNativeSeparators(p);
}

QStringList names(const QVector<FolderEntry>& entries) {
    QStringList out;
    for (const FolderEntry& e : entries)
        out << e.name;
    return out;
}

} // namespace

// ---- order -------------------------------------------------------------------------------

struct OrderCase {
    const char16_t* a;
    const char16_t* b;
    int sign; // of CompareThumbNames(a, b)
};

class ThumbNameOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ThumbNameOrder, ComparesByPlainCharactersIgnoringCaseOfAtoZOnly) {
    const OrderCase c = GetParam();
    const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
    const int r = CompareThumbNames(a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << qPrintable(a) << " vs " << qPrintable(b);
    const int back = CompareThumbNames(b, a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThumbNameOrder,
    ::testing::Values(
        OrderCase{u"apple.jpg", u"Banana.jpg", -1}, // case of A-Z does not count
        OrderCase{u"APPLE.jpg", u"banana.jpg", -1},
        OrderCase{u"img10.jpg", u"img2.jpg", -1},       // digits are characters, not numbers
        OrderCase{u"img_1.jpg", u"imgA.jpg", 1},        // "_" lies after the upper-case letters
        OrderCase{u"img_1.jpg", u"imga.jpg", 1},        // ...and a lower-case a counts as A
        OrderCase{u"a b.jpg", u"a-b.jpg", -1},          // space before hyphen
        OrderCase{u"ab", u"abc", -1},                   // a prefix first
        OrderCase{u"\u00e9t\u00e9.jpg", u"zoo.jpg", 1}, // accented letters by code, after z
        OrderCase{u"\u00c9t\u00e9.jpg", u"\u00e9t\u00e9.jpg", -1}, // É and é differ: code order
        OrderCase{u"\u00e9.jpg", u"\u00c9.jpg", 1},
        OrderCase{u"\U0001F600.jpg", u"\uFF21.jpg", 1}, // beyond U+FFFF after the basic plane
        OrderCase{u"A.jpg", u"a.jpg", -1},              // a tie broken by plain order, never 0
        OrderCase{u"same.jpg", u"same.jpg", 0}));

// A folder's listing is sorted on keys made once per name: for each pair of the table it must
// give the order the rule gives.
TEST_P(ThumbNameOrder, SortingAFolderOnKeysGivesTheSameOrder) {
    const OrderCase c = GetParam();
    FolderEntry a, b;
    a.name = QString::fromUtf16(c.a);
    a.path = QStringLiteral("/f/1");
    b.name = QString::fromUtf16(c.b);
    b.path = QStringLiteral("/f/2");
    QVector<FolderEntry> v = {b, a};
    SortFolderEntries(v);
    // Equal names fall back to the path, which puts a first.
    const QString first = c.sign <= 0 ? a.path : b.path;
    EXPECT_EQ(v.at(0).path, first) << qPrintable(a.name) << " vs " << qPrintable(b.name);
}

TEST(SortFolderEntries, GivesTheRulesOrderForAMixedFolder) {
    // Every name of up to three characters from characters whose order is easily got wrong:
    // the case of A to Z, characters between and after the letters, letters beyond Z in
    // both cases, the top of the basic plane and a character beyond it (two units).
    const QStringList chars = {"a",
                               "A",
                               "z",
                               "Z",
                               "_",
                               "0",
                               " ",
                               "\u00e9",
                               "\u00c9",
                               "\uE000",
                               "\uFFFF",
                               "\uFF21",
                               QString::fromUtf16(u"\U0001F600")};
    QStringList names = chars;
    for (const QString& x : chars) {
        for (const QString& y : chars) {
            names << x + y;
            for (const QString& z : {QStringLiteral("a"), QStringLiteral("_"), chars.last()})
                names << x + y + z;
        }
    }
    QVector<FolderEntry> v;
    for (int i = 0; i < names.size(); ++i) {
        FolderEntry e;
        e.kind = i % 3 == 0 ? FolderEntry::Folder : FolderEntry::Picture;
        e.name = names.at(i);
        e.path = QStringLiteral("/f/%1").arg(i);
        v.push_back(e);
    }
    std::mt19937 shuffle(7);
    std::shuffle(v.begin(), v.end(), shuffle);
    QVector<FolderEntry> expected = v;
    std::sort(expected.begin(), expected.end(), FolderEntryLess);
    SortFolderEntries(v);
    ASSERT_EQ(v.size(), expected.size());
    for (int i = 0; i < v.size(); ++i)
        ASSERT_EQ(v.at(i).path, expected.at(i).path) << "at " << i;
}

TEST(FolderEntryOrder, DriveListThenDrivesThenFoldersThenPictures) {
    auto e = [](FolderEntry::Kind k, const char* n) {
        FolderEntry x;
        x.kind = k;
        x.name = QString::fromLatin1(n);
        x.path = QStringLiteral("/f/") + x.name;
        return x;
    };
    QVector<FolderEntry> v = {
        e(FolderEntry::Picture, "a.jpg"),      e(FolderEntry::Folder, "zeta"),
        e(FolderEntry::Picture, "B.png"),      e(FolderEntry::Folder, "Alpha"),
        e(FolderEntry::DriveList, "Computer"), e(FolderEntry::Folder, "beta")};
    std::sort(v.begin(), v.end(), FolderEntryLess);
    EXPECT_EQ(names(v), QStringList({"Computer", "Alpha", "beta", "zeta", "a.jpg", "B.png"}));
}

// ---- listing -----------------------------------------------------------------------------

TEST(ListFolderEntries, FoldersFirstPicturesOnlyNoHiddenNoVideo) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    for (const char* f : {"b.JPG", "A.png", "c.bmp", "clip.avi", "movie.MPG", "x.wmv", "notes.txt",
                          "noext", ".hidden.jpg", "_under.gif"})
        touch(d + "/" + f);
    QDir(d).mkdir("sub2");
    QDir(d).mkdir("Sub1");
    QDir(d).mkdir(".hiddendir");
    const QVector<FolderEntry> v = ListFolderEntries(nat(d));
    EXPECT_EQ(names(v), QStringList({"Sub1", "sub2", "A.png", "b.JPG", "c.bmp", "_under.gif"}));
    ASSERT_FALSE(v.isEmpty());
    EXPECT_EQ(v.first().kind, FolderEntry::Folder);
    EXPECT_EQ(v.first().path, nat(d + "/Sub1"));
    EXPECT_EQ(v.last().kind, FolderEntry::Picture);
}

// A file of a format no installed reader takes would sit in the list as a cell that never shows
// a picture nor loads; such files are left out, whichever readers this machine has.
TEST(ListFolderEntries, OnlyFormatsAReaderIsInstalledFor) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    const QList<QByteArray> installed = QImageReader::supportedImageFormats();
    const std::pair<const char*, const char*> files[] = {
        {"a.pcx", "pcx"}, {"b.tga", "tga"}, {"c.targa", "tga"}, {"d.webp", "webp"},
        {"e.xpm", "xpm"}, {"f.ico", "ico"}, {"g.png", "png"}};
    QStringList expected;
    for (const auto& [name, format] : files) {
        touch(d + "/" + name);
        if (installed.contains(QByteArray(format)))
            expected << QString::fromLatin1(name);
    }
    // the programs' own codecs need no reader of Qt's
    touch(d + "/h.jpg");
    touch(d + "/i.jp2");
    expected << "h.jpg"
             << "i.jp2";
    EXPECT_EQ(names(ListFolderEntries(nat(d))).join(", "), expected.join(", "));
}

#ifdef Q_OS_UNIX
TEST(ListFolderEntries, GivesEachPicturesSizeAndTimeAndFollowsLinks) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    touch(d + "/p.jpg", QByteArray(1234, 'x'));
    QDir(d).mkdir("real");
    ASSERT_TRUE(QFile::link(d + "/real", d + "/linkdir"));
    ASSERT_TRUE(QFile::link(d + "/p.jpg", d + "/q.jpg"));
    ASSERT_TRUE(QFile::link(d + "/p.jpg", d + "/r.txt"));    // not a picture's name
    ASSERT_TRUE(QFile::link(d + "/gone.jpg", d + "/x.jpg")); // leads nowhere
    const QVector<FolderEntry> v = ListFolderEntries(nat(d + "/"));
    EXPECT_EQ(names(v), QStringList({"linkdir", "real", "p.jpg", "q.jpg"}));
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].kind, FolderEntry::Folder);
    EXPECT_EQ(v[0].path, nat(d + "/linkdir"));
    const QFileInfo info(d + "/p.jpg");
    for (int i : {2, 3}) {
        EXPECT_EQ(v[i].kind, FolderEntry::Picture);
        EXPECT_EQ(v[i].fileSize, 1234);
        EXPECT_EQ(v[i].modified, info.lastModified());
        EXPECT_EQ(v[i].modified.toMSecsSinceEpoch(), info.lastModified().toMSecsSinceEpoch());
    }
    EXPECT_EQ(v[3].path, nat(d + "/q.jpg"));
}
#endif

#ifdef Q_OS_UNIX
// The view lists without reading each picture's size and time; it must list the very same
// entries, and what it reads later must be what a full listing reads.
TEST(ListFolderEntries, LeavingDetailsForLaterListsTheSameEntries) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    touch(d + "/p.jpg", QByteArray(1234, 'x'));
    touch(d + "/Big.PNG", QByteArray(77, 'y'));
    touch(d + "/.hidden.jpg");
    touch(d + "/notes.txt");
    QDir(d).mkdir("real");
    ASSERT_TRUE(QFile::link(d + "/real", d + "/linkdir"));
    ASSERT_TRUE(QFile::link(d + "/p.jpg", d + "/q.jpg"));
    ASSERT_TRUE(QFile::link(d + "/p.jpg", d + "/r.txt"));
    ASSERT_TRUE(QFile::link(d + "/gone.jpg", d + "/x.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe.jpg").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(d + "/pipe.jpg", d + "/topipe.jpg"));

    const QVector<FolderEntry> full = ListFolderEntries(nat(d));
    QVector<FolderEntry> later = ListFolderEntries(nat(d), PictureDetails::WhenNeeded);
    EXPECT_EQ(names(later), QStringList({"linkdir", "real", "Big.PNG", "p.jpg", "q.jpg"}));
    ASSERT_EQ(later.size(), full.size());
    for (int i = 0; i < later.size(); ++i) {
        FolderEntry& e = later[i];
        const FolderEntry& f = full.at(i);
        EXPECT_EQ(e.name, f.name);
        EXPECT_EQ(e.path, f.path);
        EXPECT_EQ(e.kind, f.kind);
        EXPECT_TRUE(f.detailsKnown);
        if (e.kind != FolderEntry::Picture)
            continue;
        // A plain file waits; a link was looked at anyway, to learn what it leads to.
        EXPECT_EQ(e.detailsKnown, e.name == "q.jpg") << qPrintable(e.name);
        EXPECT_TRUE(ReadPictureDetails(e));
        EXPECT_TRUE(e.detailsKnown);
        EXPECT_EQ(e.fileSize, f.fileSize) << qPrintable(e.name);
        EXPECT_EQ(e.modified, f.modified) << qPrintable(e.name);
        EXPECT_TRUE(e.sameFile(f));
    }
    EXPECT_EQ(later.at(3).fileSize, 1234);

    // Read again after the file changed or went.
    FolderEntry p = later.at(3);
    touch(d + "/p.jpg", QByteArray(10, 'z'));
    EXPECT_TRUE(ReadPictureDetails(p));
    EXPECT_EQ(p.fileSize, 10);
    ASSERT_TRUE(QFile::remove(d + "/p.jpg"));
    EXPECT_FALSE(ReadPictureDetails(p));
    EXPECT_TRUE(p.detailsKnown);
    EXPECT_EQ(p.fileSize, 0);
    EXPECT_FALSE(p.modified.isValid());
}
#endif

TEST(ListFolderEntries, UnreadableOrMissingFolderGivesNothing) {
    QTemporaryDir tmp;
    touch(tmp.path() + "/file.jpg");
    EXPECT_TRUE(ListFolderEntries(nat(tmp.path() + "/missing")).isEmpty());
    EXPECT_TRUE(ListFolderEntries(nat(tmp.path() + "/file.jpg")).isEmpty());
    EXPECT_TRUE(ListFolderEntries(QString()).isEmpty());
    EXPECT_TRUE(ListFolderEntries(DesktopLocationText()).isEmpty());
}

TEST(ListDesktopEntries, BeginsWithTheDriveListEntry) {
    QTemporaryDir tmp;
    touch(tmp.path() + "/photo.jpg");
    QDir(tmp.path()).mkdir("Stuff");
    const QVector<FolderEntry> v = ListDesktopEntries(nat(tmp.path()));
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[0].kind, FolderEntry::DriveList);
    EXPECT_TRUE(v[0].path.isEmpty());
    EXPECT_EQ(v[1].name, "Stuff");
    EXPECT_EQ(v[2].name, "photo.jpg");
    // Without a desktop folder the drive list is still reachable.
    EXPECT_EQ(ListDesktopEntries(QString()).size(), 1);
}

TEST(ListDriveEntries, HoldsTheRootAndOnlyFolders) {
    const QVector<FolderEntry> v = ListDriveEntries();
    ASSERT_FALSE(v.isEmpty());
    bool root = false;
    for (const FolderEntry& e : v) {
        EXPECT_EQ(e.kind, FolderEntry::Drive);
        EXPECT_TRUE(QFileInfo(e.path).isDir()) << qPrintable(e.path);
        EXPECT_FALSE(e.path.startsWith(nat("/proc")));
        EXPECT_FALSE(e.path.startsWith(nat("/sys")));
        root = root || QDir(e.path).isRoot();
    }
    EXPECT_TRUE(root);
}

TEST(NormalizeFolder, NativeAbsoluteWithoutTrailingSeparator) {
    EXPECT_EQ(NormalizeFolder("/a/b/"), nat("/a/b"));
    EXPECT_EQ(NormalizeFolder("/a//b/./c/.."), nat("/a/b"));
    EXPECT_EQ(NormalizeFolder("/"), nat("/"));
    EXPECT_EQ(NormalizeFolder(""), "");
    EXPECT_EQ(NormalizeFolder("IEF_DESKTOP_FOLDER"), "IEF_DESKTOP_FOLDER");
    EXPECT_EQ(NormalizeFolder("IEF_DRIVES_FOLDER"), "IEF_DRIVES_FOLDER");
    EXPECT_TRUE(SamePath("/Home/User/", "/home/user"));
    EXPECT_FALSE(SamePath("/home/user2", "/home/user"));
}

// ---- up ----------------------------------------------------------------------------------

struct UpCase {
    const char* folder;
    const char* expected;
};

class ParentLocationRules : public ::testing::TestWithParam<UpCase> {};

TEST_P(ParentLocationRules, FollowTheDesktopAndDriveListRules) {
    const QString desktop = nat("/home/ann/Desktop");
    const QStringList drives = {nat("/"), nat("/media/usb"), nat("/mnt/Data")};
    const UpCase c = GetParam();
    const QString folder = QString::fromUtf8(c.folder);
    EXPECT_EQ(ParentLocation(folder.startsWith("IEF") ? folder : nat(folder), desktop, drives),
              QString::fromUtf8(c.expected).startsWith("IEF") || !*c.expected
                  ? QString::fromUtf8(c.expected)
                  : nat(QString::fromUtf8(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParentLocationRules,
    ::testing::Values(UpCase{"/home/ann/pics/2024", "/home/ann/pics"},
                      UpCase{"/home/ann/Desktop/trip", "IEF_DESKTOP_FOLDER"},
                      UpCase{"/home/ANN/desktop/trip/", "IEF_DESKTOP_FOLDER"}, // case, separator
                      UpCase{"/home/ann/Desktop", "/home/ann"}, UpCase{"/home", "/"},
                      UpCase{"/", "IEF_DRIVES_FOLDER"}, // a drive's root
                      UpCase{"/media/usb", "IEF_DRIVES_FOLDER"},
                      UpCase{"/mnt/data/", "IEF_DRIVES_FOLDER"},
                      UpCase{"/media/usb/photos", "/media/usb"},
                      UpCase{"IEF_DRIVES_FOLDER", "IEF_DESKTOP_FOLDER"},
                      UpCase{"IEF_DESKTOP_FOLDER", ""}, // nothing happens
                      UpCase{"", ""}));

TEST(ParentLocation, WithoutADesktopFolderGoesToTheParent) {
    EXPECT_EQ(ParentLocation(nat("/home/ann/Desktop/trip"), QString(), {nat("/")}),
              nat("/home/ann/Desktop"));
}

// ---- drops -------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    bool plain;
};

class PlainFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainFileName, OnlyNamesThatStayInTheFolder) {
    EXPECT_EQ(IsPlainFileName(QString::fromUtf8(GetParam().name)), GetParam().plain)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, PlainFileName,
                         ::testing::Values(NameCase{"photo.jpg", true}, NameCase{"a b.png", true},
                                           NameCase{"..x.jpg", true}, NameCase{"", false},
                                           NameCase{".", false}, NameCase{"..", false},
                                           NameCase{"../x.jpg", false},
                                           NameCase{"..\\x.jpg", false}, NameCase{"C:x.jpg", false},
                                           NameCase{"sub/x.jpg", false},
                                           NameCase{"line\nbreak.jpg", false}));

TEST(PlanFolderDrop, RefusesClashesAndKeepsToTheFolder) {
    QTemporaryDir src, dst;
    touch(src.path() + "/new.jpg");
    touch(src.path() + "/Old.JPG");
    touch(dst.path() + "/old.jpg", "keep me");
    QDir(src.path()).mkdir("folder.jpg");
    QTemporaryDir src2;
    touch(src2.path() + "/NEW.jpg"); // same name as another file of this drop
    const QString folder = nat(dst.path());
    const DropPlan plan = PlanFolderDrop({src.path() + "/new.jpg", src.path() + "/Old.JPG",
                                          src.path() + "/folder.jpg", src2.path() + "/NEW.jpg",
                                          dst.path() + "/old.jpg", src.path() + "/missing.jpg"},
                                         folder, CaseFoldedNames(folder));
    ASSERT_EQ(plan.transfers.size(), 1);
    EXPECT_EQ(plan.transfers[0].target, nat(dst.path() + "/new.jpg"));
    EXPECT_EQ(plan.refused, QStringList({"Old.JPG", "folder.jpg", "NEW.jpg", "missing.jpg"}));

    EXPECT_TRUE(CarryOutDrop(plan, false).isEmpty());
    EXPECT_TRUE(QFile::exists(dst.path() + "/new.jpg"));
    EXPECT_TRUE(QFile::exists(src.path() + "/new.jpg"));
    QFile kept(dst.path() + "/old.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST(CarryOutDrop, MoveTakesTheFileAndNeverOverwrites) {
    QTemporaryDir src, dst;
    touch(src.path() + "/a.jpg", "A");
    touch(src.path() + "/b.jpg", "B");
    const QString folder = nat(dst.path());
    const DropPlan plan =
        PlanFolderDrop({src.path() + "/a.jpg", src.path() + "/b.jpg"}, folder, {});
    // b.jpg appears after the plan was made: it must survive.
    touch(dst.path() + "/b.jpg", "theirs");
    EXPECT_EQ(CarryOutDrop(plan, true), QStringList({"b.jpg"}));
    EXPECT_FALSE(QFile::exists(src.path() + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(dst.path() + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(src.path() + "/b.jpg"));
    QFile theirs(dst.path() + "/b.jpg");
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs"));
}

// ---- thumbnails --------------------------------------------------------------------------

namespace {

QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

} // namespace

struct ThumbCase {
    const char* file;
    const char* format;
    int w, h;
};

class MakeThumbnailOf : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(MakeThumbnailOf, FitsTheBoxAndKnowsThePictureSize) {
    QTemporaryDir tmp;
    const ThumbCase c = GetParam();
    const QString path = tmp.path() + "/" + c.file;
    ASSERT_TRUE(pattern(c.w, c.h).save(path, c.format));
    const QSize box(128, 128);
    const Thumbnail t = MakeThumbnail(path, box);
    EXPECT_EQ(t.pictureSize, QSize(c.w, c.h));
    EXPECT_EQ(ReadPictureSize(path), QSize(c.w, c.h));
    ASSERT_FALSE(t.image.isNull());
    EXPECT_EQ(t.image.size(), FitInto(QSize(c.w, c.h), box));
    // The colours survive the reduced decode: left is dark in red, right is bright.
    const QImage img = t.image.convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(qRed(img.pixel(0, img.height() / 2)), 60);
    EXPECT_GT(qRed(img.pixel(img.width() - 1, img.height() / 2)), 190);
}

INSTANTIATE_TEST_SUITE_P(Table, MakeThumbnailOf,
                         ::testing::Values(ThumbCase{"big.jpg", "JPEG", 1600, 1200},
                                           ThumbCase{"tall.jpg", "JPEG", 300, 1000},
                                           ThumbCase{"small.jpg", "JPEG", 40, 30},
                                           ThumbCase{"wide.png", "PNG", 1000, 200},
                                           ThumbCase{"tiny.bmp", "BMP", 10, 20},
                                           ThumbCase{"jpeg-named.png", "JPEG", 500, 400}));

TEST(MakeThumbnail, DamagedFilesGiveNoThumbnailAndNoCrash) {
    QTemporaryDir tmp;
    const QString good = tmp.path() + "/good.jpg";
    ASSERT_TRUE(pattern(800, 600).save(good, "JPEG"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();

    touch(tmp.path() + "/empty.jpg", QByteArray());
    touch(tmp.path() + "/text.jpg", "this is not a picture");
    touch(tmp.path() + "/header-only.jpg", bytes.left(200));
    touch(tmp.path() + "/half.jpg", bytes.left(bytes.size() / 2));
    for (const char* f : {"empty.jpg", "text.jpg", "header-only.jpg", "missing.jpg"})
        EXPECT_TRUE(MakeThumbnail(tmp.path() + "/" + f, QSize(128, 128)).image.isNull()) << f;
    // A cut-off picture gets no thumbnail, as it does not load either; its header still gives
    // its size.
    const Thumbnail half = MakeThumbnail(tmp.path() + "/half.jpg", QSize(128, 128));
    EXPECT_TRUE(half.image.isNull());
    EXPECT_EQ(half.pictureSize, QSize(800, 600));
}

TEST(MakeThumbnail, RefusesAPictureClaimingAHugeSize) {
    // A JPEG whose frame header claims 65000 x 65000 pixels: refused without trying.
    QTemporaryDir tmp;
    QByteArray bytes;
    {
        QImage img = pattern(16, 16);
        const QString p = tmp.path() + "/s.jpg";
        ASSERT_TRUE(img.save(p, "JPEG"));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    bytes[sof + 5] = char(0xFD);
    bytes[sof + 6] = char(0xE8);
    bytes[sof + 7] = char(0xFD);
    bytes[sof + 8] = char(0xE8);
    const QString huge = tmp.path() + "/huge.jpg";
    touch(huge, bytes);
    const Thumbnail t = MakeThumbnail(huge, QSize(128, 128));
    EXPECT_TRUE(t.image.isNull());
    EXPECT_EQ(t.pictureSize, QSize(65000, 65000));
}

TEST(MakeThumbnail, RefusesAProgressiveJpegWhoseCoefficientsWouldNotFit) {
    // A progressive file holds all coefficients of the picture it claims until the last scan,
    // at any decoding scale: a few hundred bytes claiming 30000 x 30000 pixels would take
    // gigabytes on each thumbnail thread.
    QTemporaryDir tmp;
    const QString p = tmp.path() + "/p.jpg";
    {
        QImageWriter writer(p, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(pattern(64, 64)));
    }
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const int sof = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    ASSERT_GT(sof, 0);
    const int side = 30000;
    bytes[sof + 5] = bytes[sof + 7] = char(side >> 8);
    bytes[sof + 6] = bytes[sof + 8] = char(side & 0xFF);
    const QString huge = tmp.path() + "/huge.jpg";
    touch(huge, bytes);
    const Thumbnail t = MakeThumbnail(huge, QSize(128, 128));
    EXPECT_TRUE(t.image.isNull());
    EXPECT_EQ(t.pictureSize, QSize(side, side));
}

#ifdef Q_OS_UNIX
TEST(MakeThumbnail, NeverWaitsOnAPipeOrDeviceWithAPicturesName) {
    // A pipe put where a listed picture was, or a link to one, must not hold a pool thread.
    QTemporaryDir tmp;
    const QString pipe = tmp.path() + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(pipe, tmp.path() + "/link.jpg"));
    ASSERT_TRUE(QFile::link("/dev/zero", tmp.path() + "/zero.png"));
    // Runs work on a thread of its own; when it waits on the pipe, opening the other end
    // frees it, and the test fails instead of hanging.
    const auto promptly = [&](auto work, const char* what) {
        auto done = std::async(std::launch::async, work);
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << what << " waited";
            while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        return done.get();
    };
    for (const char* name : {"pipe.jpg", "link.jpg", "zero.png"}) {
        const QString path = tmp.path() + "/" + name;
        EXPECT_TRUE(promptly([&] { return MakeThumbnail(path, {128, 128}).image; }, name).isNull());
        EXPECT_FALSE(promptly([&] { return ReadPictureSize(path); }, name).isValid());
    }
    // Nor are they listed as pictures.
    for (const FolderEntry& e : ListFolderEntries(tmp.path()))
        ADD_FAILURE() << qPrintable(e.name) << " is listed";
}
#endif

TEST(MakeThumbnail, StopsWhenCancelled) {
    QTemporaryDir tmp;
    const QString p = tmp.path() + "/p.jpg";
    ASSERT_TRUE(pattern(2000, 1500).save(p, "JPEG"));
    EXPECT_TRUE(MakeThumbnail(p, QSize(128, 128), [] { return true; }).image.isNull());
}

// A palette picture with a partly transparent colour keeps that colour's alpha in its
// thumbnail, whether it is shrunk a little or a lot.
TEST(MakeThumbnail, PalettePictureKeepsPartialTransparency) {
    QTemporaryDir dir;
    for (const int side : {200, 600, 3000}) {
        QImage pic(side, side, QImage::Format_Indexed8);
        pic.setColorTable({qRgba(255, 0, 0, 178), qRgba(0, 0, 255, 255)}); // 70 % opaque red
        pic.fill(0);
        const QString path = dir.filePath(QStringLiteral("red%1.png").arg(side));
        ASSERT_TRUE(pic.save(path));
        const kv::Thumbnail t = kv::MakeThumbnail(path, QSize(128, 128));
        ASSERT_FALSE(t.image.isNull()) << side;
        const QColor c = t.image.pixelColor(t.image.width() / 2, t.image.height() / 2);
        EXPECT_EQ(c.red(), 255) << side;
        EXPECT_NEAR(c.alpha(), 178, 2) << side;
    }
}
