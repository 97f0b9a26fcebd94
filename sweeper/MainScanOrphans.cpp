// SCAN1 of the refresh run: the files of the project's picture folders that no row names, and
// their purge into the backup folder; and the removal of one project file that the scans share.
#include "Main.h"

#include "BackupFile.h"
#include "KvError.h"
#include "NativeFiles.h"
#include "Paths.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <exception>

namespace {

struct OrphanSection {
    QString heading;
    QStringList folder; // below the project folder
    QString status;
    QString statement;
    QString firstField;
    QString secondField;
};

const QList<OrphanSection>& OrphanSections() {
    static const QList<OrphanSection> sections = {
        {QStringLiteral("a) Catalog @ \\Graphics"),
         {QStringLiteral("Graphics")},
         QStringLiteral("Sweeping \\Graphics"),
         QStringLiteral("SELECT * FROM Product"),
         QStringLiteral("SectionName"),
         QString()},
        {QStringLiteral("b) Logos @ \\Graphics\\Logos"),
         {QStringLiteral("Graphics"), QStringLiteral("Logos")},
         QStringLiteral("Sweeping \\Graphics\\Logos"),
         QStringLiteral("SELECT * FROM Client"),
         QStringLiteral("LogoImage"),
         QString()},
        {QStringLiteral("c) Materials @ \\Graphics\\Materials"),
         {QStringLiteral("Graphics"), QStringLiteral("Materials")},
         QStringLiteral("Sweeping \\Graphics\\Materials"),
         QStringLiteral("SELECT * FROM Material"),
         QStringLiteral("MatImage1"),
         QStringLiteral("MatImage2")},
        {QStringLiteral("d) PlanRoom @ \\PlanRoom"),
         {QStringLiteral("PlanRoom")},
         QStringLiteral("Sweeping \\PlanRoom"),
         QStringLiteral("SELECT PlanRoom.*, DrwName+\".\"+DrwExt AS Fn FROM PlanRoom"),
         QStringLiteral("Fn"),
         QString()},
    };
    return sections;
}

// The name quoted the SQL way, so a quote inside a file name cannot end the text early.
QString Quoted(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

void TMainFrm::ScanOrphans() {
    const ListingScope scope(*this);
    SetStatus(0, QStringLiteral("SCAN1"));
    FTableInDoubt = false;
    MemoSum->Block([this] {
        MemoSum->FramedTitle(QStringLiteral("** SCAN 1 ** Files not used by project"));
        for (const OrphanSection& section : OrphanSections()) {
            const QString folder = FindFolder(ProjectPath, section.folder);
            MemoSum->Line(section.heading);
            if (QFileInfo(folder).isDir()) {
                SetStatus(1, section.status);
                // A section that fails says why and leaves the next sections to run.
                try {
                    qrySweep.Close();
                    qrySweep.SQL.Clear();
                    qrySweep.SQL.Add(section.statement);
                    qrySweep.Filtered = false;
                    qrySweep.Filter.clear();
                    qrySweep.Open();
                    NoteTableDoubts(qrySweep.HeaderWarnings());
                    FindOrphansInFolder(folder, section.firstField, section.secondField);
                } catch (const kv::Error& error) {
                    MemoSum->Line(QStringLiteral("Open Error: ") + error.message());
                } catch (const std::exception& error) {
                    MemoSum->Line(QStringLiteral("Open Error: ") +
                                  QString::fromLocal8Bit(error.what()));
                }
            } else {
                MemoSum->Line(QStringLiteral("\tFolder Missing"));
            }
            MemoSum->Line(QString());
        }
    });
}

void TMainFrm::FindOrphansInFolder(const QString& folder, const QString& firstField,
                                   const QString& secondField) {
    qint32 files = 0;
    // The folder's total in full: a 32-bit total would turn a folder of more than 2 GB into a
    // wrong or negative size.
    qint64 bytes = 0;
    qint32 removed = 0;
    qint32 orphans = 0;

    qrySweep.Filtered = true;
    // Name order, so a long list reads as the user's file manager shows it.
    const FileNameIndex::NameList names = Listings().Index(folder).SortedNames();
    ProgressBar1->setValue(0);
    // The maximum leaves hidden files out, as the file count does; past it the bar stays
    // full. It is taken from the run's listing, so the folder is not read a second time.
    int maximum = 0;
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('.')))
            ++maximum;
    ProgressBar1->setMaximum(maximum);
    // A folder that is a link into Shared or into another project holds other projects'
    // pictures: they are listed, but only the project's own folders are ever purged.
    const bool outside = !ResolvesInside(folder, ProjectPath) ||
                         ResolvesInside(folder, SharedPath) ||
                         ResolvesInside(folder, DeletedGraphicsPath);
    // A table in doubt may have left rows unread: a file it seems not to name may be in use.
    const bool purgeable = !outside && !FTableInDoubt;
    bool refused = false;

