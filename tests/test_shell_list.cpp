// The shell-style file list filled from one listing of its folder: the rows it shows are the
// ones a full listing of the folder gives (names, order, sizes, types and dates), a refresh of
// an unchanged folder keeps the rows and the selection, and changes taken in by the list keep
// the rows that stay.
#include "ShellListView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using kv::shell::ShellEntry;
using kv::shell::ShellListView;

namespace {

bool WriteFile(const QString& path, qint64 size, const QDateTime& modified = QDateTime()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    return !modified.isValid() || file.setFileTime(modified, QFileDevice::FileModificationTime);
}

void FilesOnly(const ShellEntry& entry, bool& accept) {
    accept = entry.FileSystem && !entry.Folder;
}

// Each row as the list shows it: name | size | type | date | path, the name marked with "+"
// when it carries an icon.
QStringList Shown(const ShellListView& list) {
    QStringList rows;
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << model->index(row, column).data().toString();
        if (!model->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull())
            cells[0] += QLatin1Char('+');
        cells << list.Entry(row).Path;
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The same rows from a full listing of the folder, every entry looked up as it is listed: the
// list's rows as they used to be made, one item per cell.
QStringList Listed(const QString& folder, bool filesOnly) {
    QStringList rows;
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    for (const QFileInfo& info : infos) {
        if (filesOnly && info.isDir())
            continue;
        const QString suffix = info.suffix();
        const QString type = info.isDir()       ? QStringLiteral("File folder")
                             : suffix.isEmpty() ? QStringLiteral("File")
                                                : suffix.toUpper() + QStringLiteral(" File");
        rows << QStringList{info.fileName() + QLatin1Char('+'),
                            info.isDir() ? QString() : QLocale().formattedDataSize(info.size()),
                            type, QLocale().toString(info.lastModified(), QLocale::ShortFormat),
                            QDir::toNativeSeparators(info.absoluteFilePath())}
                    .join(QStringLiteral(" | "));
    }
    return rows;
}

QStringList Names(const ShellListView& list) {
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names << list.Entry(row).Name;
    return names;
}

} // namespace

class TestShellList : public QObject {
    Q_OBJECT
private slots:
    void showsTheRowsOfAFullListing_data();
    void showsTheRowsOfAFullListing();
    void refreshOfAnUnchangedFolderKeepsRowsAndSelection();
    void refreshShowsChangedSizesAndNewFiles();
    void sizesAndDatesFollowTheFileOfEachRow();
    void changesTakenInKeepTheRowsThatStay_data();
    void changesTakenInKeepTheRowsThatStay();
    void namesBeyondAsciiKeepTheirOrderAndSurviveChanges();
};

void TestShellList::showsTheRowsOfAFullListing_data() {
    QTest::addColumn<bool>("filesOnly");
    QTest::newRow("files only, as the sweeper filters") << true;
    QTest::newRow("unfiltered: folders first") << false;
}

void TestShellList::showsTheRowsOfAFullListing() {
    QFETCH(bool, filesOnly);
    QTemporaryDir temp;
    const QString dir = temp.path();
    const QDateTime old(QDate(2004, 2, 29), QTime(23, 59, 58));
    // Names that order differently by case, by the byte order of "_" against letters, with
    // accents, without or with a trailing suffix; sizes from nothing to megabytes.
    const QList<QPair<QString, qint64>> files = {{"b.jpg", 1500},
                                                 {"A.png", 0},
                                                 {"aB.jpg", 10},
                                                 {"a_b.jpg", 11},
                                                 {"c", 3 * 1024 * 1024},
                                                 {"Zeta.JPEG", 1},
                                                 {"alpha.Tar.gz", 2048},
                                                 {"name.", 5},
                                                 {QString::fromUtf8("\xc3\x89"
                                                                    "clair.jpg"),
                                                  7},
                                                 {"ecl.jpg", 8},
                                                 {QString::fromUtf8("z\xc3\xa8"
                                                                    "bre.png"),
                                                  9},
                                                 {".hidden.jpg", 4}};
    for (const auto& file : files)
        QVERIFY(WriteFile(dir + QLatin1Char('/') + file.first, file.second,
                          file.second % 2 ? old : QDateTime()));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("Sub")));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("logos")));
    QVERIFY(QFile::link(dir + QStringLiteral("/b.jpg"), dir + QStringLiteral("/link.jpg")));
    QVERIFY(QFile::link(dir + QStringLiteral("/Sub"), dir + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(dir + QStringLiteral("/nothing"), dir + QStringLiteral("/broken.jpg")));

    ShellListView list;
    list.Filtered = filesOnly;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(dir);
    const QStringList expected = Listed(dir, filesOnly);
    QCOMPARE(Shown(list), expected);
    QCOMPARE(list.Count(), expected.size());
    QVERIFY(!Names(list).contains(QStringLiteral(".hidden.jpg")));
    QCOMPARE(Names(list).contains(QStringLiteral("Sub")), !filesOnly);
    // Only names are renamed in place.
    QVERIFY(list.model()->flags(list.model()->index(0, 0)) & Qt::ItemIsEditable);
    for (int column = 1; column < 4; ++column)
        QVERIFY(!(list.model()->flags(list.model()->index(0, column)) & Qt::ItemIsEditable));
    QCOMPARE(list.model()->headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("Date Modified"));
}

