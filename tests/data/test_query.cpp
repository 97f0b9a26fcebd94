// The statements, parameters, filters and counts the sweeper runs, on the maker's tables.

#include "DataFixture.h"
#include "KvError.h"
#include "SqlEngine.h"

#include <QTemporaryDir>

using namespace kvdata;

namespace {

struct StatementCase {
    const char* name;
    const char* folder; // "System" or a project's short name
    QStringList sql;
    QList<QPair<QString, int>> params;
    QStringList fields;   // joined with "|" per row
    QStringList expected; // rows in order, or sorted when grouped
    bool sorted = false;  // GROUP BY gives no order the sweeper relies on
};

void PrintTo(const StatementCase& c, std::ostream* os) {
    *os << c.name;
}

QString folderOf(const StatementCase& c) {
    return QString::fromLatin1(c.folder) == QLatin1String("System")
               ? demoFolder() + QStringLiteral("/System")
               : projectFolder(QString::fromLatin1(c.folder));
}

QStringList rowsOf(kv::TQuery& q, const QStringList& fields) {
    QStringList out;
    const int n = q.RecordCount();
    q.First();
    for (int i = 0; i < n; ++i) {
        QStringList parts;
        for (const QString& f : fields)
            parts << q.FieldByName(f).AsString();
        out << parts.join(QLatin1Char('|'));
        q.Next();
    }
    return out;
}

class Statements : public ::testing::TestWithParam<StatementCase> {};

TEST_P(Statements, RunAsTheWindowWritesThem) {
    const StatementCase& c = GetParam();
    kv::TQuery q;
    q.DatabaseName = folderOf(c);
    for (const QString& line : c.sql)
        q.SQL.Add(line);
    for (const auto& p : c.params)
        q.ParamByName(p.first).AsInteger = p.second;
    q.Open();
    QStringList rows = rowsOf(q, c.fields);
    QStringList expected = c.expected;
    if (c.sorted) {
        rows.sort();
        expected.sort();
    }
    EXPECT_EQ(rows, expected) << qPrintable(rows.join(QStringLiteral(" ; ")));
    EXPECT_TRUE(q.Eof());
    q.Close();
    EXPECT_FALSE(q.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Statements,
    ::testing::Values(
        // The project list: blank ReservedLibrary is offered, 1 is not; order ignores case.
        StatementCase{
            "ProjectList",
            "System",
            {"SELECT * FROM ProjName.db WHERE not(ReservedLibrary=1) ORDER BY LongName"},
            {},
            {"LongName", "ShortName"},
            {"Harbour View Offices|HARBOUR", "Maison Zoë Café|CAFE", "riverside school|RIVER"}},
        StatementCase{"Scan1Product",
                      "HARBOUR",
                      {"SELECT * FROM Product"},
                      {},
                      {"Link_prod"},
                      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        StatementCase{
            "Scan1Client",
            "HARBOUR",
            {"SELECT * FROM Client"},
            {},
            {"LogoImage"},
            {"archer.png", "BOHM.PNG", "shared-logo.png", "dup-logo.png", "missing-logo.png", ""}},
        StatementCase{"Scan1Material",
                      "HARBOUR",
                      {"SELECT * FROM Material"},
                      {},
                      {"MatImage1", "MatImage2"},
                      {"white.jpg|White-Detail.jpg", "|o'brien tile.jpg", "shared-oak.jpg|",
                       "dup-stone.jpg|missing-stone.jpg", "|"}},
        // The computed file name; both parts blank gives the empty text.
        StatementCase{"Scan1PlanRoom",
                      "HARBOUR",
                      {"SELECT PlanRoom.*, DrwName+\".\"+DrwExt AS Fn FROM PlanRoom"},
                      {},
                      {"TabCaption", "Fn"},
                      {"Ground floor plan|gf-plan.dwg", "Façade detail|FACADE.DWG",
                       "North elevation|north.dwg", "South elevation|shared-plan.dwg",
                       "Door schedule|schedule.pdf", "Blank drawing|", "Old plan|old.dwg"}},
        // Grouping into distinct pairs; blank names left out by <> "".
        StatementCase{"Scan2Product",
                      "HARBOUR",
                      {"SELECT P.SectionName AS fName, P.Desct AS Item FROM Product.db AS P ",
                       "WHERE P.SectionName<>\"\" ", "GROUP BY P.SectionName, P.Desct"},
                      {},
                      {"fName", "Item"},
                      {"door01.jpg|Panel door oak", "Door02.JPG|Flush door",
                       "bird's eye.png|Porte d'entrée chêne", "missing-door.jpg|Stable door",
                       "shared-handle.jpg|Sash window", "dup-frame.jpg|Casement window",
                       "door01.jpg|Garden door", "door03.bmp|Old stock door",
                       "Café Door.png|Zoë's café door"},
                      true},
        StatementCase{"Scan2Client",
                      "HARBOUR",
                      {"SELECT C.LogoImage AS fName, C.Name As Item FROM Client.db AS C ",
                       "WHERE C.LogoImage<>\"\" ", "GROUP BY C.LogoImage, C.Name"},
                      {},
                      {"fName", "Item"},
                      {"archer.png|Archer & Co", "BOHM.PNG|Böhm Architekten",
                       "shared-logo.png|Builders Ltd", "dup-logo.png|O'Neill Build",
                       "missing-logo.png|Mr Smith"},
                      true},
        StatementCase{
            "Scan2Material1",
            "HARBOUR",
            {"SELECT M.MatImage1 AS fName, M.Desct AS Item FROM Material.db AS M ",
             "WHERE M.MatImage1<>\"\" ", "GROUP BY M.MatImage1, M.Desct"},
            {},
            {"fName", "Item"},
            {"white.jpg|White emulsion", "shared-oak.jpg|Slate tile", "dup-stone.jpg|Stone tile"},
            true},
        StatementCase{"Scan2Material2",
                      "HARBOUR",
                      {"SELECT M.MatImage2 AS fName, M.Desct AS Item FROM Material.db AS M ",
                       "WHERE M.MatImage2<>\"\" ", "GROUP BY M.MatImage2, M.Desct"},
                      {},
                      {"fName", "Item"},
                      {"White-Detail.jpg|White emulsion", "o'brien tile.jpg|Crème gloss",
                       "missing-stone.jpg|Stone tile"},
                      true},
        StatementCase{"Scan2PlanRoom",
                      "HARBOUR",
                      {"SELECT P.TabCaption AS Item, P.DrwName+\".\"+P.DrwExt AS fName FROM "
                       "PlanRoom AS P ",
                       "ORDER BY P.TabCaption"},
                      {},
                      {"Item", "fName"},
                      {"Blank drawing|", "Door schedule|schedule.pdf", "Façade detail|FACADE.DWG",
                       "Ground floor plan|gf-plan.dwg", "North elevation|north.dwg",
                       "Old plan|old.dwg", "South elevation|shared-plan.dwg"}},
        StatementCase{"CatalogLibraries",
                      "HARBOUR",
                      {"SELECT * FROM Prod_lib WHERE Lib_Level=5 ORDER BY Name"},
                      {},
                      {"Link_Lib", "Name"},
                      {"1|Doors", "2|windows & glazing"}},
        StatementCase{"CatalogCategories",
                      "HARBOUR",
                      {"SELECT * FROM Prod_cat WHERE Link_lib=:Lib ORDER BY Name"},
                      {{":Lib", 1}},
                      {"Link_Cat", "Name"},
                      {"11|external doors", "10|Internal Doors"}},
        StatementCase{"CatalogProducts",
                      "HARBOUR",
                      {"SELECT * FROM Product WHERE Link_cat=:Cat ORDER BY Desct"},
                      {{"Cat", 10}},
                      {"Desct", "SectionName"},
                      {"Flush door|Door02.JPG", "Panel door oak|door01.jpg",
                       "Panel door oak|door01.jpg", "Zoë's café door|Café Door.png"}},
        StatementCase{"MaterialLibraries",
                      "HARBOUR",
                      {"SELECT * FROM Prod_lib WHERE Lib_Level=6 ORDER BY Name"},
                      {},
                      {"Name"},
                      {"Finishes", "Flooring"}},
        StatementCase{"MaterialItems",
                      "HARBOUR",
                      {"SELECT * FROM Material WHERE Link_cat=:Cat ORDER BY Desct"},
                      {{":Cat", 30}},
                      {"Desct"},
                      {"Crème gloss", "White emulsion"}},
        StatementCase{"LogoTypes",
                      "HARBOUR",
                      {"SELECT * FROM Cl_Type.db ORDER BY ClientTypeDesc"},
                      {},
                      {"LinkClientType", "ClientTypeDesc"},
                      {"1|Architects", "2|builders", "3|Private clients"}},
        StatementCase{"LogoClients",
                      "HARBOUR",
                      {"SELECT * FROM Client.db WHERE LinkClientType=:CT ORDER BY Name"},
                      {{":CT", 1}},
                      {"Name", "LogoImage"},
                      {"Archer & Co|archer.png", "Böhm Architekten|BOHM.PNG"}},
        StatementCase{"PlanDrawings",
                      "HARBOUR",
                      {"SELECT * FROM Plan_Cat WHERE Class=\"D\" ORDER BY Name"},
                      {},
                      {"Link_PlanCat", "Name"},
                      {"2|elevations", "1|Ground floor"}},
        StatementCase{"PlanPdf",
                      "HARBOUR",
                      {"SELECT * FROM Plan_Cat WHERE Class=\"P\" ORDER BY Name"},
                      {},
                      {"Name"},
                      {"Specifications"}},
        StatementCase{"PlanItems",
                      "HARBOUR",
                      {"SELECT P.*, P.DrwName+\".\"+P.DrwExt AS fName FROM PlanRoom AS P WHERE "
                       "Link_PlanCat=:Cat ORDER BY P.TabCaption"},
                      {{":Cat", 1}},
                      {"TabCaption", "fName"},
                      {"Façade detail|FACADE.DWG", "Ground floor plan|gf-plan.dwg"}}),
    [](const ::testing::TestParamInfo<StatementCase>& info) {
        return std::string(info.param.name);
    });

TEST(Query, TableNamedWithOrWithoutExtensionAndInAnyCase) {
    for (const char* sql : {"SELECT * FROM Product", "SELECT * FROM Product.db",
                            "SELECT * FROM product.DB", "SELECT * FROM \"Product.db\""}) {
        kv::TQuery q;
        q.DatabaseName = projectFolder();
        q.SQL.Add(QString::fromLatin1(sql));
        q.Open();
        EXPECT_EQ(q.RecordCount(), 11) << sql;
    }
}

TEST(Query, FieldNamesIgnoreCaseAndReadAsIntegerOrText) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("LINK_PROD")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("link_cat")).AsString(), QStringLiteral("10"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("desct")).AsString(), QStringLiteral("Panel door oak"));
    for (int i = 0; i < 6; ++i)
        q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Link_prod")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SectionName")).AsString(), QString());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("SectionName")).IsNull());
}

