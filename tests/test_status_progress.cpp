#include "StatusProgressBar.h"

#include <QtTest>

// A phase with nothing to do leaves the bar at maximum 0: it must look empty, not busy.
class TestStatusProgress : public QObject {
    Q_OBJECT
private slots:
    void emptyRangeDrawsAnEmptyBar() {
        TStatusProgressBar bar;
        bar.setTextVisible(false);
        bar.resize(120, 16);
        bar.setRange(0, 0);

        QProgressBar empty;
        empty.setTextVisible(false);
        empty.resize(120, 16);
        empty.setRange(0, 1);
        empty.setValue(0);

        QProgressBar busy;
        busy.setTextVisible(false);
        busy.resize(120, 16);
        busy.setRange(0, 0);

        const QImage shown = bar.grab().toImage();
        QCOMPARE(shown, empty.grab().toImage());
        QVERIFY(shown != busy.grab().toImage());
    }

    void ordinaryRangeDrawsAsUsual() {
        TStatusProgressBar bar;
        bar.setTextVisible(false);
        bar.resize(120, 16);
        bar.setRange(0, 4);
        bar.setValue(2);
        QProgressBar plain;
        plain.setTextVisible(false);
        plain.resize(120, 16);
        plain.setRange(0, 4);
        plain.setValue(2);
        QCOMPARE(bar.grab().toImage(), plain.grab().toImage());
    }
};

QTEST_MAIN(TestStatusProgress)
#include "test_status_progress.moc"
