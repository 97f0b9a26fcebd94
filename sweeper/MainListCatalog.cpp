// The Catalog page: product libraries, their categories and products with the colour of each
// product's picture, and the systematic renaming of the pictures in the project's Graphics
// folder.
#include "Main.h"

#include "HashString.h"
#include "Paths.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QProgressBar>
#include <limits>

namespace {

// The estimating product compares and folds ASCII letters only.
QByteArray AsciiLowerBytes(QByteArray bytes) {
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return bytes;
}

QString AsciiLower(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return text;
}

// From the last "." after the last "\" or ":" to the end, the dot included.
QString Extension(const QString& name) {
    const int start =
        qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':'))) + 1;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= start ? name.mid(dot) : QString();
}

} // namespace

QString TMainFrm::ProductImageName(const QString& CategoryName, const QString& Description) {
    const QString prefix = AsciiLower(AlphaNumUpper(CategoryName));
    qint32 hash = StringHash(AsciiLowerBytes(AnsiBytes(Description)));
    // The one value without a positive counterpart keeps its sign, as the stored names have it.
    if (hash < 0 && hash != std::numeric_limits<qint32>::min())
        hash = -hash;
    return prefix + QLatin1Char('_') + QString::number(hash);
}

void TMainFrm::ListCatalog() {
    const TListing listing{
        TListPage::Catalog,
        {{&qryLv1, QStringLiteral("SELECT * FROM Prod_lib WHERE Lib_Level=5 ORDER BY Name")},
         {&qryLv2, QStringLiteral("SELECT * FROM Prod_cat WHERE Link_lib=:Lib ORDER BY Name")},
         {&qryItem, QStringLiteral("SELECT * FROM Product WHERE Link_cat=:Cat ORDER BY Desct")}},
        QStringLiteral("\t**PRODUCTS**")};

    ListingFrame(listing, [this](PictureColourCode& colours) {
        // The rows to rename are found through the table's index, not by a query each.
        kv::TTable product;
        product.DatabaseName = ProjectPath;
        product.TableName = QStringLiteral("Product.db");
        product.IndexName = QStringLiteral("Product");

        ReportPage* page = MemoCat;
        const QString graphics = colours.Project().Folder();

        // The rename step of one product whose picture lies in the Graphics folder: sets the
        // new name and the tag, and tells whether the product's rename line is due.
        const auto rename = [&](const QString& library, const QString& category,
                                const QString& description, const QString& picture,
                                QString& newName, QString& tag) {
            if (BaseFileName(picture).toUpper() == QLatin1String("DEFAULT"))
                return false;
            newName = Abbreviate(library, 4) + QLatin1Char('_') +
                      ProductImageName(category, description) + Extension(picture);
            if (picture == newName)
                return false;
            if (cbTest->isChecked() || !IsBareName(newName))
                return true;
            if (!product.FindKey({qryItem.FieldByName(QStringLiteral("Link_prod")).AsInteger()}))
                return true;
            // No existing file is ever replaced, whatever its letter case; the disk is asked
            // too, for a file made since the folder was listed.
            const QString target = JoinPath(graphics, newName);
            if (colours.Project().Contains(newName) || QFileInfo::exists(target))
                return true;
            // The folder may spell the file in other letter case than the row.
            if (!CopyFileTo(JoinPath(graphics, colours.Project().FileName(picture)), target))
                return true;
            colours.Project().Insert(newName);
            product.Edit();
            product.FieldByName(QStringLiteral("SectionName")).AsString = newName;
            product.Post();
            tag = QStringLiteral("RENAMED");
            return true;
        };

        qryLv1.Open();
        product.Open();

        const int libraries = qryLv1.RecordCount();
        ProgressBar1->setMaximum(libraries);
        for (int k = 1; k <= libraries; ++k) {
            ProgressBar1->setValue(k);
            const QString library = qryLv1.FieldByName(QStringLiteral("Name")).AsString();
            page->Line(library);
            SetStatus(1, library);

            qryLv2.Close();
            qryLv2.ParamByName(QStringLiteral("Lib")).AsInteger =
                qryLv1.FieldByName(QStringLiteral("Link_Lib")).AsInteger();
            qryLv2.Open();
            const int categories = qryLv2.RecordCount();
            for (int c = 0; c < categories; ++c) {
                const QString category = qryLv2.FieldByName(QStringLiteral("Name")).AsString();
                page->Line(QStringLiteral("\t") + category);

                qryItem.Close();
                qryItem.ParamByName(QStringLiteral("Cat")).AsInteger =
                    qryLv2.FieldByName(QStringLiteral("Link_Cat")).AsInteger();
                qryItem.Open();
                const int products = qryItem.RecordCount();
                for (int i = 0; i < products; ++i) {
                    const QString description =
                        qryItem.FieldByName(QStringLiteral("Desct")).AsString();
                    const QString picture =
                        qryItem.FieldByName(QStringLiteral("SectionName")).AsString();
                    page->Run(QStringLiteral("\t\t") + description);
                    if (picture.isEmpty()) {
                        page->Run(QStringLiteral("\r\n"));
                        qryItem.Next();
                        continue;
                    }
                    QString tag = QStringLiteral("TEST");
                    bool renameLine = false;
                    QString newName;
                    page->Run(QStringLiteral("\t["));
                    const QColor colour = colours.Colour(picture);
                    // Only a picture of the project's own folder is renamed; InProject finds
                    // no name that could reach outside it.
                    if (colours.InProject(picture) && cbRenameProd->isChecked())
                        renameLine = rename(library, category, description, picture, newName, tag);
                    page->ColourRun(picture, colour);
                    page->Run(QStringLiteral("]\r\n"));
                    if (renameLine)
                        page->Line(QStringLiteral("\t\t\t  **") + tag + QStringLiteral("** ") +
                                   newName);
                    qryItem.Next();
                }
                qryLv2.Next();
            }
            page->Line(QString());
            qryLv1.Next();
        }
    });
}
