#include "FilterExpression.h"

#include "KvError.h"

namespace kv {

namespace {

struct Parser {
    const QString& s;
    int i = 0;

    [[noreturn]] void fail() const {
        throw Error(QStringLiteral("The filter \"%1\" is not understood; expected Field='text' or "
                                   "(A='text')OR(B='text').")
                        .arg(s));
    }
    void skipBlanks() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    bool peek(QChar c) {
        skipBlanks();
        return i < s.size() && s[i] == c;
    }
    void expect(QChar c) {
        if (!peek(c))
            fail();
        ++i;
    }
    FilterTerm comparison() {
        skipBlanks();
        const int start = i;
        while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
            ++i;
        if (i == start)
            fail();
        FilterTerm t;
        t.field = s.mid(start, i - start);
        expect(QLatin1Char('='));
        expect(QLatin1Char('\''));
        for (;;) {
            if (i >= s.size())
                fail();
            if (s[i] == QLatin1Char('\'')) {
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\'')) {
                    t.value += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            t.value += s[i++];
        }
        return t;
    }
    FilterTerm bracketed() {
        expect(QLatin1Char('('));
        FilterTerm t = comparison();
        expect(QLatin1Char(')'));
        return t;
    }
    bool atEnd() {
        skipBlanks();
        return i >= s.size();
    }
};

} // namespace

std::vector<FilterTerm> parseFilter(const QString& filter) {
    Parser p{filter};
    if (p.atEnd())
        return {};
    std::vector<FilterTerm> terms;
    if (p.peek(QLatin1Char('('))) {
        terms.push_back(p.bracketed());
        if (!p.atEnd()) {
            p.skipBlanks();
            if (filter.mid(p.i, 2).compare(QLatin1String("OR"), Qt::CaseInsensitive) != 0)
                p.fail();
            p.i += 2;
            terms.push_back(p.bracketed());
        }
    } else {
        terms.push_back(p.comparison());
    }
    if (!p.atEnd())
        p.fail();
    return terms;
}

} // namespace kv
