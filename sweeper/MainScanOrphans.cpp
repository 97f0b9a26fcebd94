// SCAN1 of the refresh run: the files of the project's picture folders that no row names, and
// their purge into the backup folder; and the removal of one project file that the scans share.
#include "Main.h"

#include "BackupFile.h"
#include "KvError.h"
#include "NativeFiles.h"
#include "Paths.h"
#include "PictureNameFields.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <algorithm>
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

// The names of the folder that lead to one file with another name of it (a link and its file,
// two hard links), by that file. A folder without links and hard links, the usual one, costs
// one look at each name.
QMultiHash<TFileId, QString> NamesSharingAFile(const QString& folder,
                                               const FileNameIndex::NameList& names) {
    QMultiHash<TFileId, QString> sharing;
    bool links = false;
    for (const QString& name : names) {
        const QString path = JoinPath(folder, name);
        const TFileStatus entry = NameStatus(path);
        if (entry.Link) {
            sharing.insert(FileStatus(path).Id, name);
            links = true;
        } else if (entry.Names > 1) {
            sharing.insert(entry.Id, name);
        }
    }
    // The file a link leads to may have one name only.
    if (links)
        for (const QString& name : names) {
            const TFileStatus entry = NameStatus(JoinPath(folder, name));
            if (!entry.Link && entry.Names == 1 && sharing.contains(entry.Id))
                sharing.insert(entry.Id, name);
        }
    return sharing;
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
                    CheckPictureNameFields(qrySweep.DatabaseName, section.statement);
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
    // Only the project's own picture folders are ever purged; the files of any other are
    // listed all the same.
    NoteUnreadable(Listings().Index(folder));
    const QString refusal = ActionRefusal(folder);
    // A table in doubt may have left rows unread: a file it seems not to name may be in use.
    const bool purgeable = refusal.isEmpty() && !FTableInDoubt;
    bool refused = false;
    const auto used = [&](const QString& name) {
        const QString quoted = Quoted(name);
        qrySweep.Filter = secondField.isEmpty()
                              ? firstField + QLatin1Char('=') + quoted
                              : QLatin1Char('(') + firstField + QLatin1Char('=') + quoted +
                                    QStringLiteral(")OR(") + secondField + QLatin1Char('=') +
                                    quoted + QLatin1Char(')');
        return qrySweep.RecordCount() > 0;
    };
    // A file is in use when any name a row uses leads to it, be it a link to the file.
    const QMultiHash<TFileId, QString> sharing = NamesSharingAFile(folder, names);

    for (const QString& name : names) {
        ++files;
        ProgressBar1->setValue(qMin(int(files), maximum));
        const TFileStatus file = FileStatus(JoinPath(folder, name));
        bytes += file.Size;
        if (used(name))
            continue;
        const QList<QString> others = sharing.values(file.Id);
        if (std::any_of(others.begin(), others.end(),
                        [&](const QString& other) { return other != name && used(other); }))
            continue;
        if (cbShowOrphans->isChecked())
            MemoSum->BoldLine(QStringLiteral("\t\tNOT Used: ") + ShownFileName(name));
        // An orphan whose purge could not be carried out is still in its folder and counts so.
        if (cbRemoveOrphans->isChecked() && !refusal.isEmpty())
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
        MemoSum->Line(QStringLiteral("\t>>NOT PURGED, ") + refusal);
    OrphanCount += orphans;
}

QStringList TMainFrm::RunFolders() const {
    QStringList folders = {SharedPath, FindFolder(SharedPath, QStringLiteral("Logos")),
                           FindFolder(SharedPath, QStringLiteral("Materials")),
                           DeletedGraphicsPath};
    for (const OrphanSection& section : OrphanSections())
        folders << FindFolder(ProjectPath, section.folder);
    return folders;
}

QString TMainFrm::ActionRefusal(const QString& folder) const {
    // A link into Shared, into the backup folder or into another project.
    if (!ResolvesInside(folder, ProjectPath) || ResolvesInside(folder, SharedPath) ||
        ResolvesInside(folder, DeletedGraphicsPath))
        return QStringLiteral("the folder leads outside the project to: ") +
               QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath());
    // Under another name, or mounted a second time where no path shows it, the folder may be one
    // whose files other rows judge: the project folder with its tables (or a folder above it),
    // a folder of Shared, the backup folder, or another picture folder of the run. Only its
    // identity tells.
    const TFileId id = FileStatus(folder).Id;
    QStringList others;
    for (QString up = QFileInfo(ProjectPath).canonicalFilePath(); !up.isEmpty();) {
        others << QDir::toNativeSeparators(up);
        const QString parent = QFileInfo(up).path();
        up = parent == up ? QString() : parent;
    }
    for (const QString& other : RunFolders())
        if (other != folder)
            others << other;
    for (const QString& other : others)
        if (!other.isEmpty() && FileStatus(other).Id == id)
            return QStringLiteral("the folder is the same as: ") + other;
    return QString();
}

void TMainFrm::NoteUnreadable(const FileNameIndex& listed) {
    if (listed.Unreadable())
        MemoSum->Line(QStringLiteral("\tFolder cannot be read: ") + listed.Folder());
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
