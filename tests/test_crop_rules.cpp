// The crop tool's rules, checked without a window.

#include "CropRules.h"
#include "FolderHistory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QSet>
#include <QVariant>
#include <stdexcept>

// ---------------------------------------------------------------- aspect entries

struct AspectCase {
    const char* entry;
    bool flip;
    char separator;
    double aspect;
    TAspectMode mode;
    int fixedWidth, fixedHeight;
};

class ParseAspectTable : public ::testing::TestWithParam<AspectCase> {};

TEST_P(ParseAspectTable, GivesAspectModeAndFixedSize) {
    const AspectCase& c = GetParam();
    const TAspectEntry r =
        ParseAspect(QString::fromUtf8(c.entry), c.flip, QLatin1Char(c.separator));
    EXPECT_NEAR(r.Aspect, c.aspect, 1e-12) << c.entry;
    EXPECT_EQ(r.Mode, c.mode) << c.entry;
    EXPECT_EQ(r.FixedWidth, c.fixedWidth) << c.entry;
    EXPECT_EQ(r.FixedHeight, c.fixedHeight) << c.entry;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ParseAspectTable,
    ::testing::Values(
        AspectCase{"Free hand", false, '.', -1, amFree, 1, 1},
        AspectCase{"Free hand", true, '.', -1, amFree, 1, 1},
        AspectCase{"1:1 Square", false, '.', 1, amRatio, 1, 1},
        AspectCase{"1:1 Square", true, '.', 1, amRatio, 1, 1},
        AspectCase{"1:2", false, '.', 2, amRatio, 1, 1},
        AspectCase{"1:2", true, '.', 0.5, amRatio, 1, 1},
        AspectCase{"1:4", false, '.', 4, amRatio, 1, 1},
        AspectCase{"1:4", true, '.', 0.25, amRatio, 1, 1},
        AspectCase{"2:3", false, '.', 1.5, amRatio, 1, 1},
        AspectCase{"2:3", true, '.', 2.0 / 3.0, amRatio, 1, 1},
        AspectCase{"3:4", false, '.', 4.0 / 3.0, amRatio, 1, 1},
        AspectCase{"3:4", true, '.', 0.75, amRatio, 1, 1},
        AspectCase{"4:5", false, '.', 1.25, amRatio, 1, 1},
        AspectCase{"4:5", true, '.', 0.8, amRatio, 1, 1},
        AspectCase{"4:6 Photo", false, '.', 1.5, amRatio, 1, 1},
        AspectCase{"4:6 Photo", true, '.', 4.0 / 6.0, amRatio, 1, 1},
        AspectCase{"5:7 Photo", false, '.', 1.4, amRatio, 1, 1},
        AspectCase{"5:7 Photo", true, '.', 5.0 / 7.0, amRatio, 1, 1},
        AspectCase{"-Custom-", false, '.', -1, amFree, 1, 1},
        AspectCase{"16:9 wide", false, '.', 0.5625, amRatio, 1, 1},
        AspectCase{"16:9 wide", true, '.', 16.0 / 9.0, amRatio, 1, 1},
        AspectCase{"640x480", false, '.', 0, amFixedSize, 640, 480},
        AspectCase{"640x480", true, '.', 0, amFixedSize, 480, 640},
        AspectCase{"640 x 480 px", false, '.', 0, amFixedSize, 640, 480},
        AspectCase{"640X480", false, '.', -1, amFree, 1, 1},
        AspectCase{"640X480", true, '.', -1, amFree, 1, 1},
        AspectCase{"2.5x3.5", false, '.', 0, amFixedSize, 2, 4},
        AspectCase{"1.5:1", false, '.', 1.0 / 1.5, amRatio, 1, 1},
        AspectCase{"1.5:1", false, ',', 1, amRatio, 1, 1},
        AspectCase{"1,5:1", false, ',', 1.0 / 1.5, amRatio, 1, 1},
        AspectCase{"A:B", false, '.', 1, amRatio, 1, 1},
        AspectCase{"16:", false, '.', 0.0625, amRatio, 1, 1},
        AspectCase{": 9", false, '.', 1, amRatio, 1, 1},
        AspectCase{"Max 800x600", false, '.', 0, amFixedSize, 1, 1},
        AspectCase{"0:4", false, '.', -1, amRatio, 1, 1},
        AspectCase{"4:0", true, '.', -1, amRatio, 1, 1},
        AspectCase{"-4:3", false, '.', -0.75, amRatio, 1, 1},
        AspectCase{"4x", false, '.', -1, amFree, 1, 1},
        AspectCase{" :9 ", true, '.', -1, amFree, 1, 1},
        AspectCase{"", false, '.', -1, amFree, 1, 1},
        // blanks and control characters around the entry and its two numbers are trimmed
        AspectCase{"\t 3 : 4\r\n", false, '.', 4.0 / 3.0, amRatio, 1, 1},
        // a ":" wins over an "x" wherever the two stand
        AspectCase{"2x3:4", false, '.', 1, amRatio, 1, 1},
        // right number fails: the left one stands, B stays 1
        AspectCase{"3xabc", false, '.', 0, amFixedSize, 3, 1},
        AspectCase{"1e1:5", false, '.', 0.5, amRatio, 1, 1},
        // a value beyond a double's range fails like any other bad number
        AspectCase{"1e400:2", false, '.', 1, amRatio, 1, 1}));

