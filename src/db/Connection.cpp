#include "db/Connection.h"

#include "db/Money.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace tulm::db {

QString ConnectionParams::sqliteFile() const
{
    return QDir(dataFolder).filePath(database + QStringLiteral(".db"));
}

Connection::Connection(const QString& name)
    : m_name(name), m_dialect(Dialect::create(Engine::Sqlite))
{
}

Connection::~Connection()
{
    forgetStatements();
    m_failed.clear();
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    // A lost session is opened again by the next statement.
    return m_opened && (m_lost || (QSqlDatabase::contains(m_name) && database().isOpen()));
}

void checkDatabaseName(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,63}$"));
    if (!valid.match(name).hasMatch())
        throw Error(QStringLiteral("Nom de base de données invalide : « %1 »").arg(name), Error::Kind::Connection);
}

namespace {

void configure(QSqlDatabase& db, const ConnectionParams& p)
{
    if (p.engine == Engine::Sqlite) {
        db.setDatabaseName(p.sqliteFile());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(p.sqliteBusyTimeout));
    } else {
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setDatabaseName(p.database);
        db.setUserName(p.user);
        db.setPassword(p.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(p.connectTimeoutSeconds));
    }
}

// The driver gives no SQLSTATE for a failed login, only libpq's text: a
// missing password is reported by libpq itself (never translated), a wrong
// one by the server, in English or in the server's French.
bool isPasswordRefused(const QSqlError& e)
{
    const QString text = e.databaseText();
    return text.contains(u"no password supplied") || text.contains(u"password authentication failed") ||
           text.contains(u"authentification par mot de passe échouée");
}

Error openFailure(const ConnectionParams& p, const QSqlError& e)
{
    return Error(QStringLiteral("Connexion impossible à la base « %1 » sur « %2 » : %3")
                     .arg(p.database, p.host, e.text()),
                 p.engine == Engine::Postgres && isPasswordRefused(e) ? Error::Kind::Authentication
                                                                      : Error::Kind::Connection);
}

// A short-lived connection to the server's maintenance database.
class Maintenance {
public:
    explicit Maintenance(const ConnectionParams& p)
        : m_name(QStringLiteral("maintenance-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        ConnectionParams mp = p;
        mp.database = QStringLiteral("postgres");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        configure(db, mp);
        if (!db.open())
            throw openFailure(mp, db.lastError());
    }
    ~Maintenance()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlQuery run(const QString& sql, const QVariantMap& params = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // CREATE/DROP DATABASE cannot be prepared: run statements without
        // parameters directly.
        bool ok = false;
        if (params.isEmpty()) {
            ok = q.exec(sql);
        } else {
            q.prepare(sql);
            for (auto it = params.begin(); it != params.end(); ++it)
                q.bindValue(u':' + it.key(), it.value());
            ok = q.exec();
        }
        if (!ok)
            throw Error(failureText(q.lastError(), sql), Error::Kind::Other, sql);
        return q;
    }

private:
    QString m_name;
};

} // namespace

void Connection::open(const ConnectionParams& params)
{
    close();
    m_params = params;
    m_dialect = Dialect::create(params.engine);
    if (params.engine == Engine::Postgres)
        checkDatabaseName(params.database);
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
    configure(db, params);
    if (params.engine == Engine::Sqlite && !QFileInfo::exists(params.sqliteFile())) {
        // Opening would create an empty file; a missing database is an error
        // here, creation is explicit (createDatabase).
        throw Error(QStringLiteral("La base « %1 » n'existe pas dans « %2 ».").arg(params.database, params.dataFolder),
                    Error::Kind::Connection);
    }
    if (!db.open())
        throw openFailure(params, db.lastError());
    m_opened = true;
    startSession();
    m_depth = 0;
    for (const auto& h : m_afterConnect)
        h();
}

// The settings of a session, made at every open.
void Connection::startSession()
{
    if (m_params.engine == Engine::Sqlite) {
        exec(QStringLiteral("pragma journal_mode=wal"));
        exec(QStringLiteral("pragma synchronous=normal"));
        // The statement journals of nested savepoints stay in memory rather
        // than in temporary files.
        exec(QStringLiteral("pragma temp_store=memory"));
    } else {
        exec(QStringLiteral("set client_min_messages to warning"));
    }
}

