#pragma once
// The names of one listing of a folder as the file list keeps them: every name's characters in
// one buffer (a byte each while every name is Latin-1, two bytes each otherwise) and per name
// only its place in the buffer, its length and whether it is a folder. A folder of a million
// files is then held in its characters and eight bytes a name, instead of a string of its own
// per name (a header, an allocation and its slack).

#include <QString>

#include <cstdint>
#include <vector>

namespace kv::shell {

class ListedNames {
public:
    qsizetype Count() const { return qsizetype(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    QString Name(qsizetype i) const;
    bool Folder(qsizetype i) const { return FRows[size_t(i)].folder; }
    // The first entry of exactly this name, or -1.
    qsizetype IndexOf(QStringView name) const;

    void Append(QStringView name, bool folder);
    void Append(const ListedNames& from, qsizetype i);
    void Rename(qsizetype i, QStringView name);
    // Takes out the entries [first, last).
    void Erase(qsizetype first, qsizetype last);
    // Gives back the room of names taken out or renamed, and the slack of the growth.
    void Squeeze();

    // The order the list shows: folders first, then by name regardless of letter case (each
    // name's QString::toLower() compared), then by the name itself.
    void SortForList();
    // Whether both hold the same names and kinds in the same order.
    bool SameAs(const ListedNames& other) const;

    // The entries of `a` whose name `b` lacks and those of `b` whose name `a` lacks, each in
    // its own order.
    struct Difference {
        std::vector<qsizetype> onlyInA;
        std::vector<qsizetype> onlyInB;
    };
    static Difference Compare(const ListedNames& a, const ListedNames& b);

private:
    struct Row {
        std::uint32_t start;
        std::uint32_t length : 31;
        std::uint32_t folder : 1;
    };
    struct Span;
    Span At(qsizetype i) const;
    void Add(const Span& name, bool folder);
    std::uint32_t Store(const Span& name);
    void Widen();
    size_t Stored() const { return FWide ? FUtf16.size() : FLatin1.size(); }
    std::vector<std::uint32_t> ByName() const;

    bool FWide = false;
    std::vector<char> FLatin1;    // while every name is Latin-1
    std::vector<char16_t> FUtf16; // once one is not
    std::vector<Row> FRows;
    size_t FLive = 0; // characters the rows still name; the rest is room to give back
};

} // namespace kv::shell
