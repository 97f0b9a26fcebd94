#include "PictureNameFields.h"

#include "KvError.h"
#include "ParadoxFile.h"
#include "SqlEngine.h"

#include <QHash>
#include <QStringList>

void CheckPictureNameFields(const QString& folder, const QString& statement) {
    static const QHash<QString, QStringList> nameFields = {
        {QStringLiteral("product"), {QStringLiteral("SectionName")}},
        {QStringLiteral("client"), {QStringLiteral("LogoImage")}},
        {QStringLiteral("material"), {QStringLiteral("MatImage1"), QStringLiteral("MatImage2")}},
        {QStringLiteral("planroom"), {QStringLiteral("DrwName"), QStringLiteral("DrwExt")}},
    };
    for (const QString& table : kv::sql::referencedTables(statement)) {
        const auto fields = nameFields.constFind(table.toLower());
        if (fields == nameFields.constEnd())
            continue;
        // The engine keeps the table it reads here for the statement that follows. A table
        // that cannot be read at all is the statement's to report, where it always was.
        std::shared_ptr<kv::sql::TableRows> rows;
        try {
            rows = kv::sql::TableRows::open(folder, table);
        } catch (const kv::Error&) {
            continue;
        }
        const kv::paradox::Table& layout = rows->table();
        for (const QString& field : *fields) {
            const int index = layout.fieldIndex(field);
            if (index >= 0)
                kv::paradox::requireAlphaField(layout, index);
        }
    }
}
