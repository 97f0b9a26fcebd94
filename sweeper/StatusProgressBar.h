#pragma once
#include <QProgressBar>

// The run's progress bar. A phase with nothing to do sets the maximum to 0; Qt would then draw
// its moving "busy" bar, as if work were going on, where the user should see an empty bar.
class TStatusProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    // What the bar shows: the empty bar when the range is empty.
    bool showsEmpty() const { return maximum() <= minimum(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