void TestShellList::refreshOfAnUnchangedFolderKeepsRowsAndSelection() {
    QTemporaryDir temp;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(WriteFile(temp.filePath(QLatin1String(name)), 1));
    ShellListView list;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(temp.path());
    list.selectionModel()->select(list.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy filled(&list, &ShellListView::ListFilled);
    list.Refresh();
    list.ShowFolder(temp.path()); // the go-to of a project change, to the folder shown
    QCOMPARE(resets.count(), 0);
    QCOMPARE(filled.count(), 2);
    QCOMPARE(list.SelectedPaths(), QStringList{QDir::toNativeSeparators(temp.filePath("b.jpg"))});

    // Another folder is another fill.
    QTemporaryDir other;
    QVERIFY(WriteFile(other.filePath(QStringLiteral("a.jpg")), 1));
    list.ShowFolder(other.path());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(Names(list), QStringList{"a.jpg"});
}

void TestShellList::refreshShowsChangedSizesAndNewFiles() {
    QTemporaryDir temp;
    const QString dir = temp.path();
    QVERIFY(WriteFile(dir + QStringLiteral("/b.jpg"), 1));
    QVERIFY(WriteFile(dir + QStringLiteral("/d.jpg"), 1));
    ShellListView list;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(dir);
    QCOMPARE(Shown(list), Listed(dir, true)); // sizes and dates read once drawn

    // A file copied over another during a run: same names, new size and date.
    QVERIFY(WriteFile(dir + QStringLiteral("/b.jpg"), 5000,
                      QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))));
    list.Refresh();
    QCOMPARE(Shown(list), Listed(dir, true));

    // A new name among the others takes its place in the order.
    QVERIFY(WriteFile(dir + QStringLiteral("/C.png"), 2));
    list.Refresh();
    QCOMPARE(Names(list), (QStringList{"b.jpg", "C.png", "d.jpg"}));
    QCOMPARE(Shown(list), Listed(dir, true));
}