struct FloatCase {
    const char* text;
    char separator;
    bool ok;
    double value;
};

class TextToFloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TextToFloatTable, AcceptsOnlyTheRunTimeForm) {
    const FloatCase& c = GetParam();
    double v = -123;
    EXPECT_EQ(TextToFloat(QString::fromLatin1(c.text), QLatin1Char(c.separator), v), c.ok)
        << c.text;
    if (c.ok)
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    else
        EXPECT_EQ(v, -123) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToFloatTable,
    ::testing::Values(FloatCase{"16", '.', true, 16}, FloatCase{"+2.5", '.', true, 2.5},
                      FloatCase{"-0,25", ',', true, -0.25}, FloatCase{"2.5", ',', false, 0},
                      FloatCase{"1.2.3", '.', false, 0}, FloatCase{"1e3", '.', true, 1000},
                      FloatCase{"1E-2", '.', true, 0.01}, FloatCase{"1e", '.', false, 0},
                      FloatCase{"", '.', false, 0}, FloatCase{".", '.', false, 0},
                      FloatCase{"1,000", '.', false, 0}, FloatCase{"0x10", '.', false, 0},
                      FloatCase{"inf", '.', false, 0}, FloatCase{"5 ", '.', false, 0},
                      FloatCase{"1e999", '.', false, 0}));

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
    EXPECT_EQ(RoundHalfEven(426.666), 427);
    EXPECT_EQ(RoundHalfEven(4.5), 4);
    EXPECT_EQ(RoundHalfEven(7.5), 8);
    EXPECT_EQ(RoundHalfEven(1e20), INT_MAX);
    EXPECT_EQ(RoundHalfEven(-1e20), INT_MIN);
}

// ---------------------------------------------------------------- selection placement

struct PlacementCase {
    const char* name;
    double aspect;
    int w, h, fixedW, fixedH;
    bool place, fixed;
    int x1, y1, x2, y2;
};

class AspectSelectionTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(AspectSelectionTable, PlacesTheCentredRectangle) {
    const PlacementCase& c = GetParam();
    const TSelectionRequest r = AspectSelection(c.aspect, c.w, c.h, c.fixedW, c.fixedH);
    ASSERT_EQ(r.Place, c.place) << c.name;
    if (!c.place)
        return;
    EXPECT_EQ(r.Fixed, c.fixed) << c.name;
    EXPECT_EQ(r.X1, c.x1) << c.name;
    EXPECT_EQ(r.Y1, c.y1) << c.name;
    EXPECT_EQ(r.X2, c.x2) << c.name;
    EXPECT_EQ(r.Y2, c.y2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AspectSelectionTable,
    ::testing::Values(
        PlacementCase{"640x480 16:9", 0.5625, 640, 480, 1, 1, true, false, 0, 60, 640, 420},
        PlacementCase{"640x480 4:6", 1.5, 640, 480, 1, 1, true, false, 160, 0, 480, 480},
        PlacementCase{"640x480 4:6 flip", 4.0 / 6.0, 640, 480, 1, 1, true, false, 0, 26, 640, 453},
        PlacementCase{"400x600 2:3 equal", 1.5, 400, 600, 1, 1, true, false, 0, 0, 400, 600},
        PlacementCase{"5x10 2:1 half", 0.5, 5, 10, 1, 1, true, false, 0, 4, 5, 6},
        PlacementCase{"fixed inside", 0, 800, 600, 640, 480, true, true, 80, 60, 720, 540},
        PlacementCase{"fixed larger", 0, 600, 400, 640, 480, true, true, -20, -40, 620, 440},
        PlacementCase{"fixed odd surplus", 0, 80, 80, 101, 101, true, true, -10, -10, 91, 91},
        PlacementCase{"default 100 box", 0, 640, 480, 100, 100, true, true, 270, 190, 370, 290},
        PlacementCase{"free hand", -1, 640, 480, 1, 1, false, false, 0, 0, 0, 0},
        PlacementCase{"negative ratio", -0.75, 640, 480, 1, 1, false, false, 0, 0, 0, 0},
        PlacementCase{"no picture", 1, 0, 0, 1, 1, false, false, 0, 0, 0, 0}));

// ---------------------------------------------------------------- layout

TEST(Layout, DesignedSizeGivesTheDesignedPositions) {
    TLayoutInput in;
    in.pnlTopWidth = 944;
    in.ieFoldersWidth = 320;
    in.pnlBtnPreviewWidth = 619;
    const TLayout l = ComputeLayout(in);
    EXPECT_EQ(l.sbTrashLeft, 917);
    EXPECT_EQ(l.comboMruPathLeft, 323);
    EXPECT_EQ(l.comboMruPathWidth, 590);
    EXPECT_EQ(l.btnFitLeft, 540);
    EXPECT_EQ(l.btnCropLeft, 461);
    EXPECT_EQ(l.sbRightLeft, 430);
    EXPECT_EQ(l.sbLeftLeft, 403);
    EXPECT_EQ(l.btnReplaceLeft, 540);
    EXPECT_EQ(l.btnCropToClipBdLeft, 461);
    EXPECT_EQ(l.btnCropToDesktopLeft, 382);
    EXPECT_EQ(l.btnCropToFileLeft, 303);
}

TEST(Layout, HistoryBoxFollowsTheSplitterWithNoLowerBound) {
    TLayoutInput in;
    in.pnlTopWidth = 944;
    in.ieFoldersWidth = 900;
    in.pnlBtnPreviewWidth = 40;
    const TLayout l = ComputeLayout(in);
    EXPECT_EQ(l.comboMruPathLeft, 903);
    EXPECT_EQ(l.comboMruPathWidth, 10);
    in.ieFoldersWidth = 920;
    EXPECT_EQ(ComputeLayout(in).comboMruPathWidth, -10);
    EXPECT_EQ(ComputeLayout(in).btnFitLeft, -39);
}

// ---------------------------------------------------------------- fit

struct FitCase {
    const char* name;
    double aspect;
    int w, h;
    bool changed;
    int nw, nh, x, y;
};

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, GivesSizeAndOffsets) {
    const FitCase& c = GetParam();
    const TFitCanvas f = FitCanvas(c.aspect, c.w, c.h);
    EXPECT_EQ(f.Changed, c.changed) << c.name;
    EXPECT_EQ(f.Width, c.nw) << c.name;
    EXPECT_EQ(f.Height, c.nh) << c.name;
    EXPECT_EQ(f.X, c.x) << c.name;
    EXPECT_EQ(f.Y, c.y) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitTable,
    ::testing::Values(FitCase{"400x300 4:6", 1.5, 400, 300, true, 400, 600, 0, 150},
                      FitCase{"300x400 1:2 flip", 0.5, 300, 400, true, 800, 400, 250, 0},
                      FitCase{"3x2 2:3 (4.5 to 4)", 1.5, 3, 2, true, 3, 4, 0, 1},
                      FitCase{"5x3 2:3 (7.5 to 8)", 1.5, 5, 3, true, 5, 8, 0, 2},
                      FitCase{"640x480 square", 1, 640, 480, true, 640, 640, 0, 80},
                      FitCase{"480x640 square", 1, 480, 640, true, 640, 640, 80, 0},
                      FitCase{"equal ratio", 0.75, 640, 480, false, 640, 480, 0, 0},
                      FitCase{"negative ratio", -0.75, 640, 480, false, 640, 480, 0, 0},
                      FitCase{"minus one ratio", -1, 640, 480, false, 640, 480, 0, 0},
                      FitCase{"blank 1x1 with 1:4", 4, 1, 1, true, 1, 4, 0, 1},
                      FitCase{"wider ratio adds side margins", 0.5, 100, 100, true, 200, 100, 50,
                              0}));

// ---------------------------------------------------------------- save name proposal

