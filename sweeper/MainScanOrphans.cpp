// SCAN1 of the refresh run: the files of the project's picture folders that no row names, and
// their purge into the backup folder; and the removal of one project file that the scans share.
#include "Main.h"

#include "KvError.h"
#include "Paths.h"
#include "ScanFolder.h"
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
        {QStringLiteral("a) Catalog @ \\Graphics"), {QStringLiteral("Graphics")},
         QStringLiteral("Sweeping \\Graphics"), QStringLiteral("SELECT * FROM Product"),
         QStringLiteral("SectionName"), QString()},
        {QStringLiteral("b) Logos @ \\Graphics\\Logos"),
         {QStringLiteral("Graphics"), QStringLiteral("Logos")},
         QStringLiteral("Sweeping \\Graphics\\Logos"), QStringLiteral("SELECT * FROM Client"),
         QStringLiteral("LogoImage"), QString()},
        {QStringLiteral("c) Materials @ \\Graphics\\Materials"),
         {QStringLiteral("Graphics"), QStringLiteral("Materials")},
         QStringLiteral("Sweeping \\Graphics\\Materials"), QStringLiteral("SELECT * FROM Material"),
         QStringLiteral("MatImage1"), QStringLiteral("MatImage2")},
        {QStringLiteral("d) PlanRoom @ \\PlanRoom"), {QStringLiteral("PlanRoom")},
         QStringLiteral("Sweeping \\PlanRoom"),
         QStringLiteral("SELECT PlanRoom.*, DrwName+\".\"+DrwExt AS Fn FROM PlanRoom"),
         QStringLiteral("Fn"), QString()},
    };
    return sections;
}

// The name quoted the SQL way, so a quote inside a file name cannot end the text early.
QString Quoted(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A name for the backup that no earlier backup bears: the bare name when it is free, else
// "name (2).ext", "name (3).ext"… The backup folder serves every project, so a namesake
// there is usually another project's picture and must not be overwritten.
QString FreeBackupName(const FileNameIndex& taken, const QString& name) {
    if (!taken.Contains(name))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
        if (!taken.Contains(candidate))
            return candidate;
    }
}

} // namespace

void TMainFrm::ScanOrphans() {
    struct ForgetBackupNames {
        std::unique_ptr<FileNameIndex>& names;
        ~ForgetBackupNames() { names.reset(); }
    } forget{FBackupNames};
    // Another program may have filled the backup folder since the last run.
    FBackupNames.reset();

    SetStatus(0, QStringLiteral("SCAN1"));
    MemoSum->Block([this] {
        MemoSum->FramedTitle(QStringLiteral("** SCAN 1 ** Files not used by project"));
        for (const OrphanSection& section : OrphanSections()) {
            const QString folder = JoinPath(ProjectPath, section.folder);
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
                    FindOrphansInFolder(folder, section.firstField, section.secondField);
                } catch (const kv::Error& error) {
                    MemoSum->Line(QStringLiteral("Open Error: ") + error.message());
                } catch (const std::exception& error) {
                    MemoSum->Line(QStringLiteral("Open Error: ") + QString::fromLocal8Bit(error.what()));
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
    const QFileInfoList entries = ScanFolderFiles(folder);
    ProgressBar1->setValue(0);
    // The maximum leaves hidden files out; past it the bar stays full.
    const int maximum = FileCount(JoinPath(folder, QStringLiteral("*.*")));
    ProgressBar1->setMaximum(maximum);

    for (const QFileInfo& entry : entries) {
        ++files;
        ProgressBar1->setValue(qMin(int(files), maximum));
        bytes += entry.size();
        const QString name = entry.fileName();
        const QString quoted = Quoted(name);
        qrySweep.Filter = secondField.isEmpty()
                              ? firstField + QLatin1Char('=') + quoted
                              : QLatin1Char('(') + firstField + QLatin1Char('=') + quoted +
                                    QStringLiteral(")OR(") + secondField + QLatin1Char('=') +
                                    quoted + QLatin1Char(')');
        if (qrySweep.RecordCount() > 0)
            continue;
        if (cbShowOrphans->isChecked())
            MemoSum->BoldLine(QStringLiteral("\t\tNOT Used: ") + name);
        // An orphan whose purge could not be carried out is still in its folder and counts so.
        if (cbRemoveOrphans->isChecked() && PurgeFile(JoinPath(folder, name), true))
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
    OrphanCount += orphans;
}

bool TMainFrm::PurgeFile(const QString& path, bool backup) {
    bool gone = false;
    try {
        const QFileInfo info(path);
        if (!info.exists())
            return true;
        if (!info.isFile())
            return false;
        if (backup) {
            // Without a backup folder a bare name would land in the working folder.
            if (DeletedGraphicsPath.isEmpty())
                return false;
            if (!FBackupNames)
                FBackupNames = std::make_unique<FileNameIndex>(DeletedGraphicsPath);
            const QString backupName = FreeBackupName(*FBackupNames, info.fileName());
            const QString destination = JoinPath(DeletedGraphicsPath, backupName);
            if (!CopyFileTo(path, destination))
                return false;
            FBackupNames->Insert(backupName);
            if (!QFile::remove(path)) {
                // The orphan stays, so its copy would only be a stray second one.
                QFile::remove(destination);
                return false;
            }
            gone = true;
            MemoSum->Line(QStringLiteral("\t\t>PURGED to: ") + destination);
        } else {
            if (!QFile::remove(path))
                return false;
            gone = true;
            MemoSum->Line(QStringLiteral("\t\t>DELETED"));
        }
    } catch (...) {
        // A purge never stops the scan; what happened to the file is in the result.
    }
    return gone;
}
