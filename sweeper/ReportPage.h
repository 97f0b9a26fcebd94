#pragma once
// One report page of the sweeper: rich text appended line by line at the end, in black, the
// three code colours and bold, with four tab stops on every paragraph, and blocks that are
// written with redrawing suspended and shown by one repaint. The user may select, copy and edit
// it as any rich edit.
//
// The page has a layout of its own (ReportPageLayout) that lays out only the lines it draws: a
// page of a million lines takes a line at its end, shows its last screen, or takes a new width
// as promptly as a short one.

#include <QColor>
#include <QCoreApplication>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <initializer_list>

class ReportPageLayout;

namespace ReportColour {
inline const QColor Black{0, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Red{255, 0, 0};
} // namespace ReportColour

// A line with its colour, for the lines under a framed title (the listings' legends).
struct ReportLine {
    QString text;
    QColor colour = ReportColour::Black;
};

// A piece of a line in its colour, for a line written with its runs at once.
struct ReportRun {
    QString text;
    QColor colour = ReportColour::Black;
};

class ReportPage : public QTextEdit {
    Q_OBJECT
public:
    explicit ReportPage(QWidget* parent = nullptr);

    // Empties the page; the paragraphs that follow keep the page's tab stops.
    void Clear();
    // Empties the page and gives it these four tab stops, in points.
    void SetUp(const QList<qreal>& tabStopsPoints);
    QList<qreal> TabStopsPoints() const { return FTabStops; }

    // A new last line of the page; an unfinished last line (a run without its line break)
    // is left as it is and the text starts on a line of its own after it.
    void Line(const QString& text);
    void ColourLine(const QString& text, const QColor& colour);
    void BoldLine(const QString& text);
    // Continues the last line; a line break inside the text ("\r\n") ends the line there.
    void Run(const QString& text);
    void ColourRun(const QString& text, const QColor& colour);
    // Continues the last line with the runs, each in its colour and plain, and ends the line:
    // what the runs written one by one and then "\r\n" write, in one call. Neighbouring runs
    // of one colour go in as one piece of text, the line break with the last black one.
    void RunsLine(std::initializer_list<ReportRun> runs);
    // A line of 40 "=", the title, the lines under it, a second line of 40 "=", an empty line.
    void FramedTitle(const QString& title, const QList<ReportLine>& under = {});

    // Redrawing is suspended from the first BeginUpdate to the matching EndUpdate; the last
    // EndUpdate repaints the page once. Calls nest.
    void BeginUpdate();
    void EndUpdate();
    // Ends a suspension that an error left open, however deep, with its one repaint.
    void ResumeUpdates();
    int UpdateDepth() const { return FUpdateDepth; }
    // Repaints made by the end of a suspension, since the page was made.
    int RepaintCount() const { return FRepaints; }

    // The writing of one scan or one listing: suspended redrawing, one repaint at the end,
    // then the message queue runs once. An error in the body still resumes the redrawing
    // (the page shows what was written), and then goes on to the caller.
    template <class F> void Block(F&& body) {
        BeginUpdate();
        try {
            body();
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        QCoreApplication::processEvents();
    }

    // The colour and weight the next text is written in; black and plain between operations.
    QTextCharFormat CurrentFormat() const { return FCurrent; }

    ReportPageLayout* Layout() const { return FLayout; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brackets one writing operation made outside a block.
    class OneOperation {
    public:
        explicit OneOperation(ReportPage& page);
        ~OneOperation();

    private:
        ReportPage& FPage;
        bool FOwnsCaret = false;
    };
    void SaveCaret();
    void RestoreCaret();
    void Write(const QString& text);
    void StartLineIfUnfinished(QTextCursor& cursor);
    QTextCursor& EndCursor();
    static QTextCharFormat PlainFormat();
    QTextCharFormat PlainIn(const QColor& colour) const;
    void WriteIn(const QString& text, const QTextCharFormat& format);
    void RunsLineInPieces(std::initializer_list<ReportRun> runs);

    QList<qreal> FTabStops;
    QTextBlockFormat FParagraph;
    QTextCharFormat FCurrent;
    QTextCharFormat FPlain;
    // Plain formats in the code colours, made once: a format made for every run costs more
    // than the text it carries.
    QList<QTextCharFormat> FColoured;
    QTextCursor FEnd;
    QTextCursor FEditCursor;
    // Colours the names of a line written at once; the text of such a line, kept for the next.
    QTextCursor FPaint;
    QString FLine;
    int FCaretAnchor = 0;
    int FCaretPosition = 0;
    int FUpdateDepth = 0;
    int FRepaints = 0;
    ReportPageLayout* FLayout = nullptr;
};
