#include "Registry.h"

#include "KvError.h"

#include <QSettings>

namespace kv {

struct Registry::Key {};

Registry::Registry(Root root, Access access) : root_(root), access_(access) {}
Registry::~Registry() = default;
void Registry::setRoot(Root root) { CloseKey(); root_ = root; }
bool Registry::OpenKey(const QString&, bool) { return false; }
void Registry::CloseKey() { key_.reset(); }
bool Registry::hasOpenKey() const { return bool(key_); }
QString Registry::ReadString(const QString&) { return QString(); }
int Registry::ReadInteger(const QString& name) {
    throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
}
bool Registry::ValueExists(const QString&) { return false; }
void Registry::WriteString(const QString& name, const QString&) {
    throw Error(QStringLiteral("Failed to set data for '%1'").arg(name));
}
void Registry::WriteInteger(const QString& name, int) {
    throw Error(QStringLiteral("Failed to set data for '%1'").arg(name));
}
bool Registry::DeleteValue(const QString&) { return false; }

} // namespace kv
