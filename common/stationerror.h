#pragma once

#include <QString>
#include <stdexcept>

// The station's one error type: a failure that carries a message text for the operator.
// Raised where the failure happens, caught where the station reports it (the port button,
// the passage handling, the standard error box).
class StationError : public std::runtime_error {
public:
    explicit StationError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The text to show for any error that reaches a handler: a StationError's message, or what
// another exception says of itself.
inline QString messageOf(const std::exception& error)
{
    const auto* stationError = dynamic_cast<const StationError*>(&error);
    return stationError ? stationError->message() : QString::fromLocal8Bit(error.what());
}
