// The frame the four listings share: their queries, the page's header and legend, the guarded
// body and the closing line.
#include "Main.h"

#include "MessageBoxes.h"
#include "PictureNameFields.h"

#include <QComboBox>

void TMainFrm::ResetListQueries() {
    for (kv::TQuery* query : {&qryLv1, &qryLv2, &qryItem})
        if (query->Active())
            query->Close();
    for (kv::TQuery* query : {&qryLv1, &qryLv2, &qryItem}) {
        query->SQL.Clear();
        query->Params.Clear();
    }
}

ReportPage* TMainFrm::ListingPage(TListPage page) const {
    switch (page) {
    case TListPage::Catalog:
        return MemoCat;
    case TListPage::Logo:
        return MemoLogo;
    case TListPage::Material:
        return MemoMat;
    case TListPage::PlanRoom:
        break;
    }
    return MemoPlan;
}

QString TMainFrm::StatusWord(TListPage page) {
    switch (page) {
    case TListPage::Catalog:
        return QStringLiteral("CATALOG");
    case TListPage::Logo:
        return QStringLiteral("LOGO");
    case TListPage::Material:
        return QStringLiteral("MATERIAL");
    case TListPage::PlanRoom:
        break;
    }
    return QStringLiteral("PLANROOM");
}

QString TMainFrm::LegendTitle(TListPage page) {
    switch (page) {
    case TListPage::Catalog:
        return QStringLiteral("** Catalog ** Graphics legend.");
    case TListPage::Logo:
        return QStringLiteral("** Logo ** Graphics legend.");
    case TListPage::Material:
        return QStringLiteral("** Material ** Graphics legend.");
    case TListPage::PlanRoom:
        break;
    }
    return QStringLiteral("** PlanRoom ** Graphics legend.");
}

QList<ReportLine> TMainFrm::Legend(TListPage page) {
    const ReportLine missing{QStringLiteral("\tMISSING"), ReportColour::Red};
    if (page == TListPage::PlanRoom)
        return {missing};
    return {{QStringLiteral("\tSHARED"), ReportColour::Green},
            {QStringLiteral("\tDUPLICATED"), ReportColour::Blue},
            missing};
}

QList<qreal> TMainFrm::TabStops(TListPage page) {
    if (page == TListPage::PlanRoom)
        return {20, 220, 360, 400};
    return {20, 40, 200, 360};
}

void TMainFrm::ListingGuard(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        kv::messageBoxes().showMessage(this, QString::fromStdString(e.what()));
    }
}

void TMainFrm::ListingFrame(const TListing& listing,
                            const std::function<void(PictureColourCode& colours)>& body) {
    ResetListQueries();
    if (ProjectPath.isEmpty())
        return;
    for (const auto& statement : listing.Statements) {
        statement.first->DatabaseName = ProjectPath;
        statement.first->SQL.Add(statement.second);
    }
    const ListingScope scope(*this);
    const TPictureFolders folders = PictureFolders(listing.Page, ProjectPath, SharedPath);
    PictureColourCode colours(Listings().Index(folders.Project),
                              folders.Shared.isEmpty() ? FileNameIndex()
                                                       : Listings().Index(folders.Shared),
                              !folders.Shared.isEmpty());
    ReportPage* page = ListingPage(listing.Page);
    page->Block([&] {
        page->SetUp(TabStops(listing.Page));
        page->Line(QStringLiteral("Graphics for project: ") + comboProjects->currentText());
        page->Line(QStringLiteral("\t") + ProjectPath);
        page->Line(QString());
        page->FramedTitle(LegendTitle(listing.Page), Legend(listing.Page));
        SetStatus(0, StatusWord(listing.Page));
        if (!listing.Heading.isEmpty())
            page->Line(listing.Heading);
        const auto closeQueries = [&listing] {
            for (const auto& statement : listing.Statements)
                if (statement.first->Active())
                    statement.first->Close();
        };
        // A table whose picture names would read blank is refused before anything is listed,
        // or renamed, from it.
        bool namesReadable = false;
        ListingGuard([&] {
            for (const auto& statement : listing.Statements)
                CheckPictureNameFields(ProjectPath, statement.second);
            namesReadable = true;
        });
        try {
            if (namesReadable && listing.GuardBody)
                ListingGuard([&] { body(colours); });
            else if (namesReadable)
                body(colours);
        } catch (...) {
            // An error of a listing that guards itself goes on to the run, its queries closed.
            closeQueries();
            throw;
        }
        closeQueries();
        page->Line(QStringLiteral("DONE."));
    });
}
