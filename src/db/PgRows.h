#pragma once

#include "db/RowSource.h"

#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
class QSqlDriver;

namespace tulm::db {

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
class PgRows final : public RowSource {
public:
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
    void finish();

    QSqlQuery& m_query;
    pg_conn* m_connection;
    pg_result* m_first;        // the driver's, on the first row
    pg_result* m_row = nullptr; // the current row's: m_first, or one taken here
    bool m_started = false;
    bool m_done = false;
    QSqlError m_error;
    std::vector<int> m_types;   // by column: the driver's QMetaType id
    std::vector<char> m_numeric; // by column: a NUMERIC (read by the precision policy)
    QSql::NumericalPrecisionPolicy m_precision;
};

} // namespace tulm::db
