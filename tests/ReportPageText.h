#pragma once
// Reads a report page back as the user sees it: one text per paragraph, each run of text
// preceded by a mark of its colour and weight when they change ({k} black, {g} green, {b} blue,
// {r} red; upper case for bold), so a test compares text, colour and weight in one string.

#include "ReportPage.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace kvtest {

inline QString ColourMark(const QTextCharFormat& format) {
    const QColor c = format.foreground().color();
    QString letter;
    if (c == QColor(0, 0, 0))
        letter = QStringLiteral("k");
    else if (c == QColor(0, 128, 0))
        letter = QStringLiteral("g");
    else if (c == QColor(0, 0, 255))
        letter = QStringLiteral("b");
    else if (c == QColor(255, 0, 0))
        letter = QStringLiteral("r");
    else
        letter = c.name();
    if (format.fontWeight() >= QFont::Bold)
        letter = letter.toUpper();
    return QLatin1Char('{') + letter + QLatin1Char('}');
}

// Every paragraph of the page with its marks; the last entry is the line the page stands on
// (empty after a closing line break).
inline QStringList MarkedParagraphs(const QTextDocument* doc) {
    QStringList out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString text;
        QString last;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString mark = ColourMark(fragment.charFormat());
            if (mark != last)
                text += mark;
            last = mark;
            text += fragment.text();
        }
        out << text;
    }
    return out;
}

// The page's lines as plain text.
inline QStringList PlainLines(const QTextDocument* doc) {
    return doc->toPlainText().split(QLatin1Char('\n'));
}

// Tab stops of one paragraph, in points.
inline QList<qreal> TabStopsInPoints(const QTextBlock& block) {
    QList<qreal> points;
    for (const QTextOption::Tab& tab : block.blockFormat().tabPositions())
        points << qRound(tab.position * 3.0 / 4.0 * 100.0) / 100.0;
    return points;
}

// The runs written one by one, black ones as runs and the others as coloured runs, and the
// line ended by a line break: what a line written with its runs at once must read as.
inline void WriteRunsOneByOne(ReportPage& page, const QList<ReportRun>& runs) {
    for (const ReportRun& run : runs) {
        if (run.colour == ReportColour::Black)
            page.Run(run.text);
        else
            page.ColourRun(run.text, run.colour);
    }
    page.Run(QStringLiteral("\r\n"));
}

} // namespace kvtest
