#pragma once
// The filter forms the sweeper sets on an open result, parsed into comparisons. Filters are
// evaluated on the result's rows, never turned into SQL.

#include <QString>
#include <vector>

namespace kv {

struct FilterTerm {
    QString field;
    QString value;
};

// Field='text', or (A='text')OR(B='text'); quotes inside the text doubled; blanks allowed around
// the parts, OR in any letter case. The result holds the comparisons joined by OR: one or two.
// Raises kv::Error naming the filter for any other form. An empty filter gives no terms.
std::vector<FilterTerm> parseFilter(const QString& filter);

} // namespace kv
