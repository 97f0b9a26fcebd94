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
