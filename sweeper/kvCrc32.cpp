#include "kvCrc32.h"

#include <array>

namespace {

constexpr std::array<quint32, 256> makeTable() {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[n] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> kCrcTable = makeTable();

} // namespace

qint32 StringCrc32(const QByteArray& S) {
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : S)
        c = (c >> 8) ^ kCrcTable[(c ^ quint8(ch)) & 0xFFu];
    return qint32(~c);
}
