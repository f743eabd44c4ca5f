#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tulm::db {

// The rows of an executed SELECT, one at a time, each value as the Qt
// driver gives it (a NULL is a null QVariant). Dialect::rows chooses how
// they are read.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Moves to the next row (the first one on the first call); false after
    // the last row, and when reading failed (error() then says why).
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // Invalid unless reading failed.
    virtual QSqlError error() const = 0;
};

// Rows read through the driver: QSqlQuery::next and value.
class DriverRows final : public RowSource {
public:
    explicit DriverRows(QSqlQuery& query) : m_query(query) {}
    bool next() override { return m_query.next(); }
    QVariant value(int column) const override { return m_query.value(column); }
    QSqlError error() const override { return m_query.lastError(); }

private:
    QSqlQuery& m_query;
};

} // namespace tulm::db
