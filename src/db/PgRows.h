#pragma once

#include "db/RowSource.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;
class QSqlDatabase;
class QSqlDriver;
class QSqlRecord;

namespace tulm::db {

// A read taking its rows from a libpq connection that the Qt PostgreSQL
// driver shares: while its rows come, the connection can run nothing else.
// The driver, asked to run another statement meanwhile, would drop them (a
// query's rows: the read would end short, without an error) or wait forever
// (a COPY: it waits for the end of a command that is not one of its own).
// So before any other statement runs on the connection, the read open on it
// takes every row left and keeps them; it then gives them as before.
class PgOpenRead {
public:
    // Ends the read open on the driver's connection, if any, as above.
    static void settle(const QSqlDriver* driver);

protected:
    PgOpenRead() = default;
    ~PgOpenRead();
    PgOpenRead(const PgOpenRead&) = delete;
    PgOpenRead& operator=(const PgOpenRead&) = delete;

    // Its rows now come from `connection` (one read at a time on a connection).
    void opened(pg_conn* connection);
    // The connection gives it nothing more.
    void closed();
    // Takes every row and the end left on the connection, and keeps them.
    virtual void keepRest() = 0;

private:
    pg_conn* m_open = nullptr;
};

// The rows of a forward-only query the Qt PostgreSQL driver has executed,
// read straight from libpq. The driver runs the query in libpq's single-row
// mode and reads its first row; the following rows are taken here from the
// connection one result at a time, as the driver would, but each value is
// converted without the driver's work per value (its column type looked up
// and decoded again, the text's end searched for, the value copied twice).
// The values are the driver's own: the same conversion for each column type,
// as the driver decodes it (Bool, Int, LongLong, Double, QString, QDate,
// QTime, QDateTime, QByteArray), NULL as a null value of the column's type.
//
// Once the last row is read, or the server failed part way, every result of
// the query has been taken from the connection and the query is finished;
// its error is then the one the driver would have reported.
class PgRows final : public RowSource, private PgOpenRead {
public:
    // libpq's own status of the driver's connection: true once libpq has
    // found it gone (the server closed it, restarted or cannot be reached),
    // false while it holds; unknown (nullopt) when the driver calls another
    // libpq or holds no connection.
    static std::optional<bool> connectionLost(const QSqlDriver* driver);

    // Null when the rows must be read through the driver: the driver calls
    // another libpq than this program (see sharesLibrary), the query is not
    // a forward-only SELECT standing on its first row in single-row mode (an
    // empty result, or a row already read).
    static std::unique_ptr<PgRows> of(QSqlQuery& query);

    // Whether the driver's libpq functions are the ones this program calls.
    static bool sharesLibrary(const QSqlDriver* driver);

    ~PgRows() override;
    bool next() override;
    QVariant value(int column) const override;
    QSqlError error() const override { return m_error; }

private:
    PgRows(QSqlQuery& query, pg_conn* connection, pg_result* first);
    void keepRest() override;
    void finish();

    QSqlQuery& m_query;
    pg_conn* m_connection;
    pg_result* m_first;        // the driver's, on the first row
    pg_result* m_row = nullptr; // the current row's: m_first, or one taken here
    bool m_started = false;
    bool m_done = false;
    // Once another statement was to run: the rows left, then the query's end
    // (its error, or none).
    bool m_kept = false;
    std::deque<pg_result*> m_rest;
    QSqlError m_restError;
    QSqlError m_error;
    std::vector<int> m_types;   // by column: the driver's QMetaType id
    std::vector<char> m_numeric; // by column: a NUMERIC (read by the precision policy)
    QSql::NumericalPrecisionPolicy m_precision;
};

// The rows of a SELECT without parameters read again, sent by COPY: each
// row comes as one line of text, without the result libpq makes for every
// row of a query read in single-row mode (after the texts' conversion, the
// main cost of reading a long list). The columns are those of the same
// SELECT read before through the driver (its record: the type the driver
// decodes and PostgreSQL's type of each column), and each value is converted
// as PgRows converts it: the rows are the driver's own, NULLs included.
//
// Not started (null) when the driver calls another libpq, the connection is
// busy or inside a transaction (a COPY the server refused would abort it),
// the server refuses the COPY (`again` is then false: the same SELECT is not
// worth another try), or the first row has not as many columns as the
// record (the table changed since): the caller then reads the SELECT through
// the driver as ever. An error part way is the error the SELECT would have
// met; every line left is taken from the connection when the rows are
// dropped before their end.
class PgCopyRows final : public RowSource, private PgOpenRead {
public:
    static std::unique_ptr<PgCopyRows> start(const QSqlDatabase& database, const QString& select,
                                             const QSqlRecord& columns, bool& again);

    ~PgCopyRows() override;
    bool next() override;
    QVariant value(int column) const override;
    QSqlError error() const override { return m_error; }

private:
    PgCopyRows(pg_conn* connection, const QSqlRecord& columns, QSql::NumericalPrecisionPolicy precision);
    // Takes the next line and cuts it into its values; false at the end, on
    // an error, or for a line of another number of columns (m_mismatch).
    bool fetch();
    bool split(char* line, int length);
    void keepRest() override;
    void finish();

    pg_conn* m_connection;
    char* m_line = nullptr;            // the current line, ours until the next
    std::vector<const char*> m_values; // by column: its text, null for NULL
    std::vector<int> m_lengths;
    bool m_waiting = false; // the first line, taken by start, not given yet
    bool m_done = false;
    bool m_mismatch = false;
    // Once another statement was to run: the lines left (each with its
    // length), then the COPY's end (its error, or none).
    bool m_kept = false;
    std::deque<std::pair<char*, int>> m_rest;
    QSqlError m_restError;
    QSqlError m_error;
    std::vector<int> m_types;
    std::vector<char> m_numeric;
    QSql::NumericalPrecisionPolicy m_precision;
};

} // namespace tulm::db