void Connection::onAfterReconnect(QObject* context, std::function<void()> handler)
{
    std::erase_if(m_afterReconnect, [](const auto& h) { return h.first.isNull(); });
    m_afterReconnect.emplace_back(context, std::move(handler));
}

void Connection::ensureSession()
{
    if (!m_lost)
        return;
    // The transaction under way died with the session: it must be rolled
    // back to its start before anything runs on a new one.
    if (m_depth > 0)
        throw sessionLost({});
    // A read still open takes what is left of it (an error, the session
    // being gone) before its connection is freed.
    settleReads();
    QSqlDatabase db = database();
    db.close();
    // Their session is gone: nothing is left to free on the server.
    forgetStatements();
    m_failed.clear();
    if (!db.open())
        throw openFailure(m_params, db.lastError());
    m_lost = false;
    try {
        startSession();
    } catch (...) {
        m_lost = true;
        throw;
    }
    // A handler may drop or add handlers.
    const auto handlers = m_afterReconnect;
    for (const auto& [context, handler] : handlers)
        if (context)
            handler();
}

Error Connection::sessionLost(const QString& statement) const
{
    return Error(sessionLostText(lostWriteOf(statement, m_depth)), Error::Kind::SessionLost, statement);
}

void Connection::close()
{
    // A read left open would go on taking rows from a closed connection.
    settleReads();
    const int depth = m_depth;
    m_depth = 0; // the statements go with the session: free them now
    forgetStatements();
    m_depth = depth;
    m_failed.clear();
    m_lost = false;
    // The driver may have closed a session it found lost: it is ours still.
    if (!std::exchange(m_opened, false))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    m_depth = 0;
    for (const auto& h : m_afterDisconnect)
        h();
}

void Connection::raise(const QSqlError& error, const QString& statement)
{
    if (m_lost || (m_opened && m_dialect->isSessionLost(database(), error))) {
        m_lost = true;
        throw sessionLost(statement);
    }
    Error::Kind kind = Error::Kind::Other;
    if (m_dialect->isUniqueViolation(error))
        kind = Error::Kind::UniqueViolation;
    else if (m_dialect->isConnectionError(error))
        kind = Error::Kind::Connection;
    if (m_dialect->isBusy(error))
        throw Error(QStringLiteral("La base de données est occupée par un autre poste : l'opération n'a pas pu "
                                   "être faite. Réessayez dans un instant."),
                    kind, statement);
    throw Error(failureText(error, statement), kind, statement);
}

void Connection::fail(QSqlQuery& query, const QString& statement)
{
    fail(query, query.lastError(), statement);
}

void Connection::fail(QSqlQuery& query, const QSqlError& error, const QString& statement)
{
    if (m_depth > 0)
        m_failed.push_back(std::move(query));
    raise(error, statement);
}

