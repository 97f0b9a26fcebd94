#pragma once
// Reads the version information of a program file: its fixed file and product versions,
// its translation list and the strings of its string tables.
//
// On Windows the file's own version resource is read. Program files elsewhere carry no such
// resource, so a program hands its build-made version data over as the resource of its own
// file (setProgramVersionResource); every other file then reads as one without a resource.

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>
#include <optional>

namespace kv {

struct VersionResource {
    // Each version as two 32-bit halves: major.minor in the first, release.build in the second.
    quint32 fileVersionMS = 0, fileVersionLS = 0;
    quint32 productVersionMS = 0, productVersionLS = 0;
    // Language and code page pairs, in the order the resource lists them.
    QVector<QPair<quint16, quint16>> translations;
    // String tables by name ("040904E4"), each a map of string names to values.
    QMap<QString, QMap<QString, QString>> stringTables;
};

// The version data of the running program's file, as given by the program itself.
void setProgramVersionResource(std::optional<VersionResource> resource);
// The same, unless the program's version data has been given already.
void provideProgramVersionResource(const VersionResource& resource);

// The version resource of a file, or nothing when it has none (or cannot be read).
std::optional<VersionResource> readVersionResource(const QString& fileName);

class VersionInfo {
public:
    VersionInfo() = default;

    // Binding the reader to a file reads that file's version resource at once.
    void setFilename(const QString& fileName);
    QString filename() const { return fileName_; }
    // For callers that hold the data already; also what setFilename ends in.
    void setResource(std::optional<VersionResource> resource) { resource_ = std::move(resource); }
    bool hasResource() const { return resource_.has_value(); }

    // The string table in use: the first language and code page pair of the translation
    // list as eight hexadecimal digits, language first; "040904E4" when the list names none.
    QString stringTableName() const;
    // A string of that table; "" when it is missing or there is no resource.
    QString stringValue(const QString& name) const;
    // The "FileVersion" string; when it is empty, the fixed file version as "a.b.c.d";
    // "" without a resource.
    QString fileVersionText() const;
    QString legalCopyright() const { return stringValue(QStringLiteral("LegalCopyright")); }

    static QString formatVersion(quint32 ms, quint32 ls);

private:
    QString fileName_;
    std::optional<VersionResource> resource_;
};

} // namespace kv
