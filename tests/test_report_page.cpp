// The report page's writing operations, read back by text, colour and weight of every run.
#include "ReportPage.h"
#include "ReportPageText.h"

#include <QtTest>
#include <functional>
#include <stdexcept>

using Script = std::function<void(ReportPage&)>;
Q_DECLARE_METATYPE(Script)

namespace {
const QString Rule = QString(40, QLatin1Char('='));
}

class TestReportPage : public QObject {
    Q_OBJECT
private slots:
    void writing_data();
    void writing();
    void formatIsBlackAndPlainBetweenOperations();
    void tabStopsOnEveryParagraph_data();
    void tabStopsOnEveryParagraph();
    void setUpEmptiesThePage();
    void blockRepaintsOnceAndResumes();
    void blockResumesWhenTheBodyFails();
    void nestedUpdatesEndWithTheOutermost();
    void resumeUpdatesEndsAnOpenSuspension();
    void writingLeavesTheCaretWhereItWas();
    void emptyingThePageInABlockPutsTheCaretAtTheStart();
};

void TestReportPage::writing_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("paragraphs");

    QTest::newRow("plain line") << Script([](ReportPage& p) { p.Line(QStringLiteral("abc")); })
                                << QStringList{"{k}abc", ""};
    QTest::newRow("empty line") << Script([](ReportPage& p) {
        p.Line(QString());
        p.Line(QStringLiteral("x"));
    }) << QStringList{"", "{k}x", ""};
    QTest::newRow("coloured line over its whole length, leading tab included")
        << Script([](ReportPage& p) {
               p.ColourLine(QStringLiteral("\tSHARED"), ReportColour::Green);
               p.ColourLine(QStringLiteral("\tDUPLICATED"), ReportColour::Blue);
               p.ColourLine(QStringLiteral("\tMISSING"), ReportColour::Red);
               p.Line(QStringLiteral("after"));
           })
        << QStringList{"{g}\tSHARED", "{b}\tDUPLICATED", "{r}\tMISSING", "{k}after", ""};
    QTest::newRow("bold line is followed by a plain one") << Script([](ReportPage& p) {
        p.BoldLine(QStringLiteral("\t\tNOT Used: a.jpg"));
        p.Line(QStringLiteral("\tAll files used."));
        p.Run(QStringLiteral("run"));
    }) << QStringList{"{K}\t\tNOT Used: a.jpg", "{k}\tAll files used.", "{k}run"};
    QTest::newRow("runs continue the line; a run after a coloured run is black")
        << Script([](ReportPage& p) {
               p.Run(QStringLiteral("\t\tSink Base 36"));
               p.Run(QStringLiteral("\t["));
               p.ColourRun(QStringLiteral("sink36.jpg"), ReportColour::Blue);
               p.Run(QStringLiteral("]\r\n"));
               p.Run(QStringLiteral("\t\tNo picture\r\n"));
           })
        << QStringList{"{k}\t\tSink Base 36\t[{b}sink36.jpg{k}]", "{k}\t\tNo picture", ""};
    QTest::newRow("line break inside a run ends the line there") << Script([](ReportPage& p) {
        p.Run(QStringLiteral("a\r\nb"));
        p.ColourRun(QStringLiteral("c\r\nd"), ReportColour::Red);
    }) << QStringList{"{k}a", "{k}b{r}c", "{r}d"};
    QTest::newRow("a line after an unfinished run starts a line of its own")
        << Script([](ReportPage& p) {
               p.Run(QStringLiteral("\tClient"));
               p.Line(QStringLiteral("DONE."));
           })
        << QStringList{"{k}\tClient", "{k}DONE.", ""};
    QTest::newRow("a line after a finished run follows at once") << Script([](ReportPage& p) {
        p.Run(QStringLiteral("\tClient\r\n"));
        p.Line(QStringLiteral("DONE."));
    }) << QStringList{"{k}\tClient", "{k}DONE.", ""};
    QTest::newRow("framed title without lines under it")
        << Script([](ReportPage& p) {
               p.FramedTitle(QStringLiteral("** SCAN 1 ** Files not used by project"));
           })
        << QStringList{"{k}" + Rule, "{k}** SCAN 1 ** Files not used by project", "{k}" + Rule, "",
                       ""};
    QTest::newRow("framed legend: coloured lines, black rule after them")
        << Script([](ReportPage& p) {
               p.FramedTitle(QStringLiteral("** Logo ** Graphics legend."),
                             {{QStringLiteral("\tSHARED"), ReportColour::Green},
                              {QStringLiteral("\tDUPLICATED"), ReportColour::Blue},
                              {QStringLiteral("\tMISSING"), ReportColour::Red}});
           })
        << QStringList{"{k}" + Rule,
                       "{k}** Logo ** Graphics legend.",
                       "{g}\tSHARED",
                       "{b}\tDUPLICATED",
                       "{r}\tMISSING",
                       "{k}" + Rule,
                       "",
                       ""};
    QTest::newRow("writing inside a block") << Script([](ReportPage& p) {
        p.Block([&] {
            p.Line(QStringLiteral("one"));
            p.BoldLine(QStringLiteral("two"));
            p.Run(QStringLiteral("three"));
        });
    }) << QStringList{"{k}one", "{K}two", "{k}three"};
}

