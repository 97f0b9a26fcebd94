// The Catalog page: product libraries, their categories and products with the colour of each
// product's picture, and the systematic renaming of the pictures in the project's Graphics
// folder.
#include "Main.h"

#include "HashString.h"
#include "Paths.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

        // Link_prod is no unique key: the "Product" index is a secondary one, and FindKey
        // stops at the first row of a key. The rows of each key are read once, at the first
        // rename, so the rename writes the row that was listed and no other.
        struct KeyRow {
            int recNo;
            int linkCat;
            QString sectionName;
        };
        QHash<int, QList<KeyRow>> rowsByKey;
        bool rowsRead = false;
        const auto readRows = [&] {
            rowsRead = true;
            kv::TField& key = product.FieldByName(QStringLiteral("Link_prod"));
            kv::TField& cat = product.FieldByName(QStringLiteral("Link_cat"));
            kv::TField& section = product.FieldByName(QStringLiteral("SectionName"));
            const int rows = product.RecordCount();
            product.First();
            for (int r = 1; r <= rows; ++r) {
                rowsByKey[key.AsInteger()].append({r, cat.AsInteger(), section.AsString()});
                product.Next();
            }
        };
        // Moves the table onto the listed row: the one row of the key whose category and
        // picture are the listed row's. None or several: no row is taken.
        const auto findListedRow = [&](int linkProd, int linkCat,
                                       const QString& picture) -> KeyRow* {
            if (!product.FindKey({linkProd}))
                return nullptr;
            if (!rowsRead)
                readRows();
            KeyRow* found = nullptr;
            for (KeyRow& row : rowsByKey[linkProd]) {
                if (row.linkCat != linkCat || row.sectionName != picture)
                    continue;
                if (found)
                    return nullptr;
                found = &row;
            }
            if (found)
                product.SetRecNo(found->recNo);
            return found;
        };

        // The rename step of one product whose picture lies in the Graphics folder: sets the
        // new name, the tag and what the rename line adds to say why the tag stayed, and tells
        // whether the product's rename line is due.
        bool productInDoubt = false;
        const auto rename = [&](const QString& library, const QString& category,
                                const QString& description, const QString& picture,
                                QString& newName, QString& tag, QString& reason) {
            if (BaseFileName(picture).toUpper() == QLatin1String("DEFAULT"))
                return false;
            newName = Abbreviate(library, 4) + QLatin1Char('_') +
                      ProductImageName(category, description) + Extension(picture);
            if (picture == newName)
                return false;
            if (cbTest->isChecked() || !IsBareName(newName) || productInDoubt)
                return true;
            KeyRow* row =
                findListedRow(qryItem.FieldByName(QStringLiteral("Link_prod")).AsInteger(),
                              qryItem.FieldByName(QStringLiteral("Link_cat")).AsInteger(), picture);
            if (!row)
                return true;
            // The folder may spell the file in other letter case than the row; of several
            // such spellings none is taken.
            const QString source = colours.Project().FileName(picture);
            if (source.isEmpty())
                return true;
            // No existing file is ever replaced, whatever its letter case, nor one that comes
            // between this check and the copy: the copy itself refuses a taken name.
            if (colours.Project().Contains(newName))
                return true;
            // The row is locked from the check of its bytes until it is written, so no other
            // user of the product changes it in between; a row that cannot be written (a
            // read-only table, a lock another user holds, a name too long for the field) raises
            // here, before anything is copied for it.
            product.Edit();
            product.FieldByName(QStringLiteral("SectionName")).AsString = newName;
            if (OnRenameStep)
                OnRenameStep(TRenameStep::LockingRow, newName);
            if (!product.LockRecord()) {
                product.Cancel();
                reason = QStringLiteral(" (the row was changed by another user)");
                return true;
            }
            const QString target = JoinPath(graphics, newName);
            if (CopyNewFileTo(JoinPath(graphics, source), target) != TCopyResult::Copied) {
                product.Cancel();
                return true;
            }
            // No row names the copy until it is on the disk: a power cut must not leave a row
            // naming a picture that was never written. A copy that cannot be flushed is taken
            // back, as one whose row cannot be written is.
            const auto takeBack = [&] {
                product.Cancel();
                RemoveFile(target);
            };
            if (!FlushFolder(graphics, {newName})) {
                takeBack();
                return true;
            }
            colours.Project().Insert(newName);
            if (OnRenameStep)
                OnRenameStep(TRenameStep::PictureCopied, newName);
            try {
                product.Post();
            } catch (...) {
                // No row names the copy: it would only be a stray second picture.
                takeBack();
                colours.Project().Remove(newName);
                throw;
            }
            row->sectionName = newName;
            tag = QStringLiteral("RENAMED");
            return true;
        };

        qryLv1.Open();
        product.Open();
        // A Product table whose header disagrees with its rows is listed, but nothing in it
        // is renamed: a row left unread could be the one a new name belongs to.
        const QStringList doubts = product.HeaderWarnings();
        productInDoubt = !doubts.isEmpty();
        for (const QString& doubt : doubts)
            page->Line(QStringLiteral(">>") + doubt +
                       QStringLiteral(" No armed action is taken on what it lists."));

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
                    QString reason;
                    page->Run(QStringLiteral("\t["));
                    const QColor colour = colours.Colour(picture);
                    // Only a picture of the project's own folder is renamed; InProject finds
                    // no name that could reach outside it.
                    if (colours.InProject(picture) && cbRenameProd->isChecked())
                        renameLine =
                            rename(library, category, description, picture, newName, tag, reason);
                    page->ColourRun(picture, colour);
                    page->Run(QStringLiteral("]\r\n"));
                    if (renameLine)
                        page->Line(QStringLiteral("\t\t\t  **") + tag + QStringLiteral("** ") +
                                   newName + reason);
                    qryItem.Next();
                }
                qryLv2.Next();
            }
            page->Line(QString());
            qryLv1.Next();
        }
    });
}
