// The Material page: material libraries, their categories and their materials, each material
// with its two pictures coloured by where their files lie.
#include "Main.h"

#include <QProgressBar>

namespace {

// A material's line, written as runs so each picture name carries its own colour. An empty
// name is neither looked up nor coloured; the separator stands whenever the bracket does.
void WriteMaterialLine(ReportPage& page, const PictureColourCode& colours, const QString& desct,
                       const QString& image1, const QString& image2) {
    page.Run(QStringLiteral("\t\t") + desct);
    if (!image1.isEmpty() || !image2.isEmpty()) {
        page.Run(QStringLiteral("\t["));
        if (!image1.isEmpty())
            page.ColourRun(image1, colours.Colour(image1));
        page.Run(QStringLiteral(", "));
        if (!image2.isEmpty())
            page.ColourRun(image2, colours.Colour(image2));
        page.Run(QStringLiteral("]"));
    }
    page.Run(QStringLiteral("\r\n"));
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
                for (int m = 0; m < materials; ++m) {
                    const QString image1 =
                        qryItem.FieldByName(QStringLiteral("MatImage1")).AsString();
                    const QString image2 =
                        qryItem.FieldByName(QStringLiteral("MatImage2")).AsString();
                    WriteMaterialLine(page, colours,
                                      qryItem.FieldByName(QStringLiteral("Desct")).AsString(),
                                      image1, image2);
                    qryItem.Next();
                }
                qryLv2.Next();
            }
            page.Line(QString());
            qryLv1.Next();
        }
    });
}
