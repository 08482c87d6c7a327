#pragma once

#include <QString>

#include <stdexcept>

namespace builder {

// Anything that stops a build: unreadable input, bad options, a database failure.
class BuildError : public std::runtime_error
{
public:
    explicit BuildError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace builder