void TestReportPage::writing() {
    QFETCH(Script, script);
    QFETCH(QStringList, paragraphs);
    ReportPage page;
    page.SetUp({20, 40, 200, 360});
    script(page);
    QCOMPARE(kvtest::MarkedParagraphs(page.document()), paragraphs);
}

void TestReportPage::formatIsBlackAndPlainBetweenOperations() {
    ReportPage page;
    const std::function<void()> ops[] = {
        [&] { page.ColourLine(QStringLiteral("g"), ReportColour::Green); },
        [&] { page.BoldLine(QStringLiteral("b")); },
        [&] { page.ColourRun(QStringLiteral("r"), ReportColour::Red); },
        [&] {
            page.FramedTitle(QStringLiteral("t"),
                             {{QStringLiteral("\tMISSING"), ReportColour::Red}});
        },
        [&] { page.Run(QStringLiteral("x\r\n")); },
    };
    for (const auto& op : ops) {
        op();
        QCOMPARE(page.CurrentFormat().foreground().color(), QColor(0, 0, 0));
        QCOMPARE(page.CurrentFormat().fontWeight(), int(QFont::Normal));
    }
}

void TestReportPage::tabStopsOnEveryParagraph_data() {
    QTest::addColumn<QList<qreal>>("stops");
    QTest::newRow("Summary, Catalog, Logo, Material") << QList<qreal>{20, 40, 200, 360};
    QTest::newRow("PlanRoom") << QList<qreal>{20, 220, 360, 400};
}

void TestReportPage::tabStopsOnEveryParagraph() {
    QFETCH(QList<qreal>, stops);
    ReportPage page;
    page.SetUp({1, 2, 3, 4}); // set-up replaces whatever stops the page had
    page.SetUp(stops);
    page.Block([&] {
        page.Line(QStringLiteral("a"));
        page.ColourLine(QStringLiteral("\tb"), ReportColour::Red);
        page.Run(QStringLiteral("c\r\nd"));
        page.BoldLine(QStringLiteral("e"));
    });
    page.Line(QStringLiteral("f"));
    int paragraphs = 0;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(kvtest::TabStopsInPoints(block), stops);
        // Screen positions are in 1/96 inch.
        QCOMPARE(block.blockFormat().tabPositions().first().position, stops.first() * 4.0 / 3.0);
        ++paragraphs;
    }
    QCOMPARE(paragraphs, 7);
    QCOMPARE(page.TabStopsPoints(), stops);
}

