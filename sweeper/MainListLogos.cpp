// The Logo page: client types, their clients and the colour of each client's logo. The listing
// only reads.
#include "Main.h"

#include <QProgressBar>

void TMainFrm::ListLogos() {
    const TListing listing{
        TListPage::Logo,
        {{&qryLv1, QStringLiteral("SELECT * FROM Cl_Type.db ORDER BY ClientTypeDesc")},
         {&qryItem,
          QStringLiteral("SELECT * FROM Client.db WHERE LinkClientType=:CT ORDER BY Name")}},
        QString()};

    ListingFrame(listing, [this](PictureColourCode& colours) {
        ReportPage* page = MemoLogo;
        qryLv1.Open();
        const int types = qryLv1.RecordCount();
        ProgressBar1->setMaximum(types);
        for (int i = 1; i <= types; ++i) {
            ProgressBar1->setValue(i);
            const int type = qryLv1.FieldByName(QStringLiteral("LinkClientType")).AsInteger();
            const QString description =
                qryLv1.FieldByName(QStringLiteral("ClientTypeDesc")).AsString();
            page->Line(description);
            SetStatus(1, description);

            qryItem.Close();
            qryItem.ParamByName(QStringLiteral("CT")).AsInteger = type;
            qryItem.Open();
            const int clients = qryItem.RecordCount();
            for (int c = 0; c < clients; ++c) {
                page->Run(QStringLiteral("\t") +
                          qryItem.FieldByName(QStringLiteral("Name")).AsString());
                const QString logo = qryItem.FieldByName(QStringLiteral("LogoImage")).AsString();
                if (logo.isEmpty()) {
                    page->Run(QStringLiteral("\r\n"));
                } else {
                    page->Run(QStringLiteral("\t["));
                    page->ColourRun(logo, colours.Colour(logo));
                    page->Run(QStringLiteral("]\r\n"));
                }
                qryItem.Next();
            }
            page->Line(QString());
            qryLv1.Next();
        }
    });
}
