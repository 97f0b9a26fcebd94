// A line written with its runs at once reads back exactly as the same runs written one by one;
// and a long page is laid out only where it is drawn, so the lines written after a block and
// the last screen of the page do not lay out everything before them.
#include "ReportPage.h"
#include "ReportPageLayout.h"
#include "ReportPageText.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

using Runs = QList<ReportRun>;

// The page as every paragraph holds it: marked text, tab stops, and the format an empty
// paragraph would be written in.
QStringList Paragraphs(const ReportPage& page) {
    QStringList out;
    const QStringList marked = kvtest::MarkedParagraphs(page.document());
    int i = 0;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next(), ++i) {
        QStringList stops;
        for (qreal stop : kvtest::TabStopsInPoints(block))
            stops << QString::number(stop);
        out << marked.at(i) + QStringLiteral(" |") + stops.join(QLatin1Char(',')) +
                   QStringLiteral("|") + kvtest::ColourMark(block.charFormat());
    }
    return out;
}

void AtOnce(ReportPage& page, const Runs& runs) {
    // RunsLine takes a braced list, as its callers write it; up to six runs here.
    const auto at = [&runs](int i) { return i < runs.size() ? runs.at(i) : ReportRun{}; };
    page.RunsLine({at(0), at(1), at(2), at(3), at(4), at(5)});
}

} // namespace

Q_DECLARE_METATYPE(Runs)

class TestReportPageLines : public QObject {
    Q_OBJECT
private slots:
    void atOnceReadsAsOneByOne_data();
    void atOnceReadsAsOneByOne();
    void atOnceLeavesTheFormatBlackAndPlain();
    void closingLinesAfterABlockLayOutOnlyWhatIsDrawn();
};

void TestReportPageLines::atOnceReadsAsOneByOne_data() {
    QTest::addColumn<QString>("before"); // written with Run first: the line it continues
    QTest::addColumn<Runs>("runs");
    const QString lead = QStringLiteral("\t\tSink Base 36");
    const QString open = QStringLiteral("\t[");
    const QString comma = QStringLiteral(", ");
    const QString close = QStringLiteral("]");
    QTest::newRow("two names in two colours") << QString() << Runs{{lead},
                                                                   {open},
                                                                   {"a.jpg", ReportColour::Blue},
                                                                   {comma},
                                                                   {"b.jpg", ReportColour::Green},
                                                                   {close}};
    QTest::newRow("black names join their neighbours")
        << QString() << Runs{{lead},
                             {open},
                             {"a.jpg", ReportColour::Black},
                             {comma},
                             {"b.jpg", ReportColour::Red},
                             {close}};
    QTest::newRow("empty names leave their place empty")
        << QString() << Runs{{lead},
                             {open},
                             {QString(), ReportColour::Red},
                             {comma},
                             {"b.jpg", ReportColour::Red},
                             {close}};
    QTest::newRow("text alone") << QString() << Runs{{lead}};
    QTest::newRow("nothing but the line break") << QString() << Runs{};
    QTest::newRow("the line ends in a colour")
        << QString() << Runs{{lead}, {"\t\t["}, {"plan.dwg", ReportColour::Red}};
    QTest::newRow("continues an unfinished line")
        << QStringLiteral("half") << Runs{{lead}, {open}, {"a.jpg", ReportColour::Blue}, {close}};
    QTest::newRow("line breaks inside the table's text")
        << QString()
        << Runs{{QStringLiteral("\t\tone\r\ntwo\nthree\rfour")},
                {open},
                {"x\r\ny.jpg", ReportColour::Green},
                {close}};
    QTest::newRow("a colour outside the code")
        << QString() << Runs{{lead}, {open}, {"a.jpg", QColor(10, 20, 30)}, {close}};
}

void TestReportPageLines::atOnceReadsAsOneByOne() {
    QFETCH(QString, before);
    QFETCH(Runs, runs);
    ReportPage expected, actual;
    for (ReportPage* page : {&expected, &actual}) {
        page->SetUp({20, 220, 360, 400});
        page->Line(QStringLiteral("header"));
        if (!before.isEmpty())
            page->Run(before);
    }
    kvtest::WriteRunsOneByOne(expected, runs);
    kvtest::WriteRunsOneByOne(expected, runs); // a second line, after the first one's line break
    expected.Line(QStringLiteral("after"));
    actual.Block([&] {
        AtOnce(actual, runs);
        AtOnce(actual, runs);
    });
    actual.Line(QStringLiteral("after"));
    QCOMPARE(Paragraphs(actual), Paragraphs(expected));
}

void TestReportPageLines::atOnceLeavesTheFormatBlackAndPlain() {
    ReportPage page;
    page.RunsLine({{QStringLiteral("a")}, {QStringLiteral("b"), ReportColour::Red}});
    QCOMPARE(page.CurrentFormat().foreground().color(), ReportColour::Black);
    QCOMPARE(page.CurrentFormat().fontWeight(), int(QFont::Normal));
    page.Run(QStringLiteral("next"));
    QCOMPARE(kvtest::MarkedParagraphs(page.document()), (QStringList{"{k}a{r}b", "{k}next"}));
}

// A layout that places paragraphs by the heights of all before them lays the whole page out
// for the first line written after a block: seconds for a page of a hundred thousand lines.
void TestReportPageLines::closingLinesAfterABlockLayOutOnlyWhatIsDrawn() {
    ReportPage page;
    page.resize(500, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.SetUp({20, 40, 200, 360});
    page.Line(QStringLiteral("Sweeping Graphics for project: P"));
    const int lines = 3000;
    page.Block([&] {
        for (int i = 0; i < lines; ++i)
            page.ColourLine(QStringLiteral("\t\tline %1").arg(i), ReportColour::Green);
    });
    page.Line(QString());
    page.Line(QStringLiteral("DONE."));
    QCoreApplication::processEvents();
    QTextDocument* doc = page.document();
    const QTextBlock middle = doc->findBlockByNumber(lines / 2);
    QCOMPARE(middle.text(), QStringLiteral("\t\tline %1").arg(lines / 2 - 1));
    QVERIFY(!page.Layout()->IsKept(middle));

    // The user goes to the end: the last line is drawn, the middle still not laid out.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    page.viewport()->repaint();
    const QTextBlock done = doc->lastBlock().previous();
    QCOMPARE(done.text(), QStringLiteral("DONE."));
    QVERIFY(page.Layout()->IsKept(done));
    const QRect shown = page.cursorRect(QTextCursor(done));
    QVERIFY(shown.top() >= 0 && shown.bottom() <= page.viewport()->height());
    QVERIFY(!page.Layout()->IsKept(middle));

    // The tab stops reach the screen: a tabbed line starts at the second stop (40 points).
    QTextCursor tabbed(done.previous().previous());
    tabbed.setPosition(tabbed.position() + 2);
    const qreal x = page.cursorRect(tabbed).left();
    QVERIFY(qAbs(x - (40 * 4.0 / 3.0 + doc->documentMargin())) <= 1.0);
}

QTEST_MAIN(TestReportPageLines)
#include "test_report_page_lines.moc"
