#include "ReportPrintJob.h"

#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QtMath>

namespace {

constexpr qreal MarginCm = 2.0;

} // namespace

QRectF ReportPrintJob::TextArea(const QPaintDevice* device) {
    const qreal x = MarginCm / 2.54 * device->logicalDpiX();
    const qreal y = MarginCm / 2.54 * device->logicalDpiY();
    return QRectF(x, y, qMax<qreal>(1, device->width() - 2 * x),
                  qMax<qreal>(1, device->height() - 2 * y));
}

ReportPrintJob::ReportPrintJob(const QTextDocument* page, QPagedPaintDevice* device)
    : FPage(page), FDevice(device), FParagraphs(page->blockCount()) {
    if (!FPainter.begin(device)) {
        FFailed = true;
        return;
    }
    FArea = TextArea(device);
    FRows = ReportPageLayout::RowsFor(page->defaultFont(), device);
}

ReportPrintJob::~ReportPrintJob() {
    if (FPainter.isActive())
        FPainter.end();
}

bool ReportPrintJob::TakeParagraph() {
    for (;;) {
        if (!FPage)
            return false;
        const QTextBlock block = FPage->findBlockByNumber(FNextBlock);
        if (!block.isValid())
            return false;
        if (!block.isVisible()) {
            ++FNextBlock;
            continue;
        }
        FParagraph = std::make_unique<QTextLayout>(block.text(), FPage->defaultFont(), FDevice);
        FParagraph->setFormats(block.textFormats());
        FParagraph->setTextOption(
            ReportPageLayout::ParagraphOption(block, FPage->defaultTextOption(), FArea.width()));
        ReportPageLayout::BreakLines(*FParagraph, 0, FArea.width(), FRows);
        FNextLine = 0;
        return true;
    }
}

bool ReportPrintJob::PrintSheet() {
    if (FFailed || FDone)
        return false;
    if (FSheets > 0 && !FDevice->newPage()) {
        FFailed = true;
        return false;
    }
    FPainter.setPen(Qt::black);
    const int rows = qMax(1, qFloor(FArea.height() / FRows.pitch));
    int used = 0;
    while (used < rows) {
        if (!FParagraph && !TakeParagraph())
            break;
        const int lines = FParagraph->lineCount();
        const int take = qMin(lines - FNextLine, rows - used);
        const QPointF origin(FArea.left(), FArea.top() + (used - FNextLine) * FRows.pitch);
        for (int i = FNextLine; i < FNextLine + take; ++i)
            FParagraph->lineAt(i).draw(&FPainter, origin);
        used += take;
        FNextLine += take;
        if (FNextLine >= lines) {
            FParagraph.reset();
            ++FNextBlock;
        }
    }
    // A sheet that ends with the last paragraph is the last one: no empty sheet follows.
    if (!FParagraph && !TakeParagraph())
        FDone = true;
    ++FSheets;
    DrawSheetNumber();
    return true;
}

void ReportPrintJob::DrawSheetNumber() {
    FPainter.setFont(FPage ? FPage->defaultFont() : QFont());
    const QRectF row(FArea.left(), FArea.bottom() + FRows.pitch, FArea.width(), FRows.pitch);
    FPainter.drawText(row, Qt::AlignRight | Qt::AlignTop, QString::number(FSheets));
}

bool ReportPrintJob::Finish() {
    if (!FPainter.isActive())
        return false;
    return FPainter.end() && !FFailed;
}
