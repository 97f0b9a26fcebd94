// SCAN1 of the refresh run: the files of the project's picture folders that no row names, and
// their purge into the backup folder; and the removal of one project file that the scans share.
#include "Main.h"

#include "BackupFile.h"
#include "KvError.h"
#include "NativeFiles.h"
#include "Paths.h"
#include "PictureNameFields.h"
#include "PurgeBatch.h"
#include "SqlEngine.h"
#include "kvUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <algorithm>
#include <exception>
#include <vector>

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

// The files of the tables the query's statement reads, each as it stands now. Taken before the
// query reads them, so that a change made after the reading shows.
QList<QPair<QString, TFileVersion>> TableVersions(const kv::TQuery& query) {
    QList<QPair<QString, TFileVersion>> tables;
    try {
        for (const QString& table : kv::sql::referencedTables(query.SQL.Text())) {
            const QString path = kv::sql::tableFile(query.DatabaseName, table);
            tables.append({path, FileVersion(path)});
        }
    } catch (const std::exception&) {
        // Opening the query says what is wrong; a table that comes meanwhile shows as changed.
        tables.append({QString(), TFileVersion()});
    }
    return tables;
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
                    FJudgedTables = TableVersions(qrySweep);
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

    const auto usedName = [&](const QString& name) {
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
    const auto used = [&](const QString& name) {
        if (usedName(name))
            return true;
        if (sharing.isEmpty())
            return false;
        const QList<QString> others = sharing.values(FileStatus(JoinPath(folder, name)).Id);
        return std::any_of(others.begin(), others.end(), [&](const QString& other) {
            return other != name && usedName(other);
        });
    };

    // The orphans as the sweep meets them, with their files in the purge. Their lines are
    // written once the purge is done, in the sweep's order, each with what became of its file.
    struct Orphan {
        QString name;
        bool shown;
        int item; // in the purge; -1: not purged
        bool usedAfterAll = false;
    };
    QList<Orphan> found;
    std::vector<int> byItem; // the orphan of each file in the purge
    QStringList notes;       // written after the folder's result lines
    TPurgeBatch purge(Listings(), DeletedGraphicsPath);
    const auto writeOrphans = [&] {
        for (const Orphan& orphan : found) {
            if (orphan.usedAfterAll)
                continue;
            if (orphan.shown)
                MemoSum->BoldLine(QStringLiteral("\t\tNOT Used: ") + ShownFileName(orphan.name));
            if (orphan.item >= 0) {
                const QString line = PurgeLine(purge.Item(orphan.item));
                if (!line.isEmpty())
                    MemoSum->Line(line);
            }
        }
    };

    try {
        for (const QString& name : names) {
            ++files;
            ProgressBar1->setValue(qMin(int(files), maximum));
            bytes += FileStatus(JoinPath(folder, name)).Size;
            if (used(name))
                continue;
            Orphan orphan{name, cbShowOrphans->isChecked(), -1};
            if (cbRemoveOrphans->isChecked()) {
                if (!refusal.isEmpty())
                    refused = true;
                else if (purgeable)
                    orphan.item = purge.Add(JoinPath(folder, name), true);
            }
            if (orphan.item >= 0)
                byItem.push_back(int(found.size()));
            found.append(orphan);
        }
        if (purge.Count() > 0)
            purge.Run([&] {
                JudgeAgainIfTablesChanged(folder, purge, notes, [&](int item) {
                    Orphan& orphan = found[byItem.at(item)];
                    orphan.usedAfterAll = used(orphan.name);
                    return !orphan.usedAfterAll;
                });
            });
    } catch (...) {
        writeOrphans();
        for (const QString& note : notes)
            MemoSum->Line(note);
        throw;
    }
    qrySweep.Filtered = false;

    for (const Orphan& orphan : found) {
        if (orphan.usedAfterAll)
            continue;
        const TPurgeBatch::TOutcome outcome =
            orphan.item >= 0 ? purge.Item(orphan.item).Outcome : TPurgeBatch::TOutcome::Kept;
        // Counted as what became of it: moved out, still in its folder, or neither when
        // someone else removed it first.
        if (outcome == TPurgeBatch::TOutcome::Purged)
            ++removed;
        else if (outcome != TPurgeBatch::TOutcome::Vanished)
            ++orphans;
    }
    writeOrphans();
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
    for (const QString& note : notes)
        MemoSum->Line(note);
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

QStringList TMainFrm::TableDoubtLines(const QStringList& doubts) {
    QStringList lines;
    for (const QString& doubt : doubts)
        lines << QStringLiteral("\t>>") + doubt +
                     QStringLiteral(" No armed action is taken on what it lists.");
    return lines;
}

void TMainFrm::NoteTableDoubts(const QStringList& doubts) {
    for (const QString& line : TableDoubtLines(doubts))
        MemoSum->Line(line);
    FTableInDoubt = !doubts.isEmpty();
}

void TMainFrm::JudgeAgainIfTablesChanged(const QString& folder, TPurgeBatch& purge,
                                         QStringList& notes,
                                         const std::function<bool(int item)>& stillOrphan) {
    // Each reading takes a moment in which a table may change once more; a table that keeps
    // changing leaves the orphans where they are.
    constexpr int Readings = 3;
    for (int reading = 0;; ++reading) {
        if (OrphansAboutToMove)
            OrphansAboutToMove(folder);
        const QList<QPair<QString, TFileVersion>> now = TableVersions(qrySweep);
        if (now == FJudgedTables)
            return;
        QStringList changed;
        for (const auto& table : now)
            if (!table.first.isEmpty() && !FJudgedTables.contains(table))
                changed << QStringLiteral("\"%1\"").arg(QFileInfo(table.first).fileName());
        const QString tables = changed.join(QStringLiteral(", "));
        if (reading == Readings) {
            for (int item = 0; item < purge.Count(); ++item)
                purge.Keep(item);
            notes << QStringLiteral("\t>>NOT PURGED, table %1 kept changing during the purge.")
                         .arg(tables);
            return;
        }
        if (reading == 0)
            notes << QStringLiteral("\t>>Table %1 changed during the purge: it was read again "
                                    "and the orphans judged again.")
                         .arg(tables);
        qrySweep.Close();
        qrySweep.Filtered = false;
        qrySweep.Filter.clear();
        FJudgedTables = now;
        qrySweep.Open();
        const QStringList doubts = qrySweep.HeaderWarnings();
        if (!doubts.isEmpty()) {
            notes << TableDoubtLines(doubts);
            FTableInDoubt = true;
            for (int item = 0; item < purge.Count(); ++item)
                purge.Keep(item);
            return;
        }
        qrySweep.Filtered = true;
        for (int item = 0; item < purge.Count(); ++item)
            if (purge.Pending(item) && !stillOrphan(item))
                purge.Keep(item);
    }
}

QString TMainFrm::PurgeLine(const TPurgeBatch::TItem& item) {
    using Outcome = TPurgeBatch::TOutcome;
    const QString name = ShownFileName(FileNamePart(item.Path));
    switch (item.Outcome) {
    case Outcome::Purged:
        return QStringLiteral("\t\t>PURGED to: ") + ShownFileName(item.Copy);
    case Outcome::Deleted:
        return QStringLiteral("\t\t>DELETED");
    // The file stays; the page says which and why, as the user armed its removal.
    case Outcome::BackupFailed:
        return QStringLiteral("\t\t>NOT PURGED, backup failed: ") + name + QStringLiteral(" (") +
               item.Error + QLatin1Char(')');
    case Outcome::NotRemoved:
        if (item.Backup)
            return QStringLiteral("\t\t>NOT PURGED, not deleted: ") + name + QStringLiteral(" (") +
                   item.Error + QLatin1Char(')');
        return QStringLiteral("\t\t>NOT DELETED, ") + item.Error;
    default:
        return QString();
    }
}