TEST(Query, BlankNumberReadsAsZero) {
    kv::TQuery q;
    q.DatabaseName = demoFolder() + QStringLiteral("/System");
    q.SQL.Add(QStringLiteral("SELECT * FROM ProjName ORDER BY LongName"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 4);
    q.Next(); // Maison Zoë Café, whose ReservedLibrary is blank
    EXPECT_EQ(q.FieldByName(QStringLiteral("LongName")).AsString(),
              QStringLiteral("Maison Zoë Café"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ReservedLibrary")).AsInteger(), 0);
}

TEST(Query, OrderPutsAccentsWithTheirLetterAndIgnoresCase) {
    QTemporaryDir dir;
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("Names.db")),
                                {{QStringLiteral("Name"), 'A', 20}},
                                {{QStringLiteral("zed")},
                                 {QStringLiteral("Élan")},
                                 {QStringLiteral("eagle")},
                                 {QStringLiteral("Ezra")},
                                 {QStringLiteral("apple")},
                                 {QStringLiteral("Apple")}});
    EXPECT_EQ(openColumn(dir.path(), {QStringLiteral("SELECT * FROM Names ORDER BY Name")},
                         QStringLiteral("Name")),
              QStringList({"Apple", "apple", "eagle", "Élan", "Ezra", "zed"}));
}

TEST(Query, ParametersTakeEitherSpellingAndAreRequired) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Prod_cat WHERE Link_lib=:Lib ORDER BY Name"));
    q.ParamByName(QStringLiteral("lib")).AsInteger = 3;
    q.Open();
    EXPECT_EQ(column(q, QStringLiteral("Name")), QStringList({"Paint", "Tiles"}));
    q.Close();
    q.ParamByName(QStringLiteral(":Lib")).AsInteger = 4;
    q.Open();
    EXPECT_EQ(column(q, QStringLiteral("Name")), QStringList({"Timber floors"}));
    q.Close();
    q.Params.Clear();
    try {
        q.Open();
        FAIL() << "a statement without its parameter value opened";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Lib"))) << e.what();
    }
}

