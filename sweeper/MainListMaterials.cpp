// The Material page: material libraries, their categories and their materials, each material
// with its two pictures coloured by where their files lie.
#include "Main.h"

#include <QProgressBar>

namespace {

// A material's line, each picture name in its own colour. An empty name is neither looked up
// nor coloured; the separator stands whenever the bracket does. The line goes onto the page at
// once, its pieces as they are (the page joins them): a hundred thousand materials are as many
// lines.
void WriteMaterialLine(ReportPage& page, const PictureColourCode& colours, const QString& desct,
                       const QString& image1, const QString& image2) {
    const QString indent = QStringLiteral("\t\t");
    if (image1.isEmpty() && image2.isEmpty()) {
        page.RunsLine({{indent}, {desct}});
        return;
    }
    const auto colour = [&colours](const QString& name) {
        return name.isEmpty() ? ReportColour::Black : colours.Colour(name);
    };
    page.RunsLine({{indent},
                   {desct},
                   {QStringLiteral("\t[")},
                   {image1, colour(image1)},
                   {QStringLiteral(", ")},
                   {image2, colour(image2)},
                   {QStringLiteral("]")}});
}

} // namespace

void TMainFrm::ListMaterials() {
    const TListing listing{
        TListPage::Material,
        {{&qryLv1, QStringLiteral("SELECT * FROM Prod_lib WHERE Lib_Level=6 ORDER BY Name")},
         {&qryLv2, QStringLiteral("SELECT * FROM Prod_cat WHERE Link_lib=:Lib ORDER BY Name")},
         {&qryItem, QStringLiteral("SELECT * FROM Material WHERE Link_cat=:Cat ORDER BY Desct")}},
        QString()};
    ListingFrame(listing, [this](PictureColourCode& colours) {
        ReportPage& page = *MemoMat;
        qryLv1.Open();
        const int libraries = qryLv1.RecordCount();
        ProgressBar1->setMaximum(libraries);
        for (int i = 1; i <= libraries; ++i) {
            ProgressBar1->setValue(i);
            const int library = qryLv1.FieldByName(QStringLiteral("Link_Lib")).AsInteger();
            const QString name = qryLv1.FieldByName(QStringLiteral("Name")).AsString();
            page.Line(name);
            SetStatus(1, name);
            qryLv2.Close();
            qryLv2.ParamByName(QStringLiteral("Lib")).AsInteger = library;
            qryLv2.Open();
            const int categories = qryLv2.RecordCount();
            for (int c = 0; c < categories; ++c) {
                const int category = qryLv2.FieldByName(QStringLiteral("Link_Cat")).AsInteger();
                page.Line(QStringLiteral("\t") +
                          qryLv2.FieldByName(QStringLiteral("Name")).AsString());
                qryItem.Close();
                qryItem.ParamByName(QStringLiteral("Cat")).AsInteger = category;
                qryItem.Open();
                const int materials = qryItem.RecordCount();
                if (materials > 0) {
                    // The fields stand for the current row while the query is open: named once
                    // here, in the order a row is read, they fail as the first row would.
                    kv::TField& image1 = qryItem.FieldByName(QStringLiteral("MatImage1"));
                    kv::TField& image2 = qryItem.FieldByName(QStringLiteral("MatImage2"));
                    kv::TField& desct = qryItem.FieldByName(QStringLiteral("Desct"));
                    for (int m = 0; m < materials; ++m) {
                        WriteMaterialLine(page, colours, desct.AsString(), image1.AsString(),
                                          image2.AsString());
                        qryItem.Next();
                    }
                }
                qryLv2.Next();
            }
            page.Line(QString());
            qryLv1.Next();
        }
    });
}