    for (const QString& name : names) {
        ++files;
        ProgressBar1->setValue(qMin(int(files), maximum));
        bytes += FileStatus(JoinPath(folder, name)).Size;
        const QString quoted = Quoted(name);
        qrySweep.Filter = secondField.isEmpty()
                              ? firstField + QLatin1Char('=') + quoted
                              : QLatin1Char('(') + firstField + QLatin1Char('=') + quoted +
                                    QStringLiteral(")OR(") + secondField + QLatin1Char('=') +
                                    quoted + QLatin1Char(')');
        if (qrySweep.RecordCount() > 0)
            continue;
        if (cbShowOrphans->isChecked())
            MemoSum->BoldLine(QStringLiteral("\t\tNOT Used: ") + ShownFileName(name));
        // An orphan whose purge could not be carried out is still in its folder and counts so.
        if (cbRemoveOrphans->isChecked() && outside)
            refused = true;
        if (cbRemoveOrphans->isChecked() && purgeable && PurgeFile(JoinPath(folder, name), true))
            ++removed;
        else
            ++orphans;
    }
    qrySweep.Filtered = false;

    MemoSum->Line(QStringLiteral("\t%1 files of size %2 found in %3")
                      .arg(files)
                      .arg(SizeText(bytes), folder));
    if (removed > 0)
        MemoSum->Line(QStringLiteral("\t%1 Orphans deleted and backed up to: %2")
                          .arg(removed)
                          .arg(DeletedGraphicsPath));
    if (orphans > 0)
        MemoSum->Line(QStringLiteral("\tContains %1 orphan graphics not used.").arg(orphans));
    else
        MemoSum->Line(QStringLiteral("\tAll files used."));
    // The purge was armed but left this folder alone; the page says why.
    if (refused)
        MemoSum->Line(QStringLiteral("\t>>NOT PURGED, the folder leads outside the project to: ") +
                      QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath()));
    OrphanCount += orphans;
}

void TMainFrm::NoteTableDoubts(const QStringList& doubts) {
    for (const QString& doubt : doubts)
        MemoSum->Line(QStringLiteral("\t>>") + doubt +
                      QStringLiteral(" No armed action is taken on what it lists."));
    FTableInDoubt = !doubts.isEmpty();
}

bool TMainFrm::PurgeFile(const QString& path, bool backup) {
    const ListingScope scope(*this);
    bool gone = false;
    try {
        // Every step takes the name by its own bytes, whatever its encoding.
        const TFileStatus info = FileStatus(path);
        if (!info.Exists && !NameStatus(path).Exists)
            return true;
        if (!info.Regular)
            return false;
        const QString name = ShownFileName(FileNamePart(path));
        if (backup) {
            FileNameIndex backupNames = Listings().Index(DeletedGraphicsPath);
            const TBackupResult copy = BackupFile(path, backupNames);
            if (!copy.Made) {
                // The orphan stays; the page says which and why, as the user armed its purge.
                MemoSum->Line(QStringLiteral("\t\t>NOT PURGED, backup failed: ") + name +
                              QStringLiteral(" (") + copy.Error + QLatin1Char(')'));
                return false;
            }
            QString error;
            if (!RemoveFile(path, &error)) {
                // The orphan stays, so its copy would only be a stray second one; it is the
                // copy this purge has just made under a name no other took.
                RemoveFile(copy.Destination);
                backupNames.Remove(FileNamePart(copy.Destination));
                MemoSum->Line(QStringLiteral("\t\t>NOT PURGED, not deleted: ") + name +
                              QStringLiteral(" (") + error + QLatin1Char(')'));
                return false;
            }
            gone = true;
            Listings().FileRemoved(path);
            MemoSum->Line(QStringLiteral("\t\t>PURGED to: ") + ShownFileName(copy.Destination));
        } else {
            if (!RemoveFile(path))
                return false;
            gone = true;
            Listings().FileRemoved(path);
            MemoSum->Line(QStringLiteral("\t\t>DELETED"));
        }
    } catch (...) {
        // A purge never stops the scan; what happened to the file is in the result.
    }
    return gone;
}
