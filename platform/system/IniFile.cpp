#include "IniFile.h"

namespace kv {

IniFile::IniFile(const QString& fileName) : fileName_(fileName) { load(); }
void IniFile::load() {}
const IniFile::Section* IniFile::findSection(const QString&) const { return nullptr; }
QString IniFile::ReadString(const QString&, const QString&, const QString& def) const { return def; }
QStringList IniFile::ReadSection(const QString&) const { return {}; }
bool IniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

} // namespace kv