TEST(Query, StatementGivenAsLinesIsOneStatement) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT *"));
    q.SQL.Add(QStringLiteral("FROM Product"));
    q.SQL.Add(QStringLiteral("WHERE Link_cat=20"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
}

struct ErrorCase {
    const char* name;
    const char* sql;
    const char* mentions;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(QueryErrors, RaiseAClearError) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QString::fromUtf8(GetParam().sql));
    try {
        q.Open();
        FAIL() << "opened";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().mentions))) << e.what();
    }
    EXPECT_FALSE(q.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Query, QueryErrors,
    ::testing::Values(
        ErrorCase{"MissingTable", "SELECT * FROM Nothing", "Nothing.db"},
        ErrorCase{"MissingField", "SELECT Nope FROM Product", "Nope"},
        ErrorCase{"MissingFieldInCondition", "SELECT * FROM Product WHERE Colour=\"red\"",
                  "Colour"},
        ErrorCase{"Unterminated", "SELECT * FROM Product WHERE Desct=\"x", "closing quote"},
        ErrorCase{"Rejected", "SELEKT * FROM Product", "cannot be run"},
        ErrorCase{"TwoStatements", "SELECT * FROM Product; SELECT * FROM Client", "more than one"},
        ErrorCase{"Writing", "DELETE FROM Product", "only reading"},
        ErrorCase{"TableOutsideFolder", "SELECT * FROM \"../System/ProjName.db\"",
                  "not a table name"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(Query, UnknownFieldNamesTheField) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Client"));
    q.Open();
    try {
        q.FieldByName(QStringLiteral("Logo"));
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Logo\""))) << e.what();
    }
}

