#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

namespace tulm::db {

// A database failure: the statement that failed and the engine's message.
// It reaches the application's default error box unless a caller handles it.
class Error : public std::runtime_error {
public:
    // Authentication: the server refused the login's password or asked for
    // one that was not given; a password typed by the user may fix it.
    // Conflict: another workstation changed or deleted the row being posted;
    // nothing was written and the row now shows what the database holds.
    enum class Kind { Other, UniqueViolation, Connection, Authentication, Conflict };

    Error(const QString& message, Kind kind = Kind::Other, const QString& statement = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_statement(statement)
    {
    }

    const QString& message() const { return m_message; }
    Kind kind() const { return m_kind; }
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }
    bool isConflict() const { return m_kind == Kind::Conflict; }
    const QString& statement() const { return m_statement; }

private:
    QString m_message;
    Kind m_kind;
    QString m_statement;
};

} // namespace tulm::db