TEST(ProposeSaveName, CutsTheExtensionOfTheFileNamePartOnly) {
    const QString s = QDir::separator();
    const QString pics = s + "Pics" + s;
    EXPECT_EQ(ProposeSaveName(pics + "beach.jpg", 1), pics + "beach_CR1");
    EXPECT_EQ(ProposeSaveName(pics + "beach.jpg", 2), pics + "beach_CR2");
    EXPECT_EQ(ProposeSaveName(pics + "holiday.beach.png", 1), pics + "holiday.beach_CR1");
    EXPECT_EQ(ProposeSaveName(s + "a.dir" + s + "noext", 3), s + "a.dir" + s + "noext_CR3");
    EXPECT_EQ(ProposeSaveName(QString(), 1), "_CR1");
    EXPECT_EQ(ProposeSaveName(pics + "Kestrum.jpg", 1), pics + "Kestrum_CR1");
}

TEST(HasExtension, LooksAtTheFileNamePartOnly) {
    const QString s = QDir::separator();
    EXPECT_TRUE(HasExtension(s + "Pics" + s + "a.png"));
    EXPECT_FALSE(HasExtension(s + "Pi.cs" + s + "beach_CR1"));
    EXPECT_TRUE(HasExtension(s + "Pics" + s + "holiday.beach_CR1"));
}

TEST(DesktopNumber, SkipsNamesTheFolderAlreadyHolds) {
    QSet<QString> taken{"kestrum_cr1.jpg", "kestrum_cr2.jpg", "kestrum_cr4.jpg"};
    EXPECT_EQ(FirstFreeDesktopNumber(1, taken), 3);
    EXPECT_EQ(FirstFreeDesktopNumber(4, taken), 5);
    EXPECT_EQ(FirstFreeDesktopNumber(1, QSet<QString>()), 1);
}

TEST(Paths, JoinAndTrailingSeparator) {
    const QString s = QDir::separator();
    EXPECT_EQ(JoinPath(s + "a", "Kestrum.jpg"), s + "a" + s + "Kestrum.jpg");
    EXPECT_EQ(JoinPath(s + "a" + s, "Kestrum.jpg"), s + "a" + s + "Kestrum.jpg");
    EXPECT_EQ(WithoutTrailingSeparator(s + "a" + s), s + "a");
    EXPECT_EQ(WithoutTrailingSeparator(s + "a" + s + s), s + "a" + s);
    EXPECT_EQ(WithoutTrailingSeparator(s + "a"), s + "a");
    EXPECT_EQ(WithoutTrailingSeparator(""), "");
}

// ---------------------------------------------------------------- folder history

// A registry key in memory with typed values and the failures of the real one.
class FakeRegistry {
public:
    enum Kind { Text, Integer, Wide, Binary };
    struct Value {
        Kind kind;
        QVariant data;
    };
    bool keyExists = false;
    bool canOpen = true;
    bool open = false;
    int closes = 0;
    QString failWriteOf;
    QMap<QString, Value> values;

    bool OpenKey(const QString& key, bool canCreate) {
        EXPECT_EQ(key, HistoryKey());
        if (!canOpen || (!keyExists && !canCreate))
            return false;
        keyExists = true;
        open = true;
        return true;
    }
    void CloseKey() {
        open = false;
        ++closes;
    }
    bool ValueExists(const QString& n) const { return values.contains(n); }
    QString ReadString(const QString& n) const {
        if (!values.contains(n))
            return QString();
        if (values[n].kind != Text)
            throw std::runtime_error(
                QStringLiteral("Invalid data type for '%1'").arg(n).toStdString());
        return values[n].data.toString();
    }
    int ReadInteger(const QString& n) const {
        if (!values.contains(n) || values[n].kind == Text || values[n].kind == Binary)
            throw std::runtime_error(
                QStringLiteral("Invalid data type for '%1'").arg(n).toStdString());
        if (values[n].kind == Wide)
            throw std::runtime_error(
                QStringLiteral("Failed to get data for '%1'").arg(n).toStdString());
        return values[n].data.toInt();
    }
    void WriteString(const QString& n, const QString& v) {
        if (n == failWriteOf)
            throw std::runtime_error(
                QStringLiteral("Failed to set data for '%1'").arg(n).toStdString());
        values[n] = {Text, v};
    }
    void WriteInteger(const QString& n, int v) {
        if (n == failWriteOf)
            throw std::runtime_error(
                QStringLiteral("Failed to set data for '%1'").arg(n).toStdString());
        values[n] = {Integer, v};
    }
    bool DeleteValue(const QString& n) { return values.remove(n) > 0; }

