// A table names a picture in any letter case, and a folder holds it in another: the colour a
// listing gives the name is the same whichever way either spells it, for names of any script.
#include "PictureColourCode.h"
#include "ReportPage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestColourCodeCase : public QObject {
    Q_OBJECT
private slots:
    void anySpellingFindsTheFile_data();
    void anySpellingFindsTheFile();
};

void TestColourCodeCase::anySpellingFindsTheFile_data() {
    QTest::addColumn<QString>("inProject"); // empty: no file in the project's folder
    QTest::addColumn<QString>("inShared");  // empty: no file in Shared's folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    using namespace ReportColour;
    QTest::newRow("upper case asked, lower and mixed on disk") << "sink36.jpg"
                                                               << "Sink36.JPG"
                                                               << "SINK36.JPG" << Blue;
    QTest::newRow("mixed case asked, upper on disk in Shared only") << QString() << "MAT-000002.JPG"
                                                                    << "Mat-000002.jpg" << Green;
    QTest::newRow("mixed case asked, lower on disk in the project only")
        << "mat-000003.jpg" << QString() << "Mat-000003.jpg" << Black;
    QTest::newRow("same letters, another name") << "mat-1.jpg"
                                                << "mat-1.jpg"
                                                << "Mat-1.jpeg" << Red;
    QTest::newRow("accented letters in either case")
        << QStringLiteral("\u00c4rger.jpg") << QStringLiteral("\u00e4RGER.JPG")
        << QStringLiteral("\u00e4rger.Jpg") << Blue;
    QTest::newRow("Greek, a final sigma asked for a capital one")
        << QStringLiteral("\u039f\u03a3.png") << QString() << QStringLiteral("\u03bf\u03c2.png")
        << Black;
    QTest::newRow("a name reaching outside the folder, in upper case") << "a.jpg"
                                                                       << "a.jpg"
                                                                       << "../A.JPG" << Red;
}

void TestColourCodeCase::anySpellingFindsTheFile() {
    QFETCH(QString, inProject);
    QFETCH(QString, inShared);
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString project = temp.filePath(QStringLiteral("project"));
    const QString shared = temp.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(project) && QDir().mkpath(shared));
    if (!inProject.isEmpty())
        QVERIFY(Touch(project + QLatin1Char('/') + inProject));
    if (!inShared.isEmpty())
        QVERIFY(Touch(shared + QLatin1Char('/') + inShared));
    const PictureColourCode code(TPictureFolders{project, shared});
    QCOMPARE(code.Colour(name), colour);
    // Without a Shared folder only the project's counts.
    const PictureColourCode projectOnly(TPictureFolders{project, QString()});
    const bool found = !inProject.isEmpty() && colour != ReportColour::Red;
    QCOMPARE(projectOnly.Colour(name), found ? ReportColour::Black : ReportColour::Red);
}

QTEST_MAIN(TestColourCodeCase)
#include "test_colour_code_case.moc"