void TestReportPage::setUpEmptiesThePage() {
    ReportPage page;
    page.Line(QStringLiteral("old"));
    page.ColourRun(QStringLiteral("unfinished"), ReportColour::Blue);
    page.SetUp({20, 40, 200, 360});
    QCOMPARE(page.toPlainText(), QString());
    page.Run(QStringLiteral("new"));
    QCOMPARE(kvtest::MarkedParagraphs(page.document()), QStringList{"{k}new"});
}

void TestReportPage::blockRepaintsOnceAndResumes() {
    ReportPage page;
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const int before = page.RepaintCount();
    bool suspended = false;
    page.Block([&] {
        for (int i = 0; i < 500; ++i)
            page.Line(QString::number(i));
        suspended = !page.updatesEnabled();
    });
    QVERIFY(suspended);
    QVERIFY(page.updatesEnabled());
    QCOMPARE(page.RepaintCount(), before + 1);
    QCOMPARE(page.UpdateDepth(), 0);
    QCOMPARE(page.document()->blockCount(), 501);
}

void TestReportPage::blockResumesWhenTheBodyFails() {
    ReportPage page;
    bool thrown = false;
    try {
        page.Block([&] {
            page.Line(QStringLiteral("written"));
            page.Run(QStringLiteral("half"));
            throw std::runtime_error("page refused");
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(page.updatesEnabled());
    QCOMPARE(page.UpdateDepth(), 0);
    QCOMPARE(page.RepaintCount(), 1);
    QCOMPARE(kvtest::MarkedParagraphs(page.document()), (QStringList{"{k}written", "{k}half"}));
}

void TestReportPage::nestedUpdatesEndWithTheOutermost() {
    ReportPage page;
    page.BeginUpdate();
    page.BeginUpdate();
    page.Line(QStringLiteral("x"));
    page.EndUpdate();
    QVERIFY(!page.updatesEnabled());
    QCOMPARE(page.RepaintCount(), 0);
    page.EndUpdate();
    QVERIFY(page.updatesEnabled());
    QCOMPARE(page.RepaintCount(), 1);
    page.EndUpdate(); // one too many does nothing
    QCOMPARE(page.RepaintCount(), 1);
}

void TestReportPage::resumeUpdatesEndsAnOpenSuspension() {
    ReportPage page;
    page.BeginUpdate();
    page.BeginUpdate();
    page.ResumeUpdates();
    QVERIFY(page.updatesEnabled());
    QCOMPARE(page.UpdateDepth(), 0);
    QCOMPARE(page.RepaintCount(), 1);
    page.ResumeUpdates();
    QCOMPARE(page.RepaintCount(), 1);
}

void TestReportPage::writingLeavesTheCaretWhereItWas() {
    ReportPage page;
    page.Line(QStringLiteral("first"));
    QCOMPARE(page.textCursor().position(), 0);
    page.Block([&] { page.Line(QStringLiteral("second")); });
    QCOMPARE(page.textCursor().position(), 0);
    QTextCursor caret = page.textCursor();
    caret.setPosition(3);
    page.setTextCursor(caret);
    page.Run(QStringLiteral("more"));
    QCOMPARE(page.textCursor().position(), 3);
}

void TestReportPage::emptyingThePageInABlockPutsTheCaretAtTheStart() {
    // A listing rewrites its page inside one block; the caret the user left in last run's
    // text must not be put back at an offset of the new, shorter text.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    ReportPage page;
    page.SetUp({20, 40, 200, 360});
    for (int i = 0; i < 20; ++i)
        page.Line(QStringLiteral("last run's line %1").arg(i));
    QTextCursor caret = page.textCursor();
    caret.setPosition(200);
    page.setTextCursor(caret);
    page.Block([&] {
        page.SetUp({20, 40, 200, 360});
        page.Line(QStringLiteral("short"));
        page.Line(QStringLiteral("DONE."));
    });
    QCOMPARE(page.textCursor().position(), 0);
    QCOMPARE(page.textCursor().anchor(), 0);
}

QTEST_MAIN(TestReportPage)
#include "test_report_page.moc"
