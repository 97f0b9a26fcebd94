#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kv {

namespace {

// The frame the window designs were made for: 960 x 800 outside around 944 x 761 inside.
const QMargins DesignFrame(8, 31, 8, 8);

int centredStart(int start, int room, int size) {
    // A window larger than the room keeps its start (its title bar) inside the room.
    return start + std::max(0, (room - size) / 2);
}

QScreen* screenOf(const QWidget* window) {
    if (QScreen* s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry(), client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

bool placeWith(QWidget* window, const QSize& designedClient, const QMargins& frame,
               const std::optional<QPoint>& designedScreenPos) {
    const QScreen* screen = screenOf(window);
    if (!screen)
        return false;
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    std::optional<QPoint> designedAt;
    if (designedScreenPos)
        designedAt = screen->geometry().topLeft() + *designedScreenPos;
    const QRect place =
        PlaceWindow(designedClient, screen->availableGeometry(), frame, minimum, designedAt);
    if (place == window->geometry())
        return false;
    window->setGeometry(place);
    return true;
}

// Places the window once more when it has been shown and the window system has told its real
// frame. The frame comes with the window manager's answer, some time after the event that shows
// the window: it is looked at right after the show and once more a little later. After that the
// size and place are the user's.
class PlaceAgainWhenShown : public QObject {
public:
    PlaceAgainWhenShown(QWidget* window, const QSize& designedClient,
                        const std::optional<QPoint>& designedScreenPos)
        : QObject(window), m_window(window), m_designed(designedClient),
          m_designedPos(designedScreenPos) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { check(); });
            QTimer::singleShot(500, this, [this] {
                check();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check() {
        if (!m_window || !m_window->isVisible())
            return;
        const QScreen* screen = screenOf(m_window);
        if (screen && !screen->availableGeometry().contains(m_window->frameGeometry()))
            placeWith(m_window, m_designed, frameOf(m_window), m_designedPos);
    }

    QPointer<QWidget> m_window;
    QSize m_designed;
    std::optional<QPoint> m_designedPos;
};

} // namespace

QRect PlaceWindow(const QSize& DesignedClient, const QRect& Available, const QMargins& Frame,
                  const QSize& MinimumClient, const std::optional<QPoint>& DesignedFrameTopLeft) {
    const int frameWidth = Frame.left() + Frame.right();
    const int frameHeight = Frame.top() + Frame.bottom();
    if (DesignedFrameTopLeft) {
        const QRect designed(*DesignedFrameTopLeft,
                             DesignedClient.grownBy(QMargins(0, 0, frameWidth, frameHeight)));
        if (Available.contains(designed))
            return designed.marginsRemoved(Frame);
    }
    int width = std::min(DesignedClient.width(), Available.width() - frameWidth);
    int height = std::min(DesignedClient.height(), Available.height() - frameHeight);
    width = std::max({width, MinimumClient.width(), 1});
    height = std::max({height, MinimumClient.height(), 1});
    const int left = centredStart(Available.left(), Available.width(), width + frameWidth);
    const int top = centredStart(Available.top(), Available.height(), height + frameHeight);
    return QRect(left + Frame.left(), top + Frame.top(), width, height);
}

void PlaceOnScreen(QWidget* Window, const QSize& DesignedClient,
                   const std::optional<QPoint>& DesignedScreenPos) {
    if (!Window)
        return;
    const bool shown = Window->isVisible() && Window->windowHandle();
    placeWith(Window, DesignedClient, shown ? frameOf(Window) : DesignFrame, DesignedScreenPos);
    if (!shown)
        new PlaceAgainWhenShown(Window, DesignedClient, DesignedScreenPos);
}

} // namespace kv
