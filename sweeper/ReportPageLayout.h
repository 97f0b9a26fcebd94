#pragma once
// The layout of a report page: paragraph by paragraph, as the library's plain text layout lays
// them out, but a new width reaches only the paragraphs that are drawn from then on.
//
// The library's own layout takes a new width (the page's first showing, a window made wider)
// by visiting every paragraph, and each visit leaves a text layout object with the paragraph,
// some 350 bytes, for good: on a page of a million lines more than the lines themselves. Here a
// paragraph laid out for another width is laid out again when it is next drawn or measured,
// and a paragraph never drawn gets no layout object at all.

#include <QPlainTextDocumentLayout>

class ReportPageLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit ReportPageLayout(QTextDocument* document);

    // The width the paragraphs wrap at, in pixels; 0 or less: no wrapping.
    void SetWidth(qreal width);
    qreal Width() const { return FWidth; }

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Whether the paragraph is laid out, and for the present width.
    bool IsLaidOut(const QTextBlock& block) const;
    void LayOut(const QTextBlock& block);
    qreal LineWidth(const QTextBlock& block) const;
    qreal BlockWidth(const QTextBlock& block) const;
    void SizeChanged();

    qreal FWidth = 0;
    // The widest line laid out since the width was set, or the width if wider.
    qreal FMaximumWidth = 0;
    int FBlockCount = 1;
    // The views answer a change of size by measuring paragraphs, which may lay them out and
    // change the size again: that change is theirs to read, not to be told of once more.
    bool FTellingSize = false;
};
