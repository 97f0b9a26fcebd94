// A line written with its runs at once leaves the very document the same runs written one by
// one leave: the same text, the same character format on every character, the same paragraph
// format and paragraph character format on every paragraph. The line is put in and coloured
// afterwards, so a stretch coloured one character too far, a colour lost at a neighbour of the
// same colour, or a paragraph begun with other stops would show here.
#include "ReportPage.h"
#include "ReportPageText.h"

#include <QTextBlock>
#include <QtTest>

namespace {

using Runs = QList<ReportRun>;

// The document, paragraph by paragraph: text, paragraph format, the format an empty paragraph
// writes in, and the character format of every character.
struct Paragraph {
    QString text;
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    QList<QTextCharFormat> characters;
};

QList<Paragraph> Read(const QTextDocument* doc) {
    QList<Paragraph> out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        Paragraph p{block.text(), block.blockFormat(), block.charFormat(), {}};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (int i = 0; i < fragment.length(); ++i)
                p.characters.append(fragment.charFormat());
        }
        out.append(p);
    }
    return out;
}

void CompareDocuments(const QTextDocument* actual, const QTextDocument* expected) {
    const QList<Paragraph> a = Read(actual);
    const QList<Paragraph> e = Read(expected);
    QCOMPARE(actual->toRawText(), expected->toRawText());
    QCOMPARE(a.size(), e.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QByteArray where = QByteArray::number(i) + ": " + e.at(i).text.toUtf8();
        QCOMPARE(a.at(i).text, e.at(i).text);
        QVERIFY2(a.at(i).format == e.at(i).format, where.constData());
        QVERIFY2(a.at(i).charFormat == e.at(i).charFormat, where.constData());
        QCOMPARE(a.at(i).characters.size(), e.at(i).text.size());
        for (qsizetype c = 0; c < e.at(i).characters.size(); ++c)
            QVERIFY2(a.at(i).characters.at(c) == e.at(i).characters.at(c),
                     (where + " at " + QByteArray::number(c)).constData());
    }
}

// RunsLine takes a braced list, as its callers write it: up to ten runs here, the rest empty.
void AtOnce(ReportPage& page, const Runs& runs) {
    Q_ASSERT(runs.size() <= 10);
    const auto at = [&runs](int i) { return i < runs.size() ? runs.at(i) : ReportRun{}; };
    page.RunsLine({at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9)});
}

// What stands on the page before the lines: a line, then whatever the case leaves unfinished.
using Before = std::function<void(ReportPage&)>;

} // namespace

Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(Before)

class TestReportPageRuns : public QObject {
    Q_OBJECT
private slots:
    void sameDocumentAsRunByRun_data();
    void sameDocumentAsRunByRun();
    void caretStaysWhereTheUserLeftIt();
    void writesOnAPageEmptiedMeanwhile();
};

void TestReportPageRuns::sameDocumentAsRunByRun_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<Runs>("runs");
    const Before nothing = [](ReportPage&) {};
    const QString indent = QStringLiteral("\t\t");
    const QString open = QStringLiteral("\t[");
    const QString comma = QStringLiteral(", ");
    const QString close = QStringLiteral("]");
    using namespace ReportColour;

    QTest::newRow("two names in two colours")
        << nothing << Runs{{indent}, {"Sink Base 36"}, {open}, {"a.jpg", Blue},
                           {comma},  {"b.jpg", Green}, {close}};
    QTest::newRow("all black") << nothing
                               << Runs{{indent}, {"Sink"},         {open}, {"a.jpg", Black},
                                       {comma},  {"b.jpg", Black}, {close}};
    QTest::newRow("one name black, one red")
        << nothing
        << Runs{{indent}, {"Sink"}, {open}, {"a.jpg", Black}, {comma}, {"b.jpg", Red}, {close}};
    QTest::newRow("empty runs among them")
        << nothing << Runs{{QString()},      {indent}, {QString(), Blue}, {"Sink"}, {open},
                           {QString(), Red}, {comma},  {"b.jpg", Red},    {close},  {QString()}};
    QTest::newRow("only empty runs") << nothing << Runs{{QString()}, {QString(), Green}};
    QTest::newRow("no runs at all") << nothing << Runs{};
    QTest::newRow("neighbouring runs of one colour")
        << nothing << Runs{{"lead"}, {"a", Red}, {"b", Red}, {QString(), Blue}, {"c", Red}};
    QTest::newRow("neighbouring runs of different colours")
        << nothing << Runs{{"a", Blue}, {"b", Green}, {"c", Red}, {"d", Blue}, {"e"}};
    QTest::newRow("the line begins and ends in a colour")
        << nothing << Runs{{"plan.dwg", Red}, {"\t\t["}, {"plan.dwg", Red}};
    QTest::newRow("a colour outside the code")
        << nothing << Runs{{indent}, {"a.jpg", QColor(10, 20, 30)}, {comma}, {"b.jpg", Blue}};
    QTest::newRow("a colour like a code colour, made another way")
        << nothing << Runs{{"a"}, {"b", QColor::fromRgbF(0, 0, 1)}, {"c"}};
    QTest::newRow("line breaks inside black runs")
        << nothing << Runs{{"\t\tone\r\ntwo\nthree\rfour"}, {open}, {"a.jpg", Blue}, {"]\r\n"}};
    QTest::newRow("line breaks inside a coloured run")
        << nothing << Runs{{"lead"}, {"x\r\ny.jpg", Green}, {"\n", Red}, {close}};
    QTest::newRow("paragraph separators inside runs")
        << nothing << Runs{{QStringLiteral("a\u2029b")}, {QStringLiteral("c\u2029"), Red}, {close}};
    QTest::newRow("a line separator stays inside the paragraph")
        << nothing << Runs{{QStringLiteral("a\u2028b")}, {"c", Red}};
    QTest::newRow("continues an unfinished black line")
        << Before([](ReportPage& p) { p.Run(QStringLiteral("half")); })
        << Runs{{indent}, {"a.jpg", Blue}, {close}};
    QTest::newRow("continues an unfinished coloured line")
        << Before([](ReportPage& p) { p.ColourRun(QStringLiteral("half"), Red); })
        << Runs{{"a.jpg", Red}, {close}};
    QTest::newRow("continues an unfinished line with a colour first")
        << Before([](ReportPage& p) { p.ColourRun(QStringLiteral("half"), Green); })
        << Runs{{"a.jpg", Blue}, {comma}, {"b.jpg", Green}};
    QTest::newRow("after a bold line")
        << Before([](ReportPage& p) { p.BoldLine(QStringLiteral("\t\tNOT Used: a.jpg")); })
        << Runs{{indent}, {"a.jpg", Red}};
}