TEST(Query, ClosedQueryRefusesToCount) {
    kv::TQuery q;
    EXPECT_THROW(q.RecordCount(), kv::Error);
}

TEST(Query, OpensASessionAndSeesATableChangedOnDisk) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("T.db"));
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}}, {{1}, {2}});
    kv::Session.Close();
    kv::TQuery q;
    q.DatabaseName = dir.path();
    q.SQL.Add(QStringLiteral("SELECT * FROM T"));
    q.Open();
    EXPECT_TRUE(kv::Session.Active());
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();
    kv::demo::WriteParadoxTable(file, {{QStringLiteral("Id"), 'I'}}, {{1}, {2}, {3}});
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
}

// --- filters ----------------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    const char* table;
    QString filter;
    bool caseInsensitive;
    int count;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, CountRowsExactly) {
    const FilterCase& c = GetParam();
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(c.table));
    q.Open();
    q.Filtered = true;
    q.FilterOptions =
        c.caseInsensitive ? kv::TFilterOptions(kv::foCaseInsensitive) : kv::TFilterOptions();
    q.Filter = c.filter;
    EXPECT_EQ(q.RecordCount(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Filters,
    ::testing::Values(
        FilterCase{"Exact", "Product", "SectionName='door01.jpg'", true, 3},
        FilterCase{"OtherCase", "Product", "SectionName='DOOR01.JPG'", true, 3},
        FilterCase{"OtherCaseWithoutOption", "Product", "SectionName='DOOR01.JPG'", false, 0},
        FilterCase{"SameCaseWithoutOption", "Product", "SectionName='Door02.JPG'", false, 1},
        FilterCase{"Quote", "Product", "SectionName='bird''s eye.png'", true, 1},
        FilterCase{"AccentAndCase", "Product", "SectionName='CAFÉ door.png'", true, 1},
        FilterCase{"FieldNameCase", "Product", "sectionname = 'door01.jpg'", true, 3},
        FilterCase{"NoMatch", "Product", "SectionName='orphan-old.jpg'", true, 0},
        FilterCase{"ValueIsNeverSql", "Product", "SectionName='x'' OR ''1''=''1'", true, 0},
        FilterCase{"EmptyFilterHidesNothing", "Product", "", true, 11},
        FilterCase{"OrFirst", "Material", "(MatImage1='white.jpg')OR(MatImage2='white.jpg')", true,
                   1},
        FilterCase{"OrSecondWithQuote", "Material",
                   "(MatImage1='O''BRIEN TILE.JPG')OR(MatImage2='O''BRIEN TILE.JPG')", true, 1},
        FilterCase{"OrNone", "Material", "(MatImage1='nothing.jpg')OR(MatImage2='nothing.jpg')",
                   true, 0},
        FilterCase{"LogoCase", "Client", "LogoImage='bohm.png'", true, 1}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(Filter, ComputedFileNameOfPlanRoom) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT PlanRoom.*, DrwName+\".\"+DrwExt AS Fn FROM PlanRoom"));
    q.Open();
    q.Filtered = true;
    q.Filter = QStringLiteral("Fn='facade.dwg'");
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("TabCaption")).AsString(),
              QStringLiteral("Façade detail"));
}

