#pragma once
// A read-only reader of Windows INI files that follows the platform's own rules, so that
// values keep their backslashes and commas (QSettings' INI format would mangle both).

#include <QString>
#include <QStringList>
#include <QVector>

namespace kv {

class IniFile {
public:
    explicit IniFile(const QString& fileName);

    QString fileName() const { return fileName_; }
    // The value after the first "=", blanks around it trimmed and one pair of matching
    // quotes around it removed; def when the file, the section or the key is missing.
    // Section and key names are compared without regard to letter case; the first of
    // several equal keys wins.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The key names of the section, in file order.
    QStringList ReadSection(const QString& section) const;
    // True when the section lists at least one key.
    bool SectionExists(const QString& section) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
    };
    void load();
    const Section* findSection(const QString& name) const;

    QString fileName_;
    QVector<Section> sections_;
};

} // namespace kv
