#include "DemoData.h"

#include "KvError.h"

namespace kv::demo {

Summary MakeDataFolder(const QString&, const Options&) {
    throw kv::Error(QStringLiteral("The demo data maker is not built yet."));
}

void WriteParadoxTable(const QString&, const QList<FieldSpec>&, const QList<QVariantList>&) {
    throw kv::Error(QStringLiteral("The demo data maker is not built yet."));
}

} // namespace kv::demo
