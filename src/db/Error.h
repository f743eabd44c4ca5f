#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

namespace tulm::db {

// The text of a failed statement's error: the engine's message, or, when the
// driver gave none, a French text naming what failed (a read, an insert, ...).
QString failureText(const QSqlError& error, const QString& statement);

// A database failure: the statement that failed and the engine's message.
// It reaches the application's default error box unless a caller handles it.
class Error : public std::runtime_error {
public:
    // Authentication: the server refused the login's password or asked for
    // one that was not given; a password typed by the user may fix it.
    // Conflict: another workstation changed or deleted the row being posted;
    // nothing was written and the row now shows what the database holds.
    // SessionLost: the server went away while the connection was open (it
    // restarted, or closed the session); the text says so in French, and
    // what became of the write under way (see Connection::isSessionLost).
    enum class Kind { Other, UniqueViolation, Connection, Authentication, Conflict, SessionLost };

    // A blank message is replaced by failureText's: an error is never shown empty.
    Error(const QString& message, Kind kind = Kind::Other, const QString& statement = {})
        : Error(kind, statement, message.trimmed().isEmpty() ? failureText(QSqlError(), statement) : message)
    {
    }

    const QString& message() const { return m_message; }
    Kind kind() const { return m_kind; }
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }
    bool isConflict() const { return m_kind == Kind::Conflict; }
    bool isSessionLost() const { return m_kind == Kind::SessionLost; }
    const QString& statement() const { return m_statement; }

private:
    Error(Kind kind, const QString& statement, const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_statement(statement)
    {
    }

    QString m_message;
    Kind m_kind;
    QString m_statement;
};

} // namespace tulm::db
