#pragma once
// Whether a JPEG file's coded data can hold the scans its headers claim, judged from the marker
// structure alone, before any decoder memory is taken.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace kv {

// Real encoders write a few dozen scans at most; a crafted file with thousands would keep a
// decoder busy for minutes.
constexpr int MaxJpegScans = 500;

// Every picture whose decode costs no more than this many block visits (the frame's blocks,
// once for the pixels, plus each scan's) passes whatever its data: about two million blocks,
// a moment's work and at most a few hundred megabytes.
constexpr qint64 JpegFreeBlocks = qint64(1) << 21;

// A valid progression decodes each coefficient in one first scan and at most thirteen
// refinements, one bit of it each; scans over the same bits again are a file's own invention.
constexpr int MaxJpegCoefficientPasses = 14;

// Follows a JPEG file's marker segments as its bytes arrive (in pieces of any size) and tallies
// the blocks the frame and its scans cover against the bytes of coded data the scans carry.
class JpegScanTally {
public:
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& data) { feed(data.constData(), data.size()); }

    // False when the scans claim far more blocks than their data could describe: a decoder
    // would take the missing data as zeros (libjpeg's arithmetic decoder does so without a
    // warning) and spend the memory and time of a huge picture on a file of a few hundred
    // bytes. Small pictures always pass, so this never judges an ordinary file by its size.
    // False too for more scans than any encoder writes (MaxJpegScans), each a pass over the
    // picture.
    bool dataCanHoldScans() const;

    int scans() const;

    qint64 blocksToDecode() const; // the frame's blocks plus those of every scan
    qint64 codedBytes() const;     // bytes of coded data in all scans

private:
    enum class State { Marker, MarkerCode, Length1, Length2, Payload, Coded, CodedFF, Done };
    struct Component {
        int id = 0, h = 1, v = 1;
    };

    void startSegment(quint8 code);
    void endSegment();
    void readFrame();
    void readScanHeader();
    void endScan();
    qint64 componentBlocks(const Component& c) const;

    State m_state = State::Marker;
    quint8 m_code = 0;
    int m_length = 0;
    qint64 m_left = 0;
    bool m_keep = false;
    QByteArray m_payload;

    QList<Component> m_components;
    qint64 m_width = 0, m_height = 0;
    int m_hMax = 1, m_vMax = 1;
    int m_unit = 8; // a data unit's side: an 8 x 8 block, or one sample in lossless coding
    qint64 m_frameBlocks = 0;

    bool m_inScan = false;
    qint64 m_scanBlocks = 0;
    qint64 m_scanBytes = 0;
    qint64 m_scanTotalBlocks = 0;
    int m_scans = 0;
    qint64 m_codedBytes = 0;
};

// The whole file at once.
bool JpegDataCanHoldScans(const char* data, qsizetype size);
inline bool JpegDataCanHoldScans(const QByteArray& data) {
    return JpegDataCanHoldScans(data.constData(), data.size());
}

} // namespace kv
