#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QByteArray>
#include <QStringList>
#include <cwchar>
#include <qt_windows.h>
#endif

namespace kv {

namespace {

struct ProgramResource {
    bool given = false;
    std::optional<VersionResource> resource;
};

ProgramResource& programResource() {
    static ProgramResource r;
    return r;
}

bool isProgramFile(const QString& fileName) {
    if (!QCoreApplication::instance() || fileName.isEmpty())
        return false;
    const QFileInfo a(fileName), b(QCoreApplication::applicationFilePath());
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

#ifdef Q_OS_WIN
std::optional<VersionResource> readFromFile(const QString& fileName) {
    const auto* path = reinterpret_cast<LPCWSTR>(fileName.utf16());
    DWORD dummy = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &dummy);
    if (size == 0)
        return std::nullopt;
    QByteArray data(int(size), Qt::Uninitialized);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return std::nullopt;
    VersionResource r;
    void* p = nullptr;
    UINT len = 0;
    if (VerQueryValueW(data.constData(), L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* ffi = static_cast<const VS_FIXEDFILEINFO*>(p);
        r.fileVersionMS = ffi->dwFileVersionMS;
        r.fileVersionLS = ffi->dwFileVersionLS;
        r.productVersionMS = ffi->dwProductVersionMS;
        r.productVersionLS = ffi->dwProductVersionLS;
    }
    if (VerQueryValueW(data.constData(), L"\\VarFileInfo\\Translation", &p, &len)) {
        const auto* words = static_cast<const WORD*>(p);
        for (UINT i = 0; i + 1 < len / sizeof(WORD); i += 2)
            r.translations.append({quint16(words[i]), quint16(words[i + 1])});
    }
    // String tables cannot be listed; the one in use and the standard names are enough.
    VersionInfo probe;
    probe.setResource(r);
    const QString table = probe.stringTableName();
    static const QStringList names = {"Comments",        "CompanyName",      "FileDescription",
                                      "FileVersion",     "InternalName",     "LegalCopyright",
                                      "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                                      "ProductName",     "ProductVersion",   "SpecialBuild"};
    QMap<QString, QString> strings;
    for (const QString& name : names) {
        const QString query = QStringLiteral("\\StringFileInfo\\%1\\%2").arg(table, name);
        if (VerQueryValueW(data.constData(), reinterpret_cast<LPCWSTR>(query.utf16()), &p, &len) &&
            p) {
            const auto* chars = static_cast<const wchar_t*>(p);
            strings.insert(name, QString::fromWCharArray(chars, int(wcsnlen(chars, len))));
        }
    }
    if (!strings.isEmpty())
        r.stringTables.insert(table, strings);
    return r;
}
#endif

} // namespace

void setProgramVersionResource(std::optional<VersionResource> resource) {
    programResource().given = true;
    programResource().resource = std::move(resource);
}

void provideProgramVersionResource(const VersionResource& resource) {
    if (!programResource().given)
        setProgramVersionResource(resource);
}

std::optional<VersionResource> readVersionResource(const QString& fileName) {
#ifdef Q_OS_WIN
    if (auto r = readFromFile(fileName))
        return r;
#endif
    // Without a resource in the file itself (always so off Windows, and for test programs
    // built without one), the program's own file reads as the data the program gave.
    if (isProgramFile(fileName) && programResource().given)
        return programResource().resource;
    return std::nullopt;
}

void VersionInfo::setFilename(const QString& fileName) {
    fileName_ = fileName;
    resource_ = readVersionResource(fileName);
}

QString VersionInfo::stringTableName() const {
    if (!resource_ || resource_->translations.isEmpty())
        return QStringLiteral("040904E4");
    const auto& t = resource_->translations.first();
    return QStringLiteral("%1%2")
        .arg(t.first, 4, 16, QLatin1Char('0'))
        .arg(t.second, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString VersionInfo::stringValue(const QString& name) const {
    if (!resource_)
        return QString();
    const QString table = stringTableName();
    for (auto t = resource_->stringTables.cbegin(); t != resource_->stringTables.cend(); ++t) {
        if (t.key().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (auto s = t.value().cbegin(); s != t.value().cend(); ++s)
            if (s.key().compare(name, Qt::CaseInsensitive) == 0)
                return s.value();
        return QString();
    }
    return QString();
}

QString VersionInfo::formatVersion(quint32 ms, quint32 ls) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ms >> 16)
        .arg(ms & 0xFFFF)
        .arg(ls >> 16)
        .arg(ls & 0xFFFF);
}

QString VersionInfo::fileVersionText() const {
    if (!resource_)
        return QString();
    const QString s = stringValue(QStringLiteral("FileVersion"));
    return s.isEmpty() ? formatVersion(resource_->fileVersionMS, resource_->fileVersionLS) : s;
}

} // namespace kv
