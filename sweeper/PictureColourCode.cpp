#include "PictureColourCode.h"

#include "Paths.h"
#include "ReportPage.h"

TPictureFolders PictureFolders(TListPage page, const QString& ProjectPath,
                               const QString& SharedPath) {
    const QString graphics = QStringLiteral("Graphics");
    switch (page) {
    case TListPage::Catalog:
        return {FindFolder(ProjectPath, graphics), SharedPath};
    case TListPage::Logo:
        return {FindFolder(ProjectPath, {graphics, QStringLiteral("Logos")}),
                FindFolder(SharedPath, QStringLiteral("Logos"))};
    case TListPage::Material:
        return {FindFolder(ProjectPath, {graphics, QStringLiteral("Materials")}),
                FindFolder(SharedPath, QStringLiteral("Materials"))};
    case TListPage::PlanRoom:
        break;
    }
    return {FindFolder(ProjectPath, QStringLiteral("PlanRoom")), QString()};
}

PictureColourCode::PictureColourCode(const TPictureFolders& folders)
    : FProject(folders.Project), FShared(folders.Shared), FHasShared(!folders.Shared.isEmpty()) {}

PictureColourCode::PictureColourCode(const FileNameIndex& project, const FileNameIndex& shared,
                                     bool hasShared)
    : FProject(project), FShared(shared), FHasShared(hasShared) {}

QColor PictureColourCode::Colour(const QString& name) const {
    if (!FHasShared)
        return InProject(name) ? ReportColour::Black : ReportColour::Red;
    // Folded once for both folders: each look-up folds the name it is given, and a name already
    // folded folds without a copy; a listing looks up two names a line.
    const QString folded = name.toCaseFolded();
    const bool inProject = InProject(folded);
    const bool inShared = InShared(folded);
    if (inProject)
        return inShared ? ReportColour::Blue : ReportColour::Black;
    return inShared ? ReportColour::Green : ReportColour::Red;
}
