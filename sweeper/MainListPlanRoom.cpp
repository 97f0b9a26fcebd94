// The PlanRoom page: drawing categories, then PDF categories, each with its drawings and their
// files, black when the file lies in the project's "PlanRoom" folder and red when it does not.
#include "Main.h"

#include <QProgressBar>

namespace {

const QString DrawingCategories =
    QStringLiteral("SELECT * FROM Plan_Cat WHERE Class=\"D\" ORDER BY Name");
const QString PdfCategories =
    QStringLiteral("SELECT * FROM Plan_Cat WHERE Class=\"P\" ORDER BY Name");
const QString Drawings = QStringLiteral("SELECT P.*, P.DrwName+\".\"+P.DrwExt AS fName FROM "
                                        "PlanRoom AS P WHERE Link_PlanCat=:Cat ORDER BY "
                                        "P.TabCaption");

} // namespace

void TMainFrm::ListPlanRoom() {
    // Each pass guards itself, so a failure among the drawings still lets the PDF files be
    // listed; the class headings and the change of statement stand outside both guards.
    const TListing listing{TListPage::PlanRoom,
                           {{&qryLv1, DrawingCategories}, {&qryItem, Drawings}},
                           QStringLiteral("\t**DRAWINGS**"),
                           false};
    ListingFrame(listing, [this](PictureColourCode& planFolder) {
        ListPlanCategories(planFolder);
        qryLv1.Close();
        qryLv1.SQL.Clear();
        qryLv1.SQL.Add(PdfCategories);
        MemoPlan->Line(QStringLiteral("\t**PDF**"));
        ListPlanCategories(planFolder);
    });
}

void TMainFrm::ListPlanCategories(const PictureColourCode& planFolder) {
    ListingGuard([&] {
        ReportPage& page = *MemoPlan;
        qryLv1.Open();
        const int categories = qryLv1.RecordCount();
        ProgressBar1->setMaximum(categories);
        for (int i = 1; i <= categories; ++i) {
            ProgressBar1->setValue(i);
            const int category = qryLv1.FieldByName(QStringLiteral("Link_PlanCat")).AsInteger();
            const QString name = qryLv1.FieldByName(QStringLiteral("Name")).AsString();
            page.Line(name);
            SetStatus(1, name);
            qryItem.Close();
            qryItem.ParamByName(QStringLiteral("Cat")).AsInteger = category;
            qryItem.Open();
            const int drawings = qryItem.RecordCount();
            if (drawings > 0) {
                // Fields named once per category, in the order a row is read, so a missing one
                // fails as the first row would.
                kv::TField& fName = qryItem.FieldByName(QStringLiteral("fName"));
                kv::TField& tabCaption = qryItem.FieldByName(QStringLiteral("TabCaption"));
                for (int d = 0; d < drawings; ++d) {
                    const QString fileName = fName.AsString();
                    const QString caption = tabCaption.AsString();
                    const QString indent = QStringLiteral("\t");
                    // The whole line at once: a project's drawings run to many thousands.
                    if (fileName.isEmpty())
                        page.RunsLine({{indent}, {caption}});
                    else
                        page.RunsLine({{indent},
                                       {caption},
                                       {QStringLiteral("\t\t[")},
                                       {fileName, planFolder.Colour(fileName)},
                                       {QStringLiteral("]")}});
                    qryItem.Next();
                }
            }
            page.Line(QString());
            qryLv1.Next();
        }
    });
}
