#pragma once
// The files directly inside one folder, listed once and looked up without regard to letter
// case, as the estimating product's tables name them on a system that ignores case.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class FileNameIndex {
public:
    FileNameIndex() = default;
    // Lists the folder's files (hidden, system and read-only ones too; not its sub-folders).
    // Only what is a regular file once links are followed is a file here: a link whose target
    // is gone, a pipe or a device names no picture. A folder that does not exist gives an
    // empty index; so does one whose entries cannot be read, which says so.
    explicit FileNameIndex(const QString& folder);

    // The folder is there, but its files could not be listed (all or some): the index says
    // nothing of what it holds.
    bool Unreadable() const;

    const QString& Folder() const { return FFolder; }
    // Whether a file of that name lies in the folder, in any letter case. A name that could
    // reach outside the folder (a separator, a drive prefix, "." or "..") names no file; a
    // sub-folder that bears the name is no file either.
    bool Contains(const QString& name) const;
    // The file's name as the folder spells it, for an action to take: the exact spelling when
    // the folder has it, else its only spelling in other letter case. Empty when there is no
    // such file, and also when only several spellings in other case exist (pic.jpg and Pic.jpg
    // for PIC.JPG): which of them the table means cannot be told, so no action takes any.
    QString FileName(const QString& name) const;
    // Records a file made in, or removed from, the folder, in that exact spelling. Every
    // index that shares this one's listing sees the change.
    void Insert(const QString& name);
    void Remove(const QString& name);
    // The files' names in name order, letter case ignored (names equal that way in their own
    // order), so a long list reads as the user's file manager shows it.
    QStringList Names() const;

    // The same names, copied out of the index into one buffer and made into strings one at a
    // time as they are walked: the index may change meanwhile (a purge removes the file it
    // walks), and a folder of a million files is not held a second time as a million strings.
    class NameList {
    public:
        int size() const { return int(FOrder.size()); }
        QString at(int i) const;

        class const_iterator {
        public:
            const_iterator(const NameList* list, int i) : FList(list), FI(i) {}
            QString operator*() const { return FList->at(FI); }
            const_iterator& operator++() {
                ++FI;
                return *this;
            }
            bool operator!=(const const_iterator& other) const { return FI != other.FI; }

        private:
            const NameList* FList;
            int FI;
        };
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, size()); }

    private:
        friend class FileNameIndex;
        QByteArray FRecords;         // each name's block as the index holds it, one after another
        std::vector<quint32> FOrder; // where each name's block begins, in name order
    };
    NameList SortedNames() const;
    int Count() const;

    // The same listing seen under another path to the folder (a link to it, or another
    // spelling); changes through either are seen by both.
    FileNameIndex SharedUnder(const QString& folder) const;

private:
    // A name on disk that hashes and compares by its case-folded form, so the name itself is
    // the key: a folder of a million files holds each name once, with no folded copy beside it.
    // The name is kept in one small block of its own with the hash of its folded form: a byte a
    // character when it is Latin-1 (two otherwise), instead of a QString's header and data.
    class CaselessName {
    public:
        explicit CaselessName(const QString& name);
        CaselessName(const CaselessName& other);
        CaselessName(CaselessName&& other) noexcept : FBlock(other.FBlock) {
            other.FBlock = nullptr;
        }
        CaselessName& operator=(CaselessName other) noexcept {
            std::swap(FBlock, other.FBlock);
            return *this;
        }
        ~CaselessName();

        QString Name() const;
        // The name's block: its folded hash, size and width, then its characters.
        const char* Block() const { return FBlock; }
        size_t Bytes() const { return sizeof(Header) + Head().size * (Head().wide ? 2u : 1u); }
        static QString NameOfBlock(const char* block);
        // The block's name as UTF-16 in `units`, or in `spill` when it is longer.
        template <size_t N>
        static QStringView ViewOfBlock(const char* block, char16_t (&units)[N], QString& spill);
        // Exactly this spelling.
        bool Is(QStringView name) const;
        friend bool operator==(const CaselessName& a, const CaselessName& b) { return Equal(a, b); }
        friend size_t qHash(const CaselessName& key, size_t seed = 0) {
            return ::qHash(key.FoldedHash(), seed);
        }

    private:
        static bool Equal(const CaselessName& a, const CaselessName& b);
        struct Header {
            quint32 foldedHash;
            quint32 size : 31;
            quint32 wide : 1;
        };
        const Header& Head() const { return *reinterpret_cast<const Header*>(FBlock); }
        const void* Units() const { return FBlock + sizeof(Header); }
        quint32 FoldedHash() const { return Head().foldedHash; }

        char* FBlock = nullptr;
    };
    struct Listing {
        // The first spelling of each name; the rare further spellings of a name apart (by its
        // case-folded form), so a folder of many files costs one entry a file.
        QSet<CaselessName> first;
        QHash<QString, QStringList> more;
        int count = 0;
        bool unreadable = false;
    };
    // Any name the folder holds, one a table could not name (a colon on this system) too.
    void Add(const QString& name);

    QString FFolder;
    std::shared_ptr<Listing> FListing;
};