    void text(const QString& n, const QString& v) { values[n] = {Text, v}; }
    void integer(const QString& n, int v) { values[n] = {Integer, v}; }
};

static const QString sep = QDir::separator();
static QString folder(const char* name) {
    return sep + "pics" + sep + name;
}

// Only folders named "gone" are missing from the disk.
static bool fakeExists(const QString& path) {
    return !path.contains("gone");
}

class HistoryRead : public ::testing::Test {
protected:
    FakeRegistry reg;
    QStringList entries;
    QString read() { return ReadFolderHistory(reg, entries, fakeExists); }
    void stored(int count, int n) {
        reg.keyExists = true;
        reg.integer("PATHCOUNT", count);
        for (int k = 1; k <= n; ++k)
            reg.text(QStringLiteral("PATH%1").arg(k), folder("f") + QString::number(k));
    }
};

TEST_F(HistoryRead, FirstStartCreatesTheKeyAndReadsNothing) {
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(reg.keyExists);
    EXPECT_EQ(reg.closes, 1);
}

TEST_F(HistoryRead, CountAboveEightReadsTheFirstEight) {
    stored(12, 12);
    reg.text("LASTPATH", folder("f3"));
    EXPECT_EQ(read(), folder("f3"));
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries.first(), folder("f1"));
    EXPECT_EQ(entries.last(), folder("f8"));
}

TEST_F(HistoryRead, CountZeroOrNegativeReadsNone) {
    for (int count : {0, -3}) {
        entries.clear();
        stored(count, 4);
        read();
        EXPECT_TRUE(entries.isEmpty()) << count;
    }
}

