#include "FileNameIndex.h"

#include "NativeFiles.h"
#include "Paths.h"
#include "SweepLock.h"
#include "kvUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

FileNameIndex::CaselessName::CaselessName(const QString& name) {
    const bool wide =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0xFF; });
    const size_t units = size_t(name.size());
    FBlock = static_cast<char*>(std::malloc(sizeof(Header) + units * (wide ? 2 : 1)));
    if (!FBlock)
        throw std::bad_alloc();
    Header head{};
    head.foldedHash = quint32(::qHash(name.toCaseFolded(), size_t(0)));
    head.size = quint32(units);
    head.wide = wide ? 1 : 0;
    std::memcpy(FBlock, &head, sizeof head);
    char* data = FBlock + sizeof(Header);
    if (wide)
        std::memcpy(data, name.utf16(), units * 2);
    else
        for (size_t k = 0; k < units; ++k)
            data[k] = char(name[qsizetype(k)].unicode());
}

FileNameIndex::CaselessName::CaselessName(const CaselessName& other) {
    if (!other.FBlock)
        return;
    const size_t bytes = other.Bytes();
    FBlock = static_cast<char*>(std::malloc(bytes));
    if (!FBlock)
        throw std::bad_alloc();
    std::memcpy(FBlock, other.FBlock, bytes);
}

FileNameIndex::CaselessName::~CaselessName() {
    std::free(FBlock);
}

QString FileNameIndex::CaselessName::Name() const {
    return FBlock ? NameOfBlock(FBlock) : QString();
}

// A block may lie anywhere in a buffer of blocks, so it is read without assuming alignment.
QString FileNameIndex::CaselessName::NameOfBlock(const char* block) {
    Header head;
    std::memcpy(&head, block, sizeof head);
    const char* units = block + sizeof head;
    if (!head.wide)
        return QString::fromLatin1(units, qsizetype(head.size));
    QString name(qsizetype(head.size), Qt::Uninitialized);
    std::memcpy(name.data(), units, size_t(head.size) * 2);
    return name;
}

bool FileNameIndex::CaselessName::Is(QStringView name) const {
    if (!FBlock || size_t(name.size()) != Head().size)
        return false;
    if (Head().wide)
        return std::memcmp(Units(), name.utf16(), size_t(name.size()) * 2) == 0;
    const auto* units = static_cast<const unsigned char*>(Units());
    for (qsizetype k = 0; k < name.size(); ++k)
        if (name[k].unicode() != units[k])
            return false;
    return true;
}

bool FileNameIndex::CaselessName::Equal(const CaselessName& a, const CaselessName& b) {
    // The hashes first: a probe passes many other names, and only a match is worth making
    // the names for.
    if (a.FoldedHash() != b.FoldedHash())
        return false;
    const QString x = a.Name();
    return b.Is(x) || x.toCaseFolded() == b.Name().toCaseFolded();
}

FileNameIndex::FileNameIndex(const QString& folder)
    : FFolder(folder), FListing(std::make_shared<Listing>()) {
    if (folder.isEmpty())
        return;
    // Each name by its own bytes, so one in no valid encoding is listed and acted on as any
    // other. A copy's temporary file and the sweep's own lock file are no pictures: they are
    // never listed, so nothing counts, purges or copies them.
    const TFolderRead read = ListFolderFiles(folder, [this](const QString& name) {
        if (!IsCopyTemporaryName(name) && !SweepLock::IsLockFileName(name))
            Add(name);
    });
    FListing->unreadable = read == TFolderRead::Unreadable;
}

bool FileNameIndex::Unreadable() const {
    return FListing && FListing->unreadable;
}

bool FileNameIndex::Contains(const QString& name) const {
    return FListing && IsBareName(name) && FListing->first.contains(CaselessName{name});
}

QString FileNameIndex::FileName(const QString& name) const {
    if (!FListing || !IsBareName(name))
        return QString();
    const auto it = FListing->first.constFind(CaselessName{name});
    if (it == FListing->first.constEnd())
        return QString();
    if (it->Is(name))
        return name;
    const auto more = FListing->more.constFind(name.toCaseFolded());
    if (more == FListing->more.constEnd())
        return it->Name();
    return more->contains(name) ? name : QString();
}

