// Where the main windows appear: their designed size where the screen's free area holds it,
// centred, and never over an edge the user could not reach.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct PlacementCase {
    const char* what;
    QSize designed;
    QRect available;
    QMargins frame;
    QSize minimum;
    QRect client; // expected, inside the frame
    std::optional<QPoint> at = std::nullopt; // the frame's designed place, if it has one
};

std::ostream& operator<<(std::ostream& os, const PlacementCase& c) {
    return os << c.what;
}

QRect outer(const QRect& client, const QMargins& frame) {
    return client.marginsAdded(frame);
}

const QMargins designFrame(8, 31, 8, 8);

class PlaceWindowTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceWindowTable, SizeAndPlace) {
    const PlacementCase& c = GetParam();
    const QRect got = kv::PlaceWindow(c.designed, c.available, c.frame, c.minimum, c.at);
    EXPECT_EQ(got, c.client);
    // never larger than designed, unless the minimum asks for it
    EXPECT_LE(got.width(), std::max(c.designed.width(), c.minimum.width()));
    EXPECT_LE(got.height(), std::max(c.designed.height(), c.minimum.height()));
    // the title bar and the left edge can always be reached
    EXPECT_GE(outer(got, c.frame).top(), c.available.top());
    EXPECT_GE(outer(got, c.frame).left(), c.available.left());
    const bool minimumFits =
        c.minimum.width() + c.frame.left() + c.frame.right() <= c.available.width() &&
        c.minimum.height() + c.frame.top() + c.frame.bottom() <= c.available.height();
    if (minimumFits)
        EXPECT_TRUE(c.available.contains(outer(got, c.frame)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceWindowTable,
    ::testing::Values(
        // a large screen: the designed size, centred with its frame
        PlacementCase{"crop tool, 1920 x 1080",
                      {944, 761},
                      {0, 0, 1920, 1080},
                      designFrame,
                      {},
                      {488, 171, 944, 761}},
        // 1366 x 768 with a 40 high task bar: shorter, the frame from the top to the task bar
        PlacementCase{"crop tool, 1366 x 768 task bar",
                      {944, 761},
                      {0, 0, 1366, 728},
                      designFrame,
                      {},
                      {211, 31, 944, 689}},
        PlacementCase{"sweeper, 1366 x 768 task bar",
                      {900, 800},
                      {0, 0, 1366, 728},
                      designFrame,
                      {},
                      {233, 31, 900, 689}},
        // no frame at all (no window manager): the whole height
        PlacementCase{"sweeper, 1366 x 768 frameless",
                      {900, 800},
                      {0, 0, 1366, 768},
                      {},
                      {},
                      {233, 0, 900, 768}},
        // a second screen right of the first, below a top panel: its own coordinates
        PlacementCase{"second screen with top panel",
                      {900, 800},
                      {1920, 27, 1366, 741},
                      QMargins(4, 28, 4, 4),
                      {},
                      {2153, 55, 900, 709}},
        // a narrow screen: narrower too
        PlacementCase{
            "narrow 800 x 600", {944, 761}, {0, 0, 800, 600}, designFrame, {}, {8, 31, 784, 561}},
        // a large font makes the window's least size larger than the screen: the title bar and
        // the left edge stay on it, the window runs over the right and bottom edges
        PlacementCase{"large font, minimum over the screen",
                      {944, 761},
                      {0, 0, 800, 600},
                      designFrame,
                      {850, 620},
                      {8, 31, 850, 620}},
        // a minimum that fits changes nothing
        PlacementCase{"minimum that fits",
                      {944, 761},
                      {0, 0, 1920, 1080},
                      designFrame,
                      {400, 300},
                      {488, 171, 944, 761}},
        // the crop tool's designed place where the screen holds the window there
        PlacementCase{"crop tool at its place, 1920 x 1080",
                      {944, 761},
                      {0, 0, 1920, 1080},
                      designFrame,
                      {},
                      {158, 185, 944, 761},
                      QPoint(150, 154)},
        PlacementCase{"crop tool at its place, 1280 x 1024 exactly holding it",
                      {944, 761},
                      {0, 0, 1110, 954},
                      designFrame,
                      {},
                      {158, 185, 944, 761},
                      QPoint(150, 154)},
        // its place would run below the task bar: centred and shorter instead
        PlacementCase{"crop tool at its place, 1366 x 768 task bar",
                      {944, 761},
                      {0, 0, 1366, 728},
                      designFrame,
                      {},
                      {211, 31, 944, 689},
                      QPoint(150, 154)},
        // an odd surplus goes right and below
        PlacementCase{"odd surplus", {100, 100}, {0, 0, 201, 201}, {}, {}, {50, 50, 100, 100}}));

} // namespace