void TestReportPageRuns::sameDocumentAsRunByRun() {
    QFETCH(Before, before);
    QFETCH(Runs, runs);
    // Inside a block, as the listings write, and alone, as any other caller may.
    for (bool inBlock : {true, false}) {
        ReportPage expected, actual;
        for (ReportPage* page : {&expected, &actual}) {
            page->SetUp({20, 220, 360, 400});
            page->Line(QStringLiteral("header"));
            before(*page);
        }
        kvtest::WriteRunsOneByOne(expected, runs);
        kvtest::WriteRunsOneByOne(expected,
                                  runs); // a second line, after the first one's line break
        expected.Run(QStringLiteral("after"));
        expected.ColourRun(QStringLiteral("tail"), ReportColour::Green);
        const auto write = [&] {
            AtOnce(actual, runs);
            AtOnce(actual, runs);
        };
        if (inBlock)
            actual.Block(write);
        else
            write();
        actual.Run(QStringLiteral("after"));
        actual.ColourRun(QStringLiteral("tail"), ReportColour::Green);
        CompareDocuments(actual.document(), expected.document());
        if (QTest::currentTestFailed()) {
            qWarning() << (inBlock ? "written inside a block" : "written alone");
            return;
        }
    }
}

void TestReportPageRuns::caretStaysWhereTheUserLeftIt() {
    for (bool inBlock : {true, false}) {
        ReportPage page;
        page.SetUp({20, 40, 200, 360});
        page.Line(QStringLiteral("first line"));
        page.Line(QStringLiteral("second line"));
        QTextCursor caret = page.textCursor();
        caret.setPosition(3);
        caret.setPosition(8, QTextCursor::KeepAnchor);
        page.setTextCursor(caret);
        const auto write = [&] {
            page.RunsLine({{QStringLiteral("\t\tSink")},
                           {QStringLiteral("\t[")},
                           {QStringLiteral("a.jpg"), ReportColour::Blue},
                           {QStringLiteral("]")}});
        };
        if (inBlock)
            page.Block(write);
        else
            write();
        QCOMPARE(page.textCursor().anchor(), 3);
        QCOMPARE(page.textCursor().position(), 8);
        QCOMPARE(page.textCursor().selectedText(), QStringLiteral("st li"));
    }
}

// Lines written, the page emptied and set up again, lines written: the colours land on the new
// lines, not where the old ones stood.
void TestReportPageRuns::writesOnAPageEmptiedMeanwhile() {
    const Runs runs{{QStringLiteral("\tSheet 1")},
                    {QStringLiteral("\t\t[")},
                    {QStringLiteral("plan.dwg"), ReportColour::Red},
                    {QStringLiteral("]")}};
    ReportPage expected, actual;
    for (ReportPage* page : {&expected, &actual})
        page->SetUp({20, 40, 200, 360});
    actual.Block([&] {
        for (int i = 0; i < 3; ++i)
            AtOnce(actual, runs);
        actual.Clear();
        AtOnce(actual, runs);
    });
    actual.SetUp({10, 30, 50, 70});
    expected.SetUp({10, 30, 50, 70});
    for (int i = 0; i < 2; ++i) {
        AtOnce(actual, runs);
        kvtest::WriteRunsOneByOne(expected, runs);
    }
    CompareDocuments(actual.document(), expected.document());
}

QTEST_MAIN(TestReportPageRuns)
#include "test_report_page_runs.moc"
