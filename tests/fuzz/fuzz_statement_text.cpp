// libFuzzer target: statement text and filter text, as the dialect rewriting and the filter
// parser meet them, end in a result or a kv::Error.

#include "FilterExpression.h"
#include "KvError.h"
#include "SqlEngine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    try {
        kv::parseFilter(text);
    } catch (const kv::Error&) {
    }
    try {
        QStringList tables;
        kv::sql::translate(text, {QStringLiteral("Desct"), QStringLiteral("DrwName")}, &tables);
    } catch (const kv::Error&) {
    }
    return 0;
}