void TestShellList::sizesAndDatesFollowTheFileOfEachRow() {
    // What a row shows of size and date belongs to the file it names, through renames,
    // rows leaving and a namesake coming back while the list shows the folder.
    QTemporaryDir temp;
    const QString dir = temp.path();
    const QDateTime old(QDate(2019, 5, 6), QTime(7, 8, 9));
    QVERIFY(WriteFile(dir + QStringLiteral("/a.jpg"), 10, old));
    QVERIFY(WriteFile(dir + QStringLiteral("/b.jpg"), 2000, old));
    QVERIFY(WriteFile(dir + QStringLiteral("/c.jpg"), 30000, old));
    ShellListView list;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(dir);
    QCOMPARE(Shown(list), Listed(dir, true)); // every row drawn once

    // Renamed in place: the file and what it shows are the same under the new name.
    QVERIFY(list.RenameRow(list.RowOf(QStringLiteral("b.jpg")), QStringLiteral("e.jpg")));
    QCOMPARE(Names(list), (QStringList{"a.jpg", "e.jpg", "c.jpg"}));
    QCOMPARE(Shown(list).at(1), Listed(dir, true).at(2)); // a fresh listing puts e.jpg last

    // A file leaves and another of the same name, of another size and date, comes later.
    QVERIFY(QFile::remove(dir + QStringLiteral("/a.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(Names(list), (QStringList{"e.jpg", "c.jpg"}), 20000);
    QVERIFY(WriteFile(dir + QStringLiteral("/a.jpg"), 400000,
                      QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6))));
    QTRY_COMPARE_WITH_TIMEOUT(Names(list), (QStringList{"e.jpg", "c.jpg", "a.jpg"}), 20000);
    QStringList expected = Listed(dir, true); // a, c, e
    QCOMPARE(Shown(list), (QStringList{expected.at(2), expected.at(1), expected.at(0)}));

    // A fill puts the rows in name order again and reads every size and date afresh.
    QVERIFY(WriteFile(dir + QStringLiteral("/c.jpg"), 5, old.addDays(1)));
    list.Refresh();
    QCOMPARE(Shown(list), Listed(dir, true));
}

void TestShellList::changesTakenInKeepTheRowsThatStay_data() {
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("rows apart and together leave")
        << QStringList{"b", "c", "e"} << QStringList{} << QStringList{"a", "d", "f"};
    QTest::newRow("first and last leave")
        << QStringList{"a", "f"} << QStringList{} << QStringList{"b", "c", "d", "e"};
    QTest::newRow("all leave") << QStringList{"a", "b", "c", "d", "e", "f"} << QStringList{}
                               << QStringList{};
    QTest::newRow("new ones join at the end, in order")
        << QStringList{"c"} << QStringList{"g", "0"}
        << QStringList{"a", "b", "d", "e", "f", "0", "g"};
}

void TestShellList::changesTakenInKeepTheRowsThatStay() {
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(QStringList, rows);
    QTemporaryDir temp;
    const auto path = [&temp](const QString& stem) {
        return temp.filePath(stem + QStringLiteral(".jpg"));
    };
    for (const char* stem : {"a", "b", "c", "d", "e", "f"})
        QVERIFY(WriteFile(path(QLatin1String(stem)), 1));
    ShellListView list;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(temp.path());
    const QString kept = rows.isEmpty() ? QString() : rows.first() + QStringLiteral(".jpg");
    if (!kept.isEmpty())
        list.selectionModel()->select(list.model()->index(list.RowOf(kept), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy filled(&list, &ShellListView::ListFilled);
    for (const QString& stem : removed)
        QVERIFY(QFile::remove(path(stem)));
    for (const QString& stem : added)
        QVERIFY(WriteFile(path(stem), 1));
    QStringList expected;
    for (const QString& stem : rows)
        expected << stem + QStringLiteral(".jpg");
    QTRY_COMPARE_WITH_TIMEOUT(Names(list), expected, 20000);
    QCOMPARE(filled.count(), 0);
    if (!kept.isEmpty())
        QCOMPARE(list.SelectedPaths(), QStringList{QDir::toNativeSeparators(temp.filePath(kept))});
}

// Names sort by their lower-case form as QString::toLower() makes it, then by the name itself,
// whatever their characters; names beyond Latin-1 coming into a list of Latin-1 names by a
// rename or a change of the folder show as they are.
void TestShellList::namesBeyondAsciiKeepTheirOrderAndSurviveChanges() {
    QTemporaryDir temp;
    const QString dir = temp.path();
    const QStringList names = {"b.jpg",
                               "A.png",
                               QString::fromUtf8("\xc4\xb0stanbul.jpg"),
                               "istanbul.jpg",
                               QString::fromUtf8("i\xcc\x87stanbul.jpg"),
                               QString::fromUtf8("\xce\xa9mega.jpg"),
                               QString::fromUtf8("\xcf\x89mega.jpg"),
                               QString::fromUtf8("\xc3\x89"
                                                 "clair.jpg"),
                               "ecl.jpg",
                               QString::fromUtf8("Stra\xc3\x9f"
                                                 "e.jpg"),
                               "STRASSE.jpg",
                               QString::fromUtf8("\xe1\xba\x9e.jpg"),
                               QString::fromUtf8("\xf0\x90\x90\x80.jpg"),
                               QString::fromUtf8("\xf0\x90\x90\xa8.jpg"),
                               QString::fromUtf8("\xe4\xb8\xad.jpg"),
                               QString::fromUtf8("\xe2\x84\xaa.jpg"),
                               "k.jpg",
                               "K.jpg",
                               "_k.jpg",
                               "[k].jpg"};
    for (const QString& name : names)
        QVERIFY2(WriteFile(dir + QLatin1Char('/') + name, 1), qPrintable(name));
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int byKey = a.toLower().compare(b.toLower());
        return byKey != 0 ? byKey < 0 : a < b;
    });
    ShellListView list;
    list.OnFilterItem = FilesOnly;
    list.ShowFolder(dir);
    QCOMPARE(Names(list), expected);
    for (int row = 0; row < list.Count(); ++row)
        QCOMPARE(list.model()->index(row, 0).data().toString(), expected.at(row));

    // Changes taken in: one leaves, one beyond Latin-1 joins at the end.
    const QString zhe = QString::fromUtf8("\xd0\x96.jpg");
    QVERIFY(QFile::remove(dir + QStringLiteral("/b.jpg")));
    QVERIFY(WriteFile(dir + QLatin1Char('/') + zhe, 1));
    expected.removeOne(QStringLiteral("b.jpg"));
    expected << zhe;
    QTRY_COMPARE_WITH_TIMEOUT(Names(list), expected, 20000);

    // A list of Latin-1 names takes a wider one by a rename, then more by changes.
    QTemporaryDir latin1;
    const QString eacute = QString::fromUtf8("\xc3\xa9.jpg");
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("B.jpg"), eacute})
        QVERIFY(WriteFile(latin1.path() + QLatin1Char('/') + name, 1));
    list.ShowFolder(latin1.path());
    QCOMPARE(Names(list), (QStringList{"a.jpg", "B.jpg", eacute}));
    const QString ya = QString::fromUtf8("\xd0\xaf.jpg");
    QVERIFY(list.RenameRow(list.RowOf(QStringLiteral("B.jpg")), ya));
    QCOMPARE(Names(list), (QStringList{"a.jpg", ya, eacute}));
    QCOMPARE(list.Entry(1).Path, QDir::toNativeSeparators(latin1.path() + QLatin1Char('/') + ya));
    QVERIFY(QFileInfo::exists(list.Entry(1).Path));
    const QString uuml = QString::fromUtf8("\xc3\xbc.jpg");
    QVERIFY(WriteFile(latin1.path() + QLatin1Char('/') + uuml, 1));
    QTRY_COMPARE_WITH_TIMEOUT(Names(list), (QStringList{"a.jpg", ya, eacute, uuml}), 20000);
    QCOMPARE(list.RowOf(uuml), 3);
    QCOMPARE(list.RowOf(QStringLiteral("A.jpg")), -1);
    // A fill puts them in order again.
    list.Refresh();
    QCOMPARE(Names(list), (QStringList{"a.jpg", eacute, uuml, ya}));
}

QTEST_MAIN(TestShellList)
#include "test_shell_list.moc"
