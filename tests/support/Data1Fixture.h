#pragma once
// A fresh application database with the data module connected to it, shared
// by the data module's tests and the window tests.

#include "core/Rights.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "support/TestDatabase.h"
#include "widgets/ScriptedMessages.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace data1test {

using tulm::db::Connection;
using tulm::db::Dataset;
using tulm::db::Money;

// Workstation settings and secrets of the test, never the user's own.
inline void isolateWorkstation(const QTemporaryDir& configDir)
{
    qputenv("TULM_SECRETS", "memory");
    qputenv("TULM_CONFIG_DIR", configDir.path().toUtf8());
}

// Gives the current user every right (or none), as a login would.
inline void setAllRights(TData1& data, bool granted)
{
#define TULM_SET_ALL_RIGHTS(name) data.name = granted;
    TULM_RIGHTS(TULM_SET_ALL_RIGHTS)
#undef TULM_SET_ALL_RIGHTS
}

class Fixture {
public:
    // Creates the database with every table, adds the users (the first one
    // is the current user once connected) and connects the data module.
    explicit Fixture(const QStringList& users = {QStringLiteral("agent1")}, bool connect = true)
        : m_db(std::make_unique<tulm::test::TestDatabase>(QStringLiteral("setup")))
    {
        tulm::core::appSchema().create(setup());
        for (const QString& u : users)
            setup().exec(QStringLiteral("insert into utilisateur (utilisateur, admin, Annexe) values (:u, :a, :b)"),
                         {{QStringLiteral("u"), u}, {QStringLiteral("a"), true},
                          {QStringLiteral("b"), QString(QStringLiteral("Annexe ") + u)}});
        data = std::make_unique<TData1>();
        if (connect) {
            data->connectTo(m_db->params());
            if (!users.isEmpty())
                becomeUser(users.first());
            // The rules are tested on open details, as the forms use them; a
            // detail opened before its master follows it once the master opens.
            for (Dataset* ds : data->findChildren<Dataset*>())
                if (ds->master() && !ds->isActive())
                    ds->open();
        }
    }
    ~Fixture()
    {
        data.reset(); // the module's connection goes before the database
        m_db.reset();
    }

    // A connection of the test's own, beside the module's C1.
    Connection& setup() { return m_db->connection(); }
    tulm::test::TestDatabase& database() { return *m_db; }
    TData1& d() { return *data; }

    QVariant scalar(const QString& sql, const QVariantMap& params = {}) { return setup().scalar(sql, params); }
    qlonglong count(const QString& sql, const QVariantMap& params = {}) { return scalar(sql, params).toLongLong(); }

    // The first row of a statement, each column read as the given type; the
    // statement ends at once, so that no read stays open on the connection.
    QVariantList row(const QString& sql, const QList<tulm::db::Type>& types)
    {
        tulm::db::Query q(setup(), sql);
        q.exec();
        QVariantList out;
        if (q.next())
            for (int i = 0; i < types.size(); ++i)
                out << q.value(i, types[i]);
        q.sql().finish();
        return out;
    }

    // Makes `user` the current user.
    void becomeUser(const QString& user)
    {
        QVERIFY(data->utilisateur.locate(QStringLiteral("utilisateur"), user));
    }

    // Every right of the current user given, or taken away.
    void setAllRights(bool granted) { data1test::setAllRights(*data, granted); }

    // A fixed server clock.
    void setClock(const QDateTime& now)
    {
        data->C1.setClockOverride([now] { return now; });
    }

    // Posts a new client and a new debtor of that client.
    void addClientAndDebtor(const QString& nom = QStringLiteral("Client"))
    {
        Dataset& c = data->Client;
        c.open();
        c.append();
        c[QStringLiteral("Societe")] = nom;
        c.post();
        Dataset& d = data->Debiteur;
        d.append();
        d[QStringLiteral("Nom")] = QString(QStringLiteral("Debiteur de ") + nom);
        d.post();
    }

private:
    std::unique_ptr<tulm::test::TestDatabase> m_db;

public:
    std::unique_ptr<TData1> data;
};

// Another workstation on PostgreSQL: on a connection of its own it begins a
// transaction and runs `first`; then `action` runs here, and as soon as this
// side waits on that transaction (the server's lock table says so) the other
// workstation runs `then` (if any) and commits.
struct OtherWorkstation {
    bool sawWait = false; // this side did wait on the other's transaction
    QString failure;      // what went wrong on the other side

    OtherWorkstation(const tulm::db::ConnectionParams& params, const QString& first, const QString& then,
                     const std::function<void()>& action)
    {
        std::promise<void> started;
        std::atomic<bool> waited{false};
        std::thread other([&] {
            bool signalled = false;
            try {
                Connection c(QStringLiteral("other"));
                c.open(params);
                c.begin();
                c.exec(first);
                started.set_value();
                signalled = true;
                const QString waiting = QStringLiteral(
                    "select count(*) from pg_locks where locktype = 'transactionid' and not granted "
                    "and transactionid::text = pg_current_xact_id()::text");
                for (int i = 0; i < 2000 && !waited; ++i) {
                    waited = c.scalar(waiting).toInt() > 0;
                    if (!waited)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                if (!then.isEmpty())
                    c.exec(then);
                c.commit();
                c.close();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
                if (!signalled)
                    started.set_value();
            }
        });
        started.get_future().wait();
        try {
            action();
        } catch (...) {
            other.join();
            throw;
        }
        other.join();
        sawWait = waited;
    }
};

} // namespace data1test