namespace {

// Whether a statement may change the schema (the tables and columns kept
// statements were prepared against).
bool changesSchema(const QString& sql)
{
    const QStringView s = QStringView(sql).trimmed();
    for (const char* word : {"create", "alter", "drop"})
        if (s.startsWith(QLatin1StringView(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// What the previous use of a kept statement bound must not reach the next
// one: its named parameters (a name that is not one, such as a PostgreSQL
// cast, binds nothing), or its positional ones.
void clearBindings(QSqlQuery& q, const QString& sql)
{
    static const QRegularExpression named(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    bool any = false;
    for (auto it = named.globalMatch(sql); it.hasNext();) {
        q.bindValue(u':' + it.next().captured(1), QVariant());
        any = true;
    }
    if (!any)
        for (qsizetype i = 0, n = q.boundValues().size(); i < n; ++i)
            q.bindValue(int(i), QVariant());
}

// The error of a statement that failed to be prepared: nothing of it ran,
// so a session lost then has not written it.
Error unprepared(const Error& e, int depth)
{
    if (e.isSessionLost() && lostWriteOf(e.statement(), depth) == LostWrite::Unknown)
        return Error(sessionLostText(LostWrite::NotRecorded), Error::Kind::SessionLost, e.statement());
    return e;
}

} // namespace

void Connection::settleReads() const
{
    m_dialect->settleReads(database());
}

QSqlQuery Connection::exec(const QString& sql, const QVariantMap& params)
{
    ensureSession();
    settleReads();
    QSqlQuery q(database());
    if (params.isEmpty()) {
        if (!q.exec(sql))
            fail(q, sql);
        if (changesSchema(sql))
            forgetStatements();
        return q;
    }
    if (!q.prepare(sql)) {
        try {
            fail(q, sql);
        } catch (const Error& e) {
            throw unprepared(e, m_depth);
        }
    }
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bindValue(u':' + it.key(), m_dialect->toDb(it.value(), typeOfValue(it.value())));
    if (!q.exec())
        fail(q, sql);
    return q;
}

std::shared_ptr<Connection::Prepared> Connection::lend(const QString& sql, bool forwardOnly)
{
    ensureSession();
    // Preparing a statement, or freeing one to make room, runs one.
    settleReads();
    ++m_uses;
    auto& same = m_prepared[sql];
    for (const auto& p : same) {
        if (!p->inUse) {
            p->inUse = true;
            p->lastUse = m_uses;
            p->query.setForwardOnly(forwardOnly);
            clearBindings(p->query, sql);
            return p;
        }
    }
    auto p = std::make_shared<Prepared>();
    p->sql = sql;
    p->query = QSqlQuery(database());
    p->query.setForwardOnly(forwardOnly);
    p->inUse = true;
    p->lastUse = m_uses;
    if (!p->query.prepare(sql)) {
        // Nothing was prepared: nothing to free.
        if (same.empty())
            m_prepared.remove(sql);
        try {
            raise(p->query.lastError(), sql);
        } catch (const Error& e) {
            throw unprepared(e, m_depth);
        }
    }
    same.push_back(p);
    ++m_preparedCount;
    if (m_preparedCount > MaxPrepared)
        evictIdle();
    return p;
}

void Connection::giveBack(const std::shared_ptr<Prepared>& p)
{
    p->inUse = false;
    // A large buffered result would stay in memory until the next use.
    if (!p->kept || (!p->query.isForwardOnly() && p->query.size() > MaxKeptRows)) {
        drop(p);
        return;
    }
    p->query.finish();
    if (m_preparedCount > MaxPrepared)
        evictIdle();
}

// Out of the cache, and freed (after the transaction when one is open).
void Connection::drop(const std::shared_ptr<Prepared>& p)
{
    // Freeing a statement runs one.
    settleReads();
    if (p->kept) {
        auto it = m_prepared.find(p->sql);
        if (it != m_prepared.end() && std::erase(*it, p) > 0) {
            if (it->empty())
                m_prepared.erase(it);
            --m_preparedCount;
        }
        p->kept = false;
    }
    if (p->query.isActive())
        p->query.finish();
    // Freeing it inside an aborted transaction would fail: after its end then.
    QSqlQuery query = std::move(p->query);
    if (m_depth > 0)
        m_failed.push_back(std::move(query));
}

void Connection::evictIdle()
{
    while (m_preparedCount > MaxPrepared) {
        std::shared_ptr<Prepared> oldest;
        for (const auto& same : std::as_const(m_prepared))
            for (const auto& p : same)
                if (!p->inUse && (!oldest || p->lastUse < oldest->lastUse))
                    oldest = p;
        if (!oldest)
            return; // every one is in use
        drop(oldest);
    }
}

void Connection::forgetStatements()
{
    const auto all = std::exchange(m_prepared, {});
    m_preparedCount = 0;
    for (const auto& same : all) {
        for (const auto& p : same) {
            p->kept = false;
            if (!p->inUse)
                drop(p);
        }
    }
}

Statement::Statement(Connection& connection, const QString& sql, bool forwardOnly)
    : m_connection(connection), m_prepared(connection.lend(sql, forwardOnly))
{
}

Statement::~Statement()
{
    m_connection.giveBack(m_prepared);
}

void Statement::exec()
{
    // Lent before the session was lost: it belongs to the session gone.
    if (m_connection.isSessionLost())
        throw m_connection.sessionLost(m_prepared->sql);
    m_connection.settleReads();
    if (!m_prepared->query.exec())
        fail();
}

void Statement::fail()
{
    m_connection.raise(m_prepared->query.lastError(), m_prepared->sql);
}

QVariant Connection::scalar(const QString& sql, const QVariantMap& params)
{
    QSqlQuery q = exec(sql, params);
    if (!q.next())
        return QVariant();
    return q.value(0);
}

void Connection::begin()
{
    if (m_depth == 0)
        exec(engine() == Engine::Sqlite ? QStringLiteral("begin immediate") : QStringLiteral("begin"));
    else
        exec(QStringLiteral("savepoint sp_%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth <= 0)
        throw Error(QStringLiteral("Aucune transaction en cours."));
    if (m_depth == 1) {
        try {
            exec(QStringLiteral("commit"));
        } catch (...) {
            // SQLite keeps the transaction open when its commit fails (busy,
            // a deferred constraint): end it so the connection stays usable.
            // PostgreSQL has ended it already.
            m_depth = 0;
            if (engine() == Engine::Sqlite)
                QSqlQuery(database()).exec(QStringLiteral("rollback"));
            m_failed.clear();
            throw;
        }
        m_depth = 0;
        m_failed.clear();
    } else {
        exec(QStringLiteral("release savepoint sp_%1").arg(m_depth - 1));
        --m_depth;
    }
}

void Connection::rollback()
{
    if (m_depth <= 0)
        return;
    --m_depth;
    if (m_lost) {
        // The server rolled the whole transaction back as the session died.
        if (m_depth == 0)
            m_failed.clear();
        return;
    }
    if (m_depth == 0) {
        exec(QStringLiteral("rollback"));
    } else {
        exec(QStringLiteral("rollback to savepoint sp_%1").arg(m_depth));
        exec(QStringLiteral("release savepoint sp_%1").arg(m_depth));
    }
    m_failed.clear();
}

QDateTime Connection::serverNow()
{
    if (m_clock) {
        const QDateTime t = m_clock();
        if (t.isValid())
            return t;
    }
    if (engine() == Engine::Sqlite)
        return QDateTime::currentDateTime();
    return m_dialect->fromDb(scalar(m_dialect->currentTimestampSql()), Type::DateTime).toDateTime();
}

bool Connection::databaseExists(const ConnectionParams& params)
{
    if (params.engine == Engine::Sqlite)
        return QFileInfo::exists(params.sqliteFile());
    checkDatabaseName(params.database);
    Maintenance m(params);
    QSqlQuery q = m.run(QStringLiteral("select 1 from pg_database where datname = :n"),
                        {{QStringLiteral("n"), params.database}});
    return q.next();
}

void Connection::createDatabase(const ConnectionParams& params)
{
    if (params.engine == Engine::Sqlite) {
        checkDatabaseName(params.database);
        QDir().mkpath(params.dataFolder);
        if (QFileInfo::exists(params.sqliteFile()))
            throw Error(QStringLiteral("La base « %1 » existe déjà.").arg(params.database));
        const QString name = QStringLiteral("create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(params.sqliteFile());
            if (!db.open())
                throw openFailure(params, db.lastError());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    checkDatabaseName(params.database);
    Maintenance m(params);
    // The name has been checked to be a plain identifier; quoting keeps its case.
    m.run(QStringLiteral("create database \"%1\" encoding 'UTF8' template template0").arg(params.database));
}

void Connection::dropDatabase(const ConnectionParams& params)
{
    checkDatabaseName(params.database);
    if (params.engine == Engine::Sqlite) {
        const QString f = params.sqliteFile();
        QFile::remove(f + QStringLiteral("-wal"));
        QFile::remove(f + QStringLiteral("-shm"));
        QFile::remove(f);
        return;
    }
    Maintenance m(params);
    m.run(QStringLiteral("drop database if exists \"%1\" with (force)").arg(params.database));
}

QStringList Connection::listDatabases(const ConnectionParams& params)
{
    QStringList names;
    if (params.engine == Engine::Sqlite) {
        const QDir dir(params.dataFolder);
        for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
            names << f.completeBaseName();
        return names;
    }
    Maintenance m(params);
    auto dialect = Dialect::create(Engine::Postgres);
    QSqlQuery q = m.run(dialect->listDatabasesSql());
    while (q.next())
        names << q.value(0).toString();
    return names;
}

namespace {

// The statement's first word, lower-cased.
QString firstWord(const QString& statement)
{
    const QStringView s = QStringView(statement).trimmed();
    qsizetype end = 0;
    while (end < s.size() && s[end].isLetter())
        ++end;
    return s.first(end).toString().toLower();
}

} // namespace

LostWrite lostWriteOf(const QString& statement, int transactionDepth)
{
    const QString word = firstWord(statement);
    if (word == u"commit" || word == u"end")
        return LostWrite::Unknown;
    // A transaction's statements, its start and its end: the server drops
    // a transaction whose session dies.
    if (transactionDepth > 0 || word == u"begin" || word == u"rollback" || word == u"savepoint" ||
        word == u"release")
        return LostWrite::NotRecorded;
    if (word == u"select" || word == u"set" || word == u"pragma")
        return LostWrite::None;
    return LostWrite::Unknown;
}

QString sessionLostText(LostWrite write)
{
    QString text = QStringLiteral("La connexion au serveur de la base de données a été perdue. "
                                  "Elle sera rétablie à la prochaine action.");
    switch (write) {
    case LostWrite::None:
        break;
    case LostWrite::NotRecorded:
        text += QStringLiteral(" L'opération en cours n'a pas été enregistrée : refaites-la.");
        break;
    case LostWrite::Unknown:
        text += QStringLiteral(" Il n'a pas pu être vérifié que l'opération en cours a été enregistrée : "
                               "vérifiez-la avant de la refaire.");
        break;
    }
    return text;
}

QString failureText(const QSqlError& error, const QString& statement)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (!text.trimmed().isEmpty())
        return text;
    const QString word = firstWord(statement);
    QString what;
    if (word == u"select" || word == u"with")
        what = QStringLiteral("la lecture des données");
    else if (word == u"insert" || word == u"copy")
        what = QStringLiteral("l'ajout des données");
    else if (word == u"update")
        what = QStringLiteral("la modification des données");
    else if (word == u"delete")
        what = QStringLiteral("la suppression des données");
    else if (word == u"commit" || word == u"end")
        what = QStringLiteral("l'enregistrement de l'opération");
    else if (word == u"begin" || word == u"rollback" || word == u"savepoint" || word == u"release")
        what = QStringLiteral("la transaction");
    else if (word == u"create" || word == u"alter" || word == u"drop")
        what = QStringLiteral("le changement de la structure de la base");
    else
        what = QStringLiteral("l'opération demandée");
    return QStringLiteral("La base de données n'a pas pu faire %1 et n'en a pas donné la raison.").arg(what);
}

Type typeOfValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return Type::Money;
    switch (value.metaType().id()) {
    case QMetaType::QDate: return Type::Date;
    case QMetaType::QDateTime: return Type::DateTime;
    case QMetaType::QTime: return Type::Time;
    case QMetaType::Bool: return Type::Bool;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt: return Type::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return Type::BigInt;
    case QMetaType::Double:
    case QMetaType::Float: return Type::Real;
    case QMetaType::QByteArray: return Type::Blob;
    default: return Type::Text;
    }
}

Query::Query(Connection& connection, const QString& sql)
    : m_connection(connection), m_blank(connection.database())
{
    m_blank.setForwardOnly(false);
    if (!sql.isEmpty())
        prepare(sql);
}

void Query::prepare(const QString& sql)
{
    const bool forwardOnly = current().isForwardOnly();
    m_statement.reset();
    m_statement = std::make_unique<Statement>(m_connection, sql, forwardOnly);
}

Query& Query::bind(const QString& name, const QVariant& value)
{
    return bind(name, value, typeOfValue(value));
}

Query& Query::bind(const QString& name, const QVariant& value, Type type)
{
    sql().bindValue(name.startsWith(u':') ? name : u':' + name, m_connection.dialect().toDb(value, type));
    return *this;
}

void Query::exec()
{
    if (!m_statement)
        throw Error(QStringLiteral("Requête exécutée sans texte SQL."));
    m_statement->exec();
}

QVariant Query::value(const QString& name, Type type) const
{
    return m_connection.dialect().fromDb(current().value(name), type);
}

QVariant Query::value(int index, Type type) const
{
    return m_connection.dialect().fromDb(current().value(index), type);
}

} // namespace tulm::db
