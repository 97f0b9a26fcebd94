#pragma once
// Prints a report page a sheet at a time, so that the window can show how far it has got and
// let the user stop between sheets.
//
// A sheet holds the page's text inside a margin of 2 cm on every side, in the page's font as
// the device measures it, with the screen's rules: lines break at words (a word longer than a
// line anywhere) at the width between the margins, every line one pitch below the last, the
// paragraphs' stops at the same points as on screen, every run in its colour and weight. A
// paragraph that does not fit goes on on the next sheet. The sheet's number stands under the
// text, against its right edge.
//
// Paragraphs are taken by their numbers as the job reaches them, so a page that changed in the
// meantime prints what it holds then, never a paragraph that is gone.

#include "ReportPageLayout.h"

#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

class QPagedPaintDevice;

class ReportPrintJob {
public:
    // Begins the job on the device; Failed() tells whether it could not be begun.
    ReportPrintJob(const QTextDocument* page, QPagedPaintDevice* device);
    ~ReportPrintJob();
    ReportPrintJob(const ReportPrintJob&) = delete;
    ReportPrintJob& operator=(const ReportPrintJob&) = delete;

    // Prints the next sheet. False when every paragraph is printed, or the device failed.
    bool PrintSheet();
    // Ends the job; true when the device took every sheet.
    bool Finish();
    bool Failed() const { return FFailed; }
    bool Done() const { return FDone; }
    int SheetsPrinted() const { return FSheets; }
    // How far the job has got, in paragraphs, of how many the page had when the job began.
    int ParagraphsPrinted() const { return FNextBlock; }
    int Paragraphs() const { return FParagraphs; }

    // The text area of a sheet of this device, in its pixels.
    static QRectF TextArea(const QPaintDevice* device);

private:
    // Lays out the paragraph at FNextBlock; false when there is none.
    bool TakeParagraph();
    void DrawSheetNumber();

    QPointer<const QTextDocument> FPage;
    QPagedPaintDevice* FDevice;
    QPainter FPainter;
    QRectF FArea;
    ReportPageLayout::Rows FRows{1, 0};
    std::unique_ptr<QTextLayout> FParagraph;
    int FNextBlock = 0;
    int FNextLine = 0; // of FParagraph, when it goes on from the last sheet
    int FParagraphs = 0;
    int FSheets = 0;
    bool FFailed = false;
    bool FDone = false;
};
