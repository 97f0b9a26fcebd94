// What painting a 24-megapixel picture costs in the view: the first paint after a load (the
// smooth shrink, made once) against the paints while a selection is dragged (cached).
// Usage: bench_imageview [width height]   (run with QT_QPA_PLATFORM=offscreen)

#include "ImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QImage makePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 7, y * 13, (x ^ y) & 0xff);
    }
    return img;
}

double paintMs(kv::ImageView& view) {
    QElapsedTimer t;
    t.start();
    view.repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int w = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int h = argc > 2 ? std::atoi(argv[2]) : 4000;
    kv::ImageView view;
    view.resize(1000, 700);
    view.setAutoShrink(true);
    view.setMouseInteract(kv::ImageView::MouseInteract::Select);
    view.show();
    QApplication::processEvents();

    view.setPicture(makePicture(w, h));
    const double first = paintMs(view);
    double worst = 0, total = 0;
    const int paints = 50;
    for (int i = 0; i < paints; ++i) {
        view.select(i * 10, i * 5, w / 2 + i * 10, h / 2 + i * 5); // as a drag would
        const double ms = paintMs(view);
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("%d x %d picture in a 1000 x 700 view (zoom %.3f)\n", w, h, view.zoom());
    std::printf("  first paint (smooth shrink made once)   %8.2f ms\n", first);
    std::printf("  paints while the selection moves        %8.2f ms average, %.2f ms worst\n",
                total / paints, worst);

    view.setAutoShrink(false); // own size: only the exposed pixels are drawn
    const double own = paintMs(view);
    std::printf("  paint at own size                       %8.2f ms\n", own);
    return 0;
}
