#pragma once
// Where a main window goes when it first appears: its designed size where the screen's free
// area holds it, smaller where it does not, centred, and never with its title bar above the top.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kv {

// The client rectangle (inside the frame) of a window whose contents were designed at
// DesignedClient, on a screen whose free area (without task bars and docks) is Available,
// drawn with a frame of Frame around the client area. The client area never goes below
// MinimumClient: a screen too small even for that keeps the frame's left and top edges, the
// title bar included, on the screen and lets the window run over the right and bottom edges.
QRect PlaceWindow(const QSize& DesignedClient, const QRect& Available, const QMargins& Frame,
                  const QSize& MinimumClient = QSize());

// Sizes and centres a top-level window on its screen with PlaceWindow. Before the window is
// first shown its frame is not known yet: the frame the designs were drawn with stands in, and
// once the window is shown it is placed again with its real frame if that one does not fit.
void PlaceOnScreen(QWidget* Window, const QSize& DesignedClient);

} // namespace kv
