#pragma once
#include <QString>
#include <stdexcept>

namespace kv {

// The exception every layer raises; its text is what the standard error box shows.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace kv
