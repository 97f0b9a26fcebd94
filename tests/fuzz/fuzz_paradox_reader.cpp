// libFuzzer target: any bytes handed to the table reader end in a table or a kv::Error.

#include "KvError.h"
#include "ParadoxFile.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t empty[1];
    FILE* fp = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(empty, 1, "rb");
    if (!fp)
        return 0;
    try {
        auto table = kv::paradox::readTable(fp, qint64(size), QStringLiteral("fuzz.db"));
        // Touch every value so a bad decode shows.
        size_t n = 0;
        for (const auto& row : table->rows)
            for (const auto& v : row)
                n += v.toString().size();
        (void)n;
    } catch (const kv::Error&) {
    }
    fclose(fp);
    return 0;
}
