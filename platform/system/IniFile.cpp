#include "IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace kv {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Files beside the program come from Windows editors: UTF-16 or UTF-8 with their marks, else
// UTF-8 when it decodes cleanly, else the Western Windows code page.
QString decode(const QByteArray& data) {
    if (data.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(data.mid(2));
    if (data.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(data.mid(2));
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(data);
    return QString::fromLatin1(data);
}

} // namespace

IniFile::IniFile(const QString& fileName) : fileName_(fileName) {
    load();
}

void IniFile::load() {
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly))
        return; // a missing or unreadable file reads as an empty one
    const QString text = decode(f.readAll());
    Section* current = nullptr;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\n') &&
               text[end] != QLatin1Char('\r'))
            ++end;
        const QString line = trimBlanks(QStringView(text).mid(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text[pos] == QLatin1Char('\n'))
            ++pos;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close > 0) {
                sections_.push_back({line.mid(1, close - 1), {}});
                current = &sections_.last();
                continue;
            }
        }
        if (!current)
            continue; // lines before the first section belong to none
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->entries.push_back({line, QString()});
        else
            current->entries.push_back({trimBlanks(QStringView(line).left(eq)),
                                        trimBlanks(QStringView(line).mid(eq + 1))});
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    // Only the first section of a name counts, as with the platform's own reader.
    for (const Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Section* s = findSection(section);
    if (!s)
        return def;
    const QString wanted = trimBlanks(key);
    for (const Entry& e : s->entries) {
        if (e.key.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QString& v = e.value;
        // One pair of matching quotes around the whole value goes, as the platform does.
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
            v.back() == v.front())
            return v.mid(1, v.size() - 2);
        return v;
    }
    return def;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            keys << e.key;
    return keys;
}

bool IniFile::SectionExists(const QString& section) const {
    return !ReadSection(section).isEmpty();
}

} // namespace kv
