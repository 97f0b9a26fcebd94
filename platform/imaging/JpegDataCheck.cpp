#include "JpegDataCheck.h"

#include <cstring>

namespace kv {

namespace {

// Past the blocks every picture gets for free, each byte of coded data may stand for this many
// blocks. A Huffman-coded block takes at least a bit in the first scan of its component, and real
// photographs take bytes; only an arithmetic-coded picture of one flat colour, or a file whose
// data is simply not there, comes near it.
constexpr qint64 BlocksPerCodedByte = 1024;

constexpr qint64 ceilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

bool isFrameMarker(quint8 code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool isLossless(quint8 code) {
    return code == 0xC3 || code == 0xC7 || code == 0xCB || code == 0xCF;
}

bool hasNoLength(quint8 code) {
    return code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

} // namespace

void JpegScanTally::feed(const char* data, qsizetype size) {
    const auto* d = reinterpret_cast<const uchar*>(data);
    const uchar* const end = d + size;
    while (d < end && m_state != State::Done) {
        switch (m_state) {
        case State::Marker:
            // Anything between segments that is not a marker is skipped, as libjpeg does.
            if (*d++ == 0xFF)
                m_state = State::MarkerCode;
            break;
        case State::MarkerCode: {
            const quint8 code = *d++;
            if (code == 0xFF)
                break; // fill byte
            if (code == 0x00 || hasNoLength(code))
                m_state = State::Marker;
            else if (code == 0xD9)
                m_state = State::Done;
            else
                startSegment(code);
            break;
        }
        case State::Length1:
            m_length = int(*d++) << 8;
            m_state = State::Length2;
            break;
        case State::Length2:
            m_length |= int(*d++);
            m_left = m_length - 2;
            if (m_left < 0) {
                m_state = State::Done; // libjpeg refuses such a segment itself
                break;
            }
            m_state = State::Payload;
            if (m_left == 0)
                endSegment();
            break;
        case State::Payload: {
            const qint64 n = qMin<qint64>(m_left, end - d);
            if (m_keep)
                m_payload.append(reinterpret_cast<const char*>(d), qsizetype(n));
            d += n;
            m_left -= n;
            if (m_left == 0)
                endSegment();
            break;
        }
        case State::Coded: {
            const void* ff = std::memchr(d, 0xFF, size_t(end - d));
            if (!ff) {
                m_scanBytes += end - d;
                d = end;
                break;
            }
            const auto* at = static_cast<const uchar*>(ff);
            m_scanBytes += at - d;
            d = at + 1;
            m_state = State::CodedFF;
            break;
        }
        case State::CodedFF: {
            const quint8 code = *d++;
            // Fill bytes and restart markers carry no data: a decoder passes over any number of
            // them without decoding a block.
            if (code == 0xFF) {
                // a fill byte; the marker code is still to come
            } else if (code == 0x00) {
                m_scanBytes += 2; // a stuffed 0xFF
                m_state = State::Coded;
            } else if (code >= 0xD0 && code <= 0xD7) {
                m_state = State::Coded;
            } else {
                endScan();
                if (code == 0xD9)
                    m_state = State::Done;
                else if (hasNoLength(code))
                    m_state = State::Marker;
                else
                    startSegment(code);
            }
            break;
        }
        case State::Done:
            break;
        }
    }
}

void JpegScanTally::startSegment(quint8 code) {
    m_code = code;
    m_keep = isFrameMarker(code) || code == 0xDA;
    m_payload.clear();
    m_state = State::Length1;
}

void JpegScanTally::endSegment() {
    m_state = State::Marker;
    if (isFrameMarker(m_code)) {
        readFrame();
    } else if (m_code == 0xDA) {
        readScanHeader();
        m_state = State::Coded;
    }
}

void JpegScanTally::readFrame() {
    const auto* p = reinterpret_cast<const uchar*>(m_payload.constData());
    if (m_payload.size() < 6)
        return;
    const int count = p[5];
    if (m_payload.size() < 6 + 3 * count)
        return;
    m_height = (qint64(p[1]) << 8) | p[2];
    m_width = (qint64(p[3]) << 8) | p[4];
    m_unit = isLossless(m_code) ? 1 : 8;
    m_components.clear();
    m_hMax = m_vMax = 1;
    for (int i = 0; i < count; ++i) {
        Component c;
        c.id = p[6 + 3 * i];
        c.h = qMax(1, p[7 + 3 * i] >> 4);
        c.v = qMax(1, p[7 + 3 * i] & 0x0F);
        m_hMax = qMax(m_hMax, c.h);
        m_vMax = qMax(m_vMax, c.v);
        m_components.append(c);
    }
    m_frameBlocks = 0;
    for (const Component& c : m_components)
        m_frameBlocks += componentBlocks(c);
}

qint64 JpegScanTally::componentBlocks(const Component& c) const {
    const qint64 w = ceilDiv(m_width * c.h, m_hMax);
    const qint64 h = ceilDiv(m_height * c.v, m_vMax);
    return ceilDiv(w, m_unit) * ceilDiv(h, m_unit);
}

void JpegScanTally::readScanHeader() {
    ++m_scans;
    m_inScan = true;
    m_scanBytes = 0;
    m_scanBlocks = 0;
    const auto* p = reinterpret_cast<const uchar*>(m_payload.constData());
    if (m_payload.isEmpty())
        return;
    const int count = p[0];
    if (m_payload.size() < 1 + 2 * count)
        return;
    QList<Component> inScan;
    for (int i = 0; i < count; ++i)
        for (const Component& c : m_components)
            if (c.id == p[1 + 2 * i])
                inScan.append(c);
    if (inScan.size() == 1) {
        m_scanBlocks = componentBlocks(inScan.front());
    } else if (!inScan.isEmpty()) {
        // Interleaved: whole MCUs, each holding h x v blocks of every component in the scan.
        const qint64 mcus =
            ceilDiv(m_width, qint64(m_unit) * m_hMax) * ceilDiv(m_height, qint64(m_unit) * m_vMax);
        qint64 perMcu = 0;
        for (const Component& c : inScan)
            perMcu += c.h * c.v;
        m_scanBlocks = mcus * perMcu;
    }
}

void JpegScanTally::endScan() {
    if (!m_inScan)
        return;
    m_inScan = false;
    m_scanTotalBlocks += m_scanBlocks;
    m_codedBytes += m_scanBytes;
}

qint64 JpegScanTally::blocksToDecode() const {
    return m_frameBlocks + m_scanTotalBlocks + (m_inScan ? m_scanBlocks : 0);
}

qint64 JpegScanTally::codedBytes() const {
    return m_codedBytes + (m_inScan ? m_scanBytes : 0);
}

int JpegScanTally::scans() const {
    return m_scans;
}

bool JpegScanTally::dataCanHoldScans() const {
    return m_scans <= MaxJpegScans &&
           blocksToDecode() <= JpegFreeBlocks + BlocksPerCodedByte * codedBytes();
}

bool JpegDataCanHoldScans(const char* data, qsizetype size) {
    JpegScanTally tally;
    tally.feed(data, size);
    return tally.dataCanHoldScans();
}

} // namespace kv
