// SCAN2: every picture the project's tables link, looked for in the project's folder and then
// in the matching folder of "Shared", with the armed copies between the two.
#include "Main.h"

#include "KvError.h"
#include "Paths.h"
#include "PictureNameFields.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

namespace {

// One statement of a section, given as the lines of the query's SQL text.
using TCheckRun = QStringList;

struct TScanSection {
    QString status;
    QString heading;
    QStringList projectParts; // below ProjectPath
    QString sharedPart;       // below SharedPath; empty: SharedPath itself
    QList<TCheckRun> runs;
    bool imageMarks = false; // the Materials section marks its two runs
};

const QList<TScanSection>& ScanSections() {
    static const QList<TScanSection> sections = {
        {QStringLiteral("Sweeping all Products"),
         QStringLiteral("a) Catalog @ \\Graphics"),
         {QStringLiteral("Graphics")},
         QString(),
         {{QStringLiteral("SELECT P.SectionName AS fName, P.Desct AS Item FROM Product.db AS P "),
           QStringLiteral("WHERE P.SectionName<>\"\" "),
           QStringLiteral("GROUP BY P.SectionName, P.Desct")}}},
        {QStringLiteral("Sweeping all Client"),
         QStringLiteral("b) Logos @ \\Graphics\\Logos"),
         {QStringLiteral("Graphics"), QStringLiteral("Logos")},
         QStringLiteral("Logos"),
         {{QStringLiteral("SELECT C.LogoImage AS fName, C.Name As Item FROM Client.db AS C "),
           QStringLiteral("WHERE C.LogoImage<>\"\" "),
           QStringLiteral("GROUP BY C.LogoImage, C.Name")}}},
        {QStringLiteral("Sweeping all Material"),
         QStringLiteral("c) Materials @ \\Graphics\\Materials"),
         {QStringLiteral("Graphics"), QStringLiteral("Materials")},
         QStringLiteral("Materials"),
         {{QStringLiteral("SELECT M.MatImage1 AS fName, M.Desct AS Item FROM Material.db AS M "),
           QStringLiteral("WHERE M.MatImage1<>\"\" "),
           QStringLiteral("GROUP BY M.MatImage1, M.Desct")},
          {QStringLiteral("SELECT M.MatImage2 AS fName, M.Desct AS Item FROM Material.db AS M "),
           QStringLiteral("WHERE M.MatImage2<>\"\" "),
           QStringLiteral("GROUP BY M.MatImage2, M.Desct")}},
         true},
        {QStringLiteral("Sweeping all PlanRoom"),
         QStringLiteral("d) PlanRoom @ \\PlanRoom"),
         {QStringLiteral("PlanRoom")},
         QString(),
         {{QStringLiteral("SELECT P.TabCaption AS Item, P.DrwName+\".\"+P.DrwExt AS fName "
                          "FROM PlanRoom AS P "),
           QStringLiteral("ORDER BY P.TabCaption")}}},
    };
    return sections;
}

QString ErrorText(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// Copies a file to a path of the other folder that holds no file. A file that has come there
// since the folder was listed is left as it is, and no copy is made.
bool CopyToFreePath(const QString& source, const QString& target) {
    return CopyNewFileTo(source, target) == TCopyResult::Copied;
}

} // namespace

void TMainFrm::ScanMissing() {
    const ListingScope scope(*this);
    SetStatus(0, QStringLiteral("SCAN2"));
    FTableInDoubt = false;
    MemoSum->BeginUpdate();
    try {
        MemoSum->FramedTitle(QStringLiteral("** SCAN 2 ** Files missing from project"));
        for (const TScanSection& section : ScanSections()) {
            SetStatus(1, section.status);
            const QString folder = FindFolder(ProjectPath, section.projectParts);
            const QString sharedFolder = FindFolder(SharedPath, section.sharedPart);
            MemoSum->Line(section.heading);
            // A missing folder is still swept: its rows are then shared or missing.
            if (!QFileInfo(folder).isDir())
                MemoSum->Line(QStringLiteral("\tFolder Missing"));
            try {
                // Each folder is listed once per run; the image 2 run of the materials sees
                // what the image 1 run copied.
                FileNameIndex project = Listings().Index(folder);
                FileNameIndex shared = Listings().Index(sharedFolder);
                NoteUnreadable(project);
                NoteUnreadable(shared);
                for (int run = 0; run < section.runs.size(); ++run) {
                    qrySweep.Close();
                    qrySweep.SQL.Clear();
                    for (const QString& line : section.runs[run])
                        qrySweep.SQL.Add(line);
                    qrySweep.Filtered = false;
                    qrySweep.Filter.clear();
                    CheckPictureNameFields(qrySweep.DatabaseName, qrySweep.SQL.Text());
                    qrySweep.Open();
                    NoteTableDoubts(qrySweep.HeaderWarnings());
                    if (section.imageMarks) {
                        if (run == 0) {
                            MemoSum->Line(QStringLiteral("\tIMAGE1"));
                        } else {
                            MemoSum->Line(QString());
                            MemoSum->Line(QStringLiteral("\tIMAGE2"));
                        }
                    }
                    CheckLinkedFiles(project, shared);
                }
            } catch (const std::exception& e) {
                MemoSum->Line(QStringLiteral("Open Error: ") + ErrorText(e));
            }
            MemoSum->Line(QString());
        }
    } catch (...) {
        MemoSum->EndUpdate();
        qrySweep.Close();
        throw;
    }
    MemoSum->EndUpdate();
    qrySweep.Close();
    QCoreApplication::processEvents();
}

void TMainFrm::CheckLinkedFiles(FileNameIndex& projectFolder, FileNameIndex& sharedFolder) {
    const qint32 rows = qrySweep.RecordCount();
    qint32 shared = 0;
    qint32 missing = 0;
    qrySweep.First();
    ProgressBar1->setMaximum(rows);
    kv::TField& nameField = qrySweep.FieldByName(QStringLiteral("fName"));
    kv::TField& itemField = qrySweep.FieldByName(QStringLiteral("Item"));
    // A folder whose files the run could not list tells nothing of what is there: no copy goes
    // into it or out of it.
    const bool copiable =
        !FTableInDoubt && !projectFolder.Unreadable() && !sharedFolder.Unreadable();
    for (qint32 i = 1; i <= rows; ++i) {
        ProgressBar1->setValue(i);
        const QString f = nameField.AsString();
        // A name that is not a bare file name (a separator, "..", a drive) is in neither
        // index, so it is reported missing and never copied.
        if (projectFolder.Contains(f)) {
            // The copies take the file the row names: its exact spelling, or its only one in
            // other letter case; of several such none is taken.
            const QString projectName = projectFolder.FileName(f);
            if (cbUploadToShared->isChecked() && copiable && !sharedFolder.Contains(f) &&
                !projectName.isEmpty()) {
                const QString source = JoinPath(projectFolder.Folder(), projectName);
                if (CopyToFreePath(source, JoinPath(sharedFolder.Folder(), f))) {
                    sharedFolder.Insert(f);
                    MemoSum->Line(QStringLiteral("\t\t>COPIED ") +
                                  JoinPath(projectFolder.Folder(), f) +
                                  QStringLiteral(" to: \\Shared"));
                }
            }
        } else if (sharedFolder.Contains(f)) {
            if (cbShowShared->isChecked())
                MemoSum->ColourLine(QStringLiteral("\t\t") + f + QStringLiteral(" SHARED by ") +
                                        itemField.AsString(),
                                    ReportColour::Green);
            const QString sharedName = sharedFolder.FileName(f);
            if (cbDownloadFromShared->isChecked() && copiable && !sharedName.isEmpty()) {
                const QString source = JoinPath(sharedFolder.Folder(), sharedName);
                const QString target = JoinPath(projectFolder.Folder(), f);
                if (CopyToFreePath(source, target)) {
                    projectFolder.Insert(f);
                    MemoSum->Line(QStringLiteral("\t\t>COPIED shared to: ") + target);
                }
            }
            ++shared;
        } else {
            MemoSum->ColourLine(QStringLiteral("\t\t") + f + QStringLiteral(" MISSING from ") +
                                    itemField.AsString(),
                                ReportColour::Red);
            ++missing;
        }
        qrySweep.Next();
    }

    MemoSum->Line(QStringLiteral("\t") + QString::number(rows) +
                  QStringLiteral(" items found with linked images."));
    if (shared > 0)
        MemoSum->Line(QStringLiteral("\tIncludes ") + QString::number(shared) +
                      QStringLiteral(" Shared graphics @ ") + sharedFolder.Folder());
    if (missing > 0)
        MemoSum->Line(QStringLiteral("\tIncludes ") + QString::number(missing) +
                      QStringLiteral(" Missing graphics."));
    else
        MemoSum->Line(QStringLiteral("\tNone missing."));
    LinkCount += rows;
    SharedCount += shared;
    MissingCount += missing;
}