void FileNameIndex::Insert(const QString& name) {
    if (IsBareName(name))
        Add(name);
}

void FileNameIndex::Add(const QString& name) {
    if (!FListing)
        FListing = std::make_shared<Listing>();
    const auto it = FListing->first.constFind(CaselessName{name});
    if (it == FListing->first.constEnd()) {
        FListing->first.insert(CaselessName{name});
    } else {
        if (it->Is(name))
            return;
        QStringList& more = FListing->more[name.toCaseFolded()];
        if (more.contains(name))
            return;
        more.append(name);
    }
    ++FListing->count;
}

void FileNameIndex::Remove(const QString& name) {
    if (!FListing)
        return;
    const auto it = FListing->first.find(CaselessName{name});
    if (it == FListing->first.end())
        return;
    const QString key = name.toCaseFolded();
    const auto more = FListing->more.find(key);
    if (it->Is(name)) {
        // The set's element is its key and cannot be changed in place: the next spelling
        // takes the first one's place.
        FListing->first.erase(it);
        if (more != FListing->more.end()) {
            FListing->first.insert(CaselessName{more->takeFirst()});
            if (more->isEmpty())
                FListing->more.erase(more);
        }
    } else {
        if (more == FListing->more.end() || !more->removeOne(name))
            return;
        if (more->isEmpty())
            FListing->more.erase(more);
    }
    --FListing->count;
}

QStringList FileNameIndex::Names() const {
    QStringList names;
    if (!FListing)
        return names;
    names.reserve(FListing->count);
    for (const CaselessName& name : FListing->first)
        names.append(name.Name());
    for (const QStringList& spellings : FListing->more)
        names += spellings;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

template <size_t N>
QStringView FileNameIndex::CaselessName::ViewOfBlock(const char* block, char16_t (&units)[N],
                                                     QString& spill) {
    Header head;
    std::memcpy(&head, block, sizeof head);
    if (head.size > N) {
        spill = NameOfBlock(block);
        return spill;
    }
    const char* data = block + sizeof head;
    if (head.wide)
        std::memcpy(units, data, size_t(head.size) * 2);
    else
        for (quint32 k = 0; k < head.size; ++k)
            units[k] = char16_t(static_cast<unsigned char>(data[k]));
    return QStringView(units, qsizetype(head.size));
}

QString FileNameIndex::NameList::at(int i) const {
    return CaselessName::NameOfBlock(FRecords.constData() + FOrder[size_t(i)]);
}

FileNameIndex::NameList FileNameIndex::SortedNames() const {
    NameList list;
    if (!FListing)
        return list;
    size_t bytes = 0;
    for (const CaselessName& name : FListing->first)
        bytes += name.Bytes();
    for (const QStringList& spellings : FListing->more)
        for (const QString& name : spellings)
            bytes += CaselessName(name).Bytes();
    list.FRecords.reserve(qsizetype(bytes));
    list.FOrder.reserve(size_t(FListing->count));
    const auto add = [&list](const CaselessName& name) {
        list.FOrder.push_back(quint32(list.FRecords.size()));
        list.FRecords.append(name.Block(), qsizetype(name.Bytes()));
    };
    for (const CaselessName& name : FListing->first)
        add(name);
    for (const QStringList& spellings : FListing->more)
        for (const QString& name : spellings)
            add(CaselessName(name));
    // The order of Names(): letter case ignored, then the names themselves.
    // Each name is compared as UTF-16 from a buffer on the stack, without making a string of
    // it; only a name too long for the buffer is made into one.
    const char* records = list.FRecords.constData();
    std::sort(list.FOrder.begin(), list.FOrder.end(), [records](quint32 x, quint32 y) {
        char16_t xUnits[256];
        char16_t yUnits[256];
        QString xLong;
        QString yLong;
        const QStringView a = CaselessName::ViewOfBlock(records + x, xUnits, xLong);
        const QStringView b = CaselessName::ViewOfBlock(records + y, yUnits, yLong);
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}

int FileNameIndex::Count() const {
    return FListing ? FListing->count : 0;
}

FileNameIndex FileNameIndex::SharedUnder(const QString& folder) const {
    FileNameIndex other = *this;
    other.FFolder = folder;
    return other;
}