TEST_F(HistoryRead, MissingCountReadsNone) {
    reg.keyExists = true;
    reg.text("PATH1", folder("a"));
    read();
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(HistoryRead, SkipsMissingValuesAndVanishedFoldersAndDropsOneSeparator) {
    reg.keyExists = true;
    reg.integer("PATHCOUNT", 5);
    reg.text("PATH1", folder("a") + sep);
    // PATH2 missing
    reg.text("PATH3", folder("gone"));
    reg.text("PATH4", folder("b") + sep + sep);
    reg.text("PATH5", folder("a"));
    read();
    EXPECT_EQ(entries, QStringList({folder("a"), folder("b") + sep, folder("a")}));
}

TEST_F(HistoryRead, KeyThatCannotBeOpenedGivesNothing) {
    reg.canOpen = false;
    stored(3, 3);
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(entries.isEmpty());
}

struct WrongType {
    const char* value;
    FakeRegistry::Kind kind;
    const char* message;
    int entriesBefore;
};

class HistoryWrongType : public ::testing::TestWithParam<WrongType> {};

TEST_P(HistoryWrongType, RaisesTheMessageClosesTheKeyAndKeepsEarlierEntries) {
    const WrongType& c = GetParam();
    FakeRegistry reg;
    reg.keyExists = true;
    reg.integer("PATHCOUNT", 3);
    for (int k = 1; k <= 3; ++k)
        reg.text(QStringLiteral("PATH%1").arg(k), folder("f") + QString::number(k));
    reg.values[c.value] = {c.kind, 5};
    QStringList entries;
    try {
        ReadFolderHistory(reg, entries, fakeExists);
        FAIL() << "no error for " << c.value;
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(reg.open);
    EXPECT_EQ(reg.closes, 1);
    EXPECT_EQ(entries.size(), c.entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HistoryWrongType,
    ::testing::Values(
        WrongType{"LASTPATH", FakeRegistry::Integer, "Invalid data type for 'LASTPATH'", 0},
        WrongType{"PATHCOUNT", FakeRegistry::Text, "Invalid data type for 'PATHCOUNT'", 0},
        WrongType{"PATHCOUNT", FakeRegistry::Binary, "Invalid data type for 'PATHCOUNT'", 0},
        WrongType{"PATHCOUNT", FakeRegistry::Wide, "Failed to get data for 'PATHCOUNT'", 0},
        WrongType{"PATH3", FakeRegistry::Integer, "Invalid data type for 'PATH3'", 2}));

TEST(HistoryRecord, NewFoldersGoOnTopKnownOnesAreSelectedWhereTheyStand) {
    QStringList entries;
    EXPECT_EQ(RecordFolder(entries, folder("a")), 0);
    EXPECT_EQ(RecordFolder(entries, folder("b")), 0);
    EXPECT_EQ(RecordFolder(entries, folder("c")), 0);
    EXPECT_EQ(entries, QStringList({folder("c"), folder("b"), folder("a")}));
    EXPECT_EQ(RecordFolder(entries, folder("A")), 2); // letter case ignored
    EXPECT_EQ(RecordFolder(entries, folder("b")), 1);
    EXPECT_EQ(entries.size(), 3);
    EXPECT_EQ(RecordFolder(entries, "IEF_DESKTOP_FOLDER"), 0);
    EXPECT_EQ(entries.first(), "IEF_DESKTOP_FOLDER");
}

TEST(HistoryWrite, StoresEightAtMostAndTheSelectedOneEvenBeyond) {
    FakeRegistry reg;
    QStringList entries;
    for (int i = 1; i <= 10; ++i)
        entries << folder("f") + QString::number(i);
    WriteFolderHistory(reg, entries, 9);
    EXPECT_EQ(reg.values["LASTPATH"].data.toString(), folder("f10"));
    EXPECT_EQ(reg.values["PATHCOUNT"].kind, FakeRegistry::Integer);
    EXPECT_EQ(reg.values["PATHCOUNT"].data.toInt(), 8);
    EXPECT_EQ(reg.values["PATH8"].data.toString(), folder("f8"));
    EXPECT_FALSE(reg.values.contains("PATH9"));
    EXPECT_EQ(reg.closes, 1);

    // the next run starts in the selected folder and puts it back on top
    QStringList next;
    const QString last = ReadFolderHistory(reg, next, fakeExists);
    EXPECT_EQ(last, folder("f10"));
    EXPECT_EQ(RecordFolder(next, last), 0);
    EXPECT_EQ(next.first(), folder("f10"));
}

TEST(HistoryWrite, StalePathsBeyondTheCountStayAndAreNotRead) {
    FakeRegistry reg;
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << folder("old") + QString::number(i);
    WriteFolderHistory(reg, eight, 0);
    WriteFolderHistory(reg, eight.mid(0, 4), 1);
    EXPECT_EQ(reg.values["PATHCOUNT"].data.toInt(), 4);
    EXPECT_EQ(reg.values["PATH5"].data.toString(), folder("old5"));
    EXPECT_EQ(reg.values["PATH8"].data.toString(), folder("old8"));
    QStringList back;
    ReadFolderHistory(reg, back, fakeExists);
    EXPECT_EQ(back.size(), 4);
}

TEST(HistoryWrite, NothingSelectedStoresAnEmptyLastPath) {
    FakeRegistry reg;
    WriteFolderHistory(reg, QStringList(), -1);
    EXPECT_EQ(reg.values["LASTPATH"].data.toString(), "");
    EXPECT_EQ(reg.values["PATHCOUNT"].data.toInt(), 0);
}

TEST(HistoryWrite, FailedWriteRaisesKeepsEarlierValuesAndClosesTheKey) {
    FakeRegistry reg;
    reg.failWriteOf = "PATH2";
    try {
        WriteFolderHistory(reg, QStringList({folder("a"), folder("b")}), 0);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'PATH2'");
    }
    EXPECT_EQ(reg.values["PATH1"].data.toString(), folder("a"));
    EXPECT_FALSE(reg.open);
}

TEST(HistoryClear, DeletesEveryValueAndThenCloseStoresNothingSelected) {
    FakeRegistry reg;
    QStringList entries;
    for (int i = 1; i <= 8; ++i)
        entries << folder("f") + QString::number(i);
    WriteFolderHistory(reg, entries, 2);
    reg.text("OTHER", "kept");
    ClearStoredHistory(reg);
    EXPECT_EQ(reg.values.keys(), QStringList({"OTHER"}));
    // the waste-bin empties the box too: closing right after stores an empty history
    WriteFolderHistory(reg, QStringList(), -1);
    EXPECT_EQ(reg.values["LASTPATH"].data.toString(), "");
    EXPECT_EQ(reg.values["PATHCOUNT"].data.toInt(), 0);
}

TEST(HistoryClear, MissingKeyIsNotCreated) {
    FakeRegistry reg;
    ClearStoredHistory(reg);
    EXPECT_FALSE(reg.keyExists);
    EXPECT_EQ(reg.closes, 0);
}