TEST(Filter, OrCountsARowMatchingBothFieldsOnce) {
    QTemporaryDir dir;
    kv::demo::WriteParadoxTable(
        dir.filePath(QStringLiteral("Material.db")),
        {{QStringLiteral("Desct"), 'A', 20},
         {QStringLiteral("MatImage1"), 'A', 20},
         {QStringLiteral("MatImage2"), 'A', 20}},
        {{QStringLiteral("a"), QStringLiteral("Same.JPG"), QStringLiteral("same.jpg")},
         {QStringLiteral("b"), QStringLiteral("other.jpg"), QStringLiteral("same.jpg")},
         {QStringLiteral("c"), QStringLiteral("same.jpg"), QVariant()},
         {QStringLiteral("d"), QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}});
    kv::TQuery q;
    q.DatabaseName = dir.path();
    q.SQL.Add(QStringLiteral("SELECT * FROM Material"));
    q.Open();
    q.Filtered = true;
    q.Filter = QStringLiteral("(MatImage1='same.jpg')OR(MatImage2='same.jpg')");
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(column(q, QStringLiteral("Desct")), QStringList({"a", "b", "c"}));
    q.Filter = QStringLiteral("(MatImage1='x.jpg')OR(MatImage2='nothing')");
    EXPECT_EQ(column(q, QStringLiteral("Desct")), QStringList({"d"}));
}

