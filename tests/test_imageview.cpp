// The image view driven as the user and the crop window drive it: mouse selection, signals,
// and the whole-view operations.

#include "ImageView.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using kv::ImageView;

namespace {

QImage distinctPixels(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba((x * 37 + y * 11) & 0xff, (y * 53 + 7) & 0xff,
                               (x * 3 + y * 101) & 0xff, 255 - ((x + 5 * y) & 0x7f)));
    return img.convertToFormat(format);
}

QRect incl(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r, b));
}

QRect selectionOf(const ImageView& v) {
    return v.hasSelection() ? incl(v.selLeft(), v.selTop(), v.selRight(), v.selBottom()) : QRect();
}

} // namespace

class TestImageView : public QObject {
    Q_OBJECT

    std::unique_ptr<ImageView> view;
    std::unique_ptr<QSignalSpy> changed;

    // The view point over the middle of a picture pixel.
    QPoint at(int px, int py) const {
        const QPointF o = view->pictureOrigin();
        const double z = view->zoom();
        return QPoint(int(o.x() + (px + 0.5) * z), int(o.y() + (py + 0.5) * z));
    }
    void wheel(QPoint at, int notches) {
        QWheelEvent ev(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &ev);
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.get(), (from + to) / 2);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }

private slots:
    void init() {
        view = std::make_unique<ImageView>();
        view->resize(400, 300);
        view->setAutoShrink(true);
        view->setMouseInteract(ImageView::MouseInteract::Select);
        view->setPicture(distinctPixels(200, 150));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        changed = std::make_unique<QSignalSpy>(view.get(), &ImageView::selectionChanged);
    }
    void cleanup() {
        changed.reset();
        view.reset();
    }

    void selectOrdersAndCuts_data() {
        QTest::addColumn<QRect>("corners"); // x1, y1 as topLeft; x2, y2 as bottomRight
        QTest::addColumn<QRect>("expected");
        QTest::newRow("in order") << incl(10, 20, 110, 70) << incl(10, 20, 109, 69);
        QTest::newRow("swapped") << incl(110, 70, 10, 20) << incl(10, 20, 109, 69);
        QTest::newRow("larger than the picture")
            << incl(-20, -40, 220, 190) << incl(0, 0, 199, 149);
        QTest::newRow("empty") << incl(10, 20, 10, 70) << QRect();
        QTest::newRow("beside the picture") << incl(300, 20, 310, 70) << QRect();
    }
    void selectOrdersAndCuts() {
        QFETCH(QRect, corners);
        QFETCH(QRect, expected);
        view->select(1, 1, 5, 5); // replaced by every select
        view->select(corners.left(), corners.top(), corners.right(), corners.bottom());
        QCOMPARE(selectionOf(*view), expected);
        QCOMPARE(view->hasSelection(), !expected.isNull());
        QCOMPARE(changed->count(), 0); // only the user's mouse actions are reported
    }

    void isEmptyRule_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("empty");
        QTest::newRow("none") << QSize() << true;
        QTest::newRow("1 x 1") << QSize(1, 1) << true;
        QTest::newRow("1 x 5") << QSize(1, 5) << false;
        QTest::newRow("2 x 1") << QSize(2, 1) << false;
        QTest::newRow("2 x 2") << QSize(2, 2) << false;
    }
    void isEmptyRule() {
        QFETCH(QSize, size);
        QFETCH(bool, empty);
        view->setPicture(size.isEmpty() ? QImage() : distinctPixels(size.width(), size.height()));
        QCOMPARE(view->isEmpty(), empty);
    }

    void setPictureRemovesTheSelection() {
        view->select(10, 10, 50, 50);
        view->setPicture(distinctPixels(30, 30));
        QVERIFY(!view->hasSelection());
    }

    void pictureReplacedThroughTheReferenceIsFittedOnTheNextPaint() {
        view->select(100, 100, 200, 150);
        view->picture() = distinctPixels(800, 120);
        view->repaint();
        QCOMPARE(view->zoom(), 0.5);
        QCOMPARE(selectionOf(*view), incl(100, 100, 199, 119));
    }

    void drawFreeWithTheMouse() {
        view->deselect();
        drag(at(10, 20), at(60, 60));
        QCOMPARE(selectionOf(*view), incl(10, 20, 60, 60));
        QCOMPARE(changed->count(), 1);
        // drawn up and to the left of the press
        view->deselect();
        drag(at(60, 60), at(10, 20));
        QCOMPARE(selectionOf(*view), incl(10, 20, 60, 60));
        QCOMPARE(changed->count(), 2);
    }

    void drawKeepsTheRatio() {
        view->setSelectionAspect(0.5);
        drag(at(10, 20), at(60, 30));
        // 51 wide: 25.5 rounds to the even 26
        QCOMPARE(selectionOf(*view), incl(10, 20, 60, 45));
        QCOMPARE(changed->count(), 1);
    }

    void drawStopsAtThePicturesEdge() {
        drag(at(150, 100), QPoint(399, 299));
        QCOMPARE(selectionOf(*view), incl(150, 100, 199, 149));
    }

    void clickWithoutDraggingRemovesTheSelection_data() {
        QTest::addColumn<QPoint>("pixel");
        QTest::newRow("inside") << QPoint(30, 30);
        QTest::newRow("outside") << QPoint(150, 120);
    }
    void clickWithoutDraggingRemovesTheSelection() {
        QFETCH(QPoint, pixel);
        view->select(10, 10, 50, 50);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(pixel.x(), pixel.y()));
        QVERIFY(!view->hasSelection());
        QCOMPARE(changed->count(), 1);
    }

    void moveInsideKeepsTheSize() {
        view->select(10, 10, 50, 50);
        drag(at(20, 20), at(50, 35));
        QCOMPARE(selectionOf(*view), incl(40, 25, 79, 64));
        QCOMPARE(changed->count(), 1);
        drag(at(50, 35), at(199, 149)); // far past the bottom-right corner
        QCOMPARE(selectionOf(*view), incl(160, 110, 199, 149));
        QCOMPARE(changed->count(), 2);
    }

    void resizeFromTheCornerKeepsTheRatio() {
        view->setSelectionAspect(0.5);
        view->select(20, 20, 120, 70);
        const QPointF o = view->pictureOrigin();
        const QPoint corner(int(o.x()) + 120, int(o.y()) + 70); // the outline's bottom-right
        drag(corner, corner + QPoint(40, 0));
        QCOMPARE(selectionOf(*view), incl(20, 20, 159, 89));
        QCOMPARE(changed->count(), 1);
    }

    void resizeFromAnEdgeWhenFree() {
        view->select(20, 20, 120, 70);
        const QPointF o = view->pictureOrigin();
        const QPoint right(int(o.x()) + 120, int(o.y()) + 45); // the middle of the right side
        drag(right, right + QPoint(30, 25));
        QCOMPARE(selectionOf(*view), incl(20, 20, 149, 69));
    }

    void fixedBoxIsPlacedByAClickAndOnlyMoved() {
        view->setSelectionAspect(0);
        view->setFixedSelectionSize(40, 30);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(5, 5));
        QCOMPARE(selectionOf(*view), incl(0, 0, 39, 29)); // centred on the click, kept inside
        QCOMPARE(changed->count(), 1);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(100, 80));
        QCOMPARE(selectionOf(*view), incl(80, 65, 119, 94));
        // a drag from the box's corner moves it: the box has no handles
        const QPointF o = view->pictureOrigin();
        const QPoint corner(int(o.x()) + 120, int(o.y()) + 95);
        drag(corner - QPoint(1, 1), corner + QPoint(20, 10));
        QCOMPARE(selectionOf(*view), incl(101, 76, 140, 105));
        QCOMPARE(changed->count(), 3);
    }

    void fixedBoxOfNoSizeSelectsNothing() {
        view->setSelectionAspect(0);
        view->setFixedSelectionSize(0, 30);
        view->select(10, 10, 50, 50);
        drag(at(20, 20), at(60, 60));
        QVERIFY(!view->hasSelection());
        QCOMPARE(changed->count(), 1);
    }

    void noMouseInteractionLeavesTheSelection() {
        view->setMouseInteract(ImageView::MouseInteract::None);
        view->select(10, 10, 50, 50);
        drag(at(60, 60), at(100, 100));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(20, 20));
        QCOMPARE(selectionOf(*view), incl(10, 10, 49, 49));
        QCOMPARE(changed->count(), 0);
    }

    void shrunkPictureIsSelectedInPicturePixels() {
        view->setPicture(distinctPixels(800, 600));
        QCOMPARE(view->zoom(), 0.5);
        drag(at(100, 100), at(300, 200));
        const QRect sel = selectionOf(*view);
        QVERIFY2(qAbs(sel.left() - 100) <= 1 && qAbs(sel.right() - 300) <= 1 &&
                     qAbs(sel.top() - 100) <= 1 && qAbs(sel.bottom() - 200) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(sel.left())
                                .arg(sel.top())
                                .arg(sel.right())
                                .arg(sel.bottom())));
    }

    void autoShrinkFitsLargePicturesOnly() {
        view->setPicture(distinctPixels(800, 600));
        QCOMPARE(view->zoom(), 0.5);
        QCOMPARE(view->pictureOrigin(), QPointF(0, 0));
        view->setPicture(distinctPixels(100, 50));
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->pictureOrigin(), QPointF(150, 125)); // centred
        view->setAutoShrink(false);
        view->setPicture(distinctPixels(800, 600));
        QCOMPARE(view->zoom(), 1.0);
    }

    void wheelZoomsAboutTheMouse() {
        view->setAutoShrink(false);
        view->setPicture(distinctPixels(800, 600));
        const QPoint mouse = at(50, 40);
        const QPoint before = view->pixelAt(mouse);
        QWheelEvent wheel(mouse, view->mapToGlobal(mouse), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
        QCOMPARE(view->zoom(), 1.25);
        QCOMPARE(view->pixelAt(mouse), before);
        QWheelEvent back(mouse, view->mapToGlobal(mouse), QPoint(), QPoint(0, -240), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &back);
        QCOMPARE(view->zoom(), 0.8);
    }

    void zoomedPictureIsScrolledAndSelectedInPicturePixels() {
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        view->setPicture(distinctPixels(800, 600));
        QVERIFY(h->isHidden() && v->isHidden()); // fitted: nothing to scroll
        QCOMPARE(view->pictureArea(), view->rect());

        wheel(view->rect().center(), 7);
        QVERIFY(view->zoom() > 2);
        QVERIFY(h->isVisible() && v->isVisible());
        const QRect area = view->pictureArea();
        QVERIFY(area.width() < view->width() && area.height() < view->height());
        QCOMPARE(h->maximum(), qRound(800 * view->zoom()) - area.width());
        QCOMPARE(v->maximum(), qRound(600 * view->zoom()) - area.height());

        // Scrolled to the far corner, the picture's last pixel sits in the area's last one.
        h->triggerAction(QAbstractSlider::SliderToMaximum);
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(view->pixelAt(area.bottomRight()), QPoint(799, 599));
        QVERIFY(area.contains(at(700, 520)) && area.contains(at(760, 570)));
        drag(at(700, 520), at(760, 570));
        QCOMPARE(changed->count(), 1);
        const QRect drawn = selectionOf(*view);
        QVERIFY2(qAbs(drawn.left() - 700) <= 1 && qAbs(drawn.top() - 520) <= 1 &&
                     qAbs(drawn.right() - 760) <= 1 && qAbs(drawn.bottom() - 570) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(drawn.left())
                                .arg(drawn.top())
                                .arg(drawn.right())
                                .arg(drawn.bottom())));

        // Scrolling moves the view, not the selection; its handle is found where it is shown.
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(selectionOf(*view), drawn);
        const double z = view->zoom();
        const QPointF o = view->pictureOrigin();
        const QPoint corner(qRound(o.x() + (drawn.right() + 1) * z),
                            qRound(o.y() + (drawn.bottom() + 1) * z));
        QVERIFY(area.contains(corner));
        drag(corner, corner - QPoint(qRound(30 * z), qRound(20 * z)));
        const QRect resized = selectionOf(*view);
        QCOMPARE(resized.topLeft(), drawn.topLeft());
        QVERIFY2(qAbs(resized.right() - (drawn.right() - 30)) <= 1 &&
                     qAbs(resized.bottom() - (drawn.bottom() - 20)) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(resized.right()).arg(resized.bottom())));

        // A new picture is fitted again and the bars go.
        view->setPicture(distinctPixels(800, 600));
        QVERIFY(h->isHidden() && v->isHidden());
        QCOMPARE(view->zoom(), 0.5);
    }

    void palettePictureKeepsItsTransparencyAtEveryZoom_data() {
        QTest::addColumn<int>("side"); // the 400 x 300 view shows it at 300 / side
        QTest::newRow("own size") << 200;
        QTest::newRow("half") << 600;
        QTest::newRow("a quarter") << 1200;
        QTest::newRow("a tenth") << 3000;
    }
    void palettePictureKeepsItsTransparencyAtEveryZoom() {
        QFETCH(int, side);
        QImage pic(side, side, QImage::Format_Indexed8);
        pic.setColorTable({qRgba(255, 0, 0, 178), qRgba(0, 0, 255, 255)}); // 70 % opaque red
        pic.fill(0);
        view->setBackground(Qt::white);
        view->setPicture(pic);
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint middle =
            (view->pictureOrigin() + QPointF(side, side) * view->zoom() / 2).toPoint();
        const QColor seen(shot.pixel(middle));
        // Red at 178/255 over white.
        QCOMPARE(seen.red(), 255);
        QVERIFY2(qAbs(seen.green() - 77) <= 2 && qAbs(seen.blue() - 77) <= 2,
                 qPrintable(QStringLiteral("zoom %1: %2").arg(view->zoom()).arg(seen.name())));
    }

    void paintsPictureBackgroundAndATwoColourOutline() {
        view->setBackground(QColor(0, 0, 128));
        view->setSelectionColor2(QColor(255, 0, 0));
        view->setSelectionAspect(0); // no handles over the outline
        view->select(20, 30, 120, 100);
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint o = view->pictureOrigin().toPoint();
        QCOMPARE(QColor(shot.pixel(2, 2)), QColor(0, 0, 128));
        QCOMPARE(shot.pixel(o + QPoint(5, 5)), view->picture().pixel(5, 5));
        int black = 0, red = 0, other = 0;
        for (int x = 25; x < 115; ++x) {
            const QRgb p = shot.pixel(o.x() + x, o.y() + 30);
            black += p == qRgb(0, 0, 0);
            red += p == qRgb(255, 0, 0);
            other += p != qRgb(0, 0, 0) && p != qRgb(255, 0, 0);
        }
        QVERIFY(black > 20);
        QVERIFY(red > 20);
        QCOMPARE(other, 0);
    }

    void blankKeepsTheParameters() {
        view->params().FileName = QStringLiteral("beach.jpg");
        view->params().JpegProgressive = true;
        view->setBackground(QColor(10, 200, 30));
        view->select(1, 1, 20, 20);
        view->blank();
        QCOMPARE(view->picture().size(), QSize(1, 1));
        QCOMPARE(QColor(view->picture().pixel(0, 0)), QColor(10, 200, 30));
        QVERIFY(view->isEmpty());
        QVERIFY(!view->hasSelection());
        QCOMPARE(view->params().FileName, QStringLiteral("beach.jpg"));
        QVERIFY(view->params().JpegProgressive);
    }

    void assignFromCopiesAlphaBackgroundAndParameters() {
        ImageView source;
        QImage pic = distinctPixels(7, 5, QImage::Format_ARGB32);
        pic.setPixel(3, 2, qRgba(1, 2, 3, 0));
        source.setPicture(pic);
        source.setBackground(QColor(1, 2, 250));
        source.params().FileName = QStringLiteral("holiday.beach.png");
        source.params().JpegMarkers = {{0xE1, QByteArray("Exif\0\0", 6)}};
        view->select(1, 1, 5, 5);
        view->assignFrom(source);
        QCOMPARE(view->picture().format(), QImage::Format_ARGB32);
        QCOMPARE(view->picture(), pic);
        QCOMPARE(qAlpha(view->picture().pixel(3, 2)), 0);
        QCOMPARE(view->background(), QColor(1, 2, 250));
        QCOMPARE(view->params().FileName, QStringLiteral("holiday.beach.png"));
        QCOMPARE(view->params().JpegMarkers, source.params().JpegMarkers);
        QVERIFY(!view->hasSelection());
        QCOMPARE(source.picture(), pic);
    }

    void copySelectionTakesPixelsAndBackgroundButNotParameters() {
        ImageView finalView;
        finalView.params().FileName = QStringLiteral("earlier.jpg");
        view->setPicture(distinctPixels(10, 8, QImage::Format_Grayscale8));
        view->setBackground(QColor(50, 60, 70));
        view->params().FileName = QStringLiteral("source.jpg");
        view->select(2, 1, 5, 3);
        finalView.copySelectionFrom(*view);
        QCOMPARE(finalView.picture().size(), QSize(3, 2));
        QCOMPARE(finalView.picture().format(), QImage::Format_Grayscale8);
        QCOMPARE(finalView.picture(), view->picture().copy(2, 1, 3, 2));
        QCOMPARE(finalView.background(), QColor(50, 60, 70));
        QCOMPARE(finalView.params().FileName, QStringLiteral("earlier.jpg"));

        view->select(4, 4, 5, 5);
        finalView.copySelectionFrom(*view);
        QCOMPARE(finalView.picture().size(), QSize(1, 1));
        QVERIFY(finalView.isEmpty());
    }

    void turnAndCanvasOnTheView() {
        view->setPicture(distinctPixels(4, 3, QImage::Format_ARGB32));
        const QImage before = view->picture();
        view->quarterTurn(90);
        QCOMPARE(view->picture().size(), QSize(3, 4));
        view->quarterTurn(270);
        QCOMPARE(view->picture(), before);
        view->setBackground(Qt::white);
        view->enlargeCanvas(4, 6);
        QCOMPARE(view->picture().size(), QSize(4, 6));
        QCOMPARE(view->picture().pixel(0, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(view->picture().pixel(2, 2), before.pixel(2, 1));
    }
};

QTEST_MAIN(TestImageView)
#include "test_imageview.moc"
