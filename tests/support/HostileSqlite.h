#pragma once
// SQLite files as a hostile sender would make them: definitions stored in
// the schema that carry further statements after their CREATE, which SQLite
// itself never reads when it opens the file.

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>

namespace tulm::test {

namespace hostile_detail {
inline void run(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "sqlite3_exec failed";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}
} // namespace hostile_detail

// Runs `sql` on the SQLite file `file` (made when missing), then stores the
// text given for each object `definitions` names as its definition.
inline void writeSqliteFile(const QString& file, const QString& sql, const QList<QPair<QString, QString>>& definitions = {})
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create the test file");
    }
    try {
        hostile_detail::run(db, sql);
        if (!definitions.isEmpty()) {
            hostile_detail::run(db, QStringLiteral("pragma writable_schema = on"));
            for (const auto& [name, stored] : definitions) {
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(db, "update sqlite_schema set sql = ?1 where name = ?2", -1, &stmt, nullptr);
                const QByteArray s = stored.toUtf8();
                const QByteArray n = name.toUtf8();
                sqlite3_bind_text(stmt, 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                const int rc = sqlite3_step(stmt);
                sqlite3_finalize(stmt);
                if (rc != SQLITE_DONE || sqlite3_changes(db) != 1)
                    throw std::runtime_error("no such object to rewrite");
            }
            hostile_detail::run(db, QStringLiteral("pragma writable_schema = off"));
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace tulm::test