TEST(Filter, NavigatesOnlyTheRowsThatPassAndRestartsOnChange) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.Next();
    q.Next();
    q.Filtered = true;
    q.Filter = QStringLiteral("SectionName='door01.jpg'");
    EXPECT_EQ(column(q, QStringLiteral("Desct")),
              QStringList({"Panel door oak", "Panel door oak", "Garden door"}));
    q.Filter = QStringLiteral("SectionName='door03.bmp'");
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Link_prod")).AsInteger(), 10);
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.Filtered = false;
    EXPECT_EQ(q.RecordCount(), 11);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Link_prod")).AsInteger(), 1);
}

TEST(Filter, UnknownFormsAndFieldsRaise) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.Filtered = true;
    for (const char* f :
         {"SectionName LIKE 'x'", "SectionName='open", "SectionName=x",
          "(SectionName='a')AND(Desct='b')", "(SectionName='a')OR", "SectionName='a' extra"}) {
        q.Filter = QString::fromLatin1(f);
        EXPECT_THROW(q.RecordCount(), kv::Error) << f;
    }
    q.Filter = QStringLiteral("Colour='red'");
    try {
        q.RecordCount();
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Colour"))) << e.what();
    }
}

TEST(Filter, ReopeningWithANewStatementStartsUnfiltered) {
    kv::TQuery q;
    q.DatabaseName = projectFolder();
    q.SQL.Add(QStringLiteral("SELECT * FROM Product"));
    q.Open();
    q.Filtered = true;
    q.Filter = QStringLiteral("SectionName='door01.jpg'");
    EXPECT_EQ(q.RecordCount(), 3);
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("SELECT * FROM Client"));
    q.Filtered = false;
    q.Filter.clear();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 6);
}

// --- the dialect -----------------------------------------------------------------------------

TEST(Dialect, RewritesOnlyStatementTokens) {
    QStringList tables;
    const QString sql = kv::sql::translate(
        QStringLiteral("SELECT P.*, P.DrwName+\".\"+P.DrwExt AS fName FROM PlanRoom.db AS P "
                       "WHERE not(Class=\"D\") ORDER BY P.TabCaption, 2 DESC"),
        {QStringLiteral("DrwName"), QStringLiteral("DrwExt")}, &tables);
    EXPECT_EQ(tables, QStringList({"PlanRoom"}));
    EXPECT_EQ(sql, QStringLiteral("SELECT P.*, P.DrwName||'.'||P.DrwExt AS fName FROM \"planroom\" "
                                  "AS P WHERE NOT kv_truth(Class='D') ORDER BY P.TabCaption "
                                  "COLLATE KV_NOCASE, 2 DESC"));
    // A + between numbers stays an addition.
    EXPECT_EQ(kv::sql::translate(QStringLiteral("SELECT Link_cat+1 FROM Product"), {}),
              QStringLiteral("SELECT Link_cat+1 FROM \"product\""));
}

} // namespace

// Tables whose names and field names run together the same way: loading the second must not
// fail on a name taken by the first, nor leave the folder's later statements failing.
TEST(Query, TablesWhoseNamesRunTogetherBothLoad) {
    QTemporaryDir dir;
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("A__B.db")),
                                {{QStringLiteral("C"), 'I'}}, {{1}});
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("A.db")),
                                {{QStringLiteral("B__C"), 'I'}}, {{2}});
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("Other.db")),
                                {{QStringLiteral("N"), 'I'}}, {{3}});
    EXPECT_EQ(openColumn(dir.path(), {QStringLiteral("SELECT * FROM A__B")}, QStringLiteral("C")),
              QStringList({"1"}));
    EXPECT_EQ(openColumn(dir.path(), {QStringLiteral("SELECT * FROM A")}, QStringLiteral("B__C")),
              QStringList({"2"}));
    EXPECT_EQ(openColumn(dir.path(), {QStringLiteral("SELECT * FROM Other")}, QStringLiteral("N")),
              QStringList({"3"}));
}
