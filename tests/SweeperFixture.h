#pragma once
// What the sweeper's window tests share: the estimating product's settings redirected into a
// temporary folder, recorded message boxes, and a window whose run phases tests can stand in
// for.

#include "KvError.h"
#include "Main.h"
#include "MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace kvtest {

// Points every QSettings scope into the folder, so no test reads or writes real settings.
inline void RedirectSettings(const QString& folder) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
        QSettings::setPath(format, QSettings::UserScope, folder + QStringLiteral("/user"));
    }
}

inline void SetProductSetting(const QString& name, const QVariant& value) {
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                       QStringLiteral("Quorvane Software Corp."), QStringLiteral("Ardwell"));
    settings.setValue(QStringLiteral("2.0/System/") + name, value);
    settings.sync();
}

inline void ClearProductSettings() {
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                       QStringLiteral("Quorvane Software Corp."), QStringLiteral("Ardwell"));
    settings.clear();
    settings.sync();
}

inline QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

inline bool TouchFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Each window test starts from no product settings and records the message boxes it raises, so
// that a test sees only its own boxes and no box waits for a click.
inline void BeginWindowTest(kv::RecordingMessageBoxes& boxes) {
    ClearProductSettings();
    boxes = kv::RecordingMessageBoxes();
    kv::setMessageBoxes(&boxes);
}

inline void EndWindowTest() {
    kv::setMessageBoxes(nullptr);
    ClearProductSettings();
}

// One project's folders under a temporary root, in native form as the window holds them: the
// project, the shared data beside it, and the backup of deleted graphics.
struct ProjectFolders {
    QString project;
    QString shared;
    QString backup;
};

// Names the folders under the root and makes them; false when one cannot be made.
inline bool MakeProjectFolders(const QTemporaryDir& root, ProjectFolders& folders) {
    folders.project = Native(root.filePath(QStringLiteral("data/Projects/P1")));
    folders.shared = Native(root.filePath(QStringLiteral("data/Shared")));
    folders.backup = Native(root.filePath(QStringLiteral("install/DeletedProjects/Graphics")));
    return QDir().mkpath(folders.project) && QDir().mkpath(folders.shared) &&
           QDir().mkpath(folders.backup);
}

// A window on the project, standing as the refresh run leaves it just before its scans.
inline std::unique_ptr<TMainFrm> ProjectWindow(const QString& root, const ProjectFolders& folders) {
    auto window = std::make_unique<TMainFrm>(TStartInfo{root, {}});
    window->ProjectPath = folders.project;
    window->SharedPath = folders.shared;
    window->DeletedGraphicsPath = folders.backup;
    window->qrySweep.Close();
    window->qrySweep.DatabaseName = folders.project;
    window->qrySweep.Filtered = false;
    window->MemoSum->SetUp({20, 40, 200, 360});
    return window;
}

// A window whose phases record their calls and run what a test gives them.
class PhaseWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    QStringList calls;
    std::function<void(const QString& phase)> onPhase;

    void ScanOrphans() override { Phase(QStringLiteral("ScanOrphans")); }
    void ScanMissing() override { Phase(QStringLiteral("ScanMissing")); }
    void ScanDuplicates() override { Phase(QStringLiteral("ScanDuplicates")); }
    void CountProjectFiles() override { Phase(QStringLiteral("CountProjectFiles")); }
    void ScanSummary() override { Phase(QStringLiteral("ScanSummary")); }
    void ListCatalog() override { Phase(QStringLiteral("ListCatalog")); }
    void ListLogos() override { Phase(QStringLiteral("ListLogos")); }
    void ListMaterials() override { Phase(QStringLiteral("ListMaterials")); }
    void ListPlanRoom() override { Phase(QStringLiteral("ListPlanRoom")); }

private:
    void Phase(const QString& name) {
        calls << name;
        if (onPhase)
            onPhase(name);
    }
};

} // namespace kvtest
