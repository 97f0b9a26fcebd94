#pragma once
// The colour a listing gives a picture name: where its file lies, in the project's picture
// folder of the page and in the matching folder of "Shared".

#include "FileNameIndex.h"

#include <QColor>
#include <QList>
#include <QString>

// The four listing pages.
enum class TListPage { Catalog, Logo, Material, PlanRoom };

// The page's pair of folders; Shared is empty for the PlanRoom page, which looks in the
// project only.
struct TPictureFolders {
    QString Project;
    QString Shared;
};
TPictureFolders PictureFolders(TListPage page, const QString& ProjectPath,
                               const QString& SharedPath);

class PictureColourCode {
public:
    PictureColourCode() = default;
    // Lists each folder of the pair once.
    explicit PictureColourCode(const TPictureFolders& folders);
    // On listings already made (the run's own, which see its copies).
    PictureColourCode(const FileNameIndex& project, const FileNameIndex& shared, bool hasShared);

    // Blue in both folders, black in the project's only, green in Shared's only, red in
    // neither; with no Shared folder black in the project's, red elsewhere.
    QColor Colour(const QString& name) const;
    bool InProject(const QString& name) const { return FProject.Contains(name); }
    bool InShared(const QString& name) const { return FHasShared && FShared.Contains(name); }

    // The indexes themselves, for a listing that makes a file in one of the folders.
    FileNameIndex& Project() { return FProject; }
    FileNameIndex& Shared() { return FShared; }

private:
    FileNameIndex FProject;
    FileNameIndex FShared;
    bool FHasShared = false;
};
