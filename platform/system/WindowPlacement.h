#pragma once
// Where a main window goes when it first appears: its designed size where the screen's free
// area holds it, smaller where it does not, centred, and never with its title bar above the top.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace kv {

// The client rectangle (inside the frame) of a window whose contents were designed at
// DesignedClient, on a screen whose free area (without task bars and docks) is Available,
// drawn with a frame of Frame around the client area. A window designed at a fixed place
// (DesignedFrameTopLeft, the frame's corner) keeps that place and its size where the free area
// holds it there; otherwise, and for a window designed centred, it is centred. The client area
// never goes below MinimumClient: a screen too small even for that keeps the frame's left and
// top edges, the title bar included, on the screen and lets the window run over the right and
// bottom edges.
QRect PlaceWindow(const QSize& DesignedClient, const QRect& Available, const QMargins& Frame,
                  const QSize& MinimumClient = QSize(),
                  const std::optional<QPoint>& DesignedFrameTopLeft = std::nullopt);

// Sizes and places a top-level window on its screen with PlaceWindow; DesignedScreenPos is the
// frame's designed place relative to the screen's corner, if it has one. Before the window is
// first shown its frame is not known yet: the frame the designs were drawn with stands in, and
// once the window is shown it is placed again with its real frame if that one does not fit.
void PlaceOnScreen(QWidget* Window, const QSize& DesignedClient,
                   const std::optional<QPoint>& DesignedScreenPos = std::nullopt);

} // namespace kv
