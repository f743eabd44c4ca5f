#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

namespace tulm::core {

// The workstation's list of known servers and their databases, with the last
// server, database and user: TULM_DOC/Connection.xml (UTF-8, indented).
//
//   <TULM>
//     <LASTIP IP="127.0.0.1"/>
//     <LASTDB DATABASE="TULM_DUDAREDUDIDO"/>
//     <LASTUSER USER=""/>
//     <SERVERS>
//       <SERVER IP="..."><DATABASE hidden="1">name</DATABASE>...</SERVER>
//     </SERVERS>
//   </TULM>
//
// Nothing is cached: every operation loads the file afresh (with the repair)
// and saves its change at once. A file that cannot be read or written throws
// std::runtime_error with a French message; the file is then left as it was.
class ConnectionList {
public:
    // baseFolder holds TULM_DOC; empty means DefaultBaseFolder().
    explicit ConnectionList(const QString& baseFolder = {});

    // Beside the program when its TULM_DOC folder can be written there, else
    // <generic data>/TULM_DUDAREDUDIDO.
    static QString DefaultBaseFolder();

    QString ConfigFileName() const;

    // Loads the file, creating it with the defaults when missing. Repairs a
    // missing root, LASTDB or LASTUSER and drops servers without databases,
    // saving when that changed anything. A damaged file (not well-formed XML,
    // bigger than 1 MiB, nested deeper than 16 elements, more than 50 000
    // elements, or with a DTD) is kept aside as
    // Connection.xml.bad-<timestamp> and recreated.
    QDomDocument LoadConfig() const;
    void SaveConfig(const QDomDocument& doc) const;

    QString LastIP() const;                    // "127.0.0.1" when empty
    void SaveLastIP(const QString& address) const;  // an empty address is ignored
    QString LastDatabase() const;
    QString LastUser() const;
    void SaveLastLogin(const QString& database, const QString& user) const;

    // Adds to the server's entry (created when needed) each name it does not
    // hold yet; already known names, hidden ones included, stay as they are.
    void MergeServerDatabases(const QString& address, const QStringList& names) const;

    // The three return false when there was nothing to do (an empty name or
    // address, an unknown server); the caller then need not refill its lists.
    // AddDatabase shows a hidden database again or adds a new one.
    bool AddDatabase(const QString& server, const QString& name) const;
    // Hides the database from the list; it is never removed from the file.
    bool HideDatabase(const QString& server, const QString& name) const;
    // Forgets the server and its databases.
    bool DeleteIP(const QString& address) const;

private:
    QString m_base;
};

// --- operations on a loaded document ----------------------------------------

// A new document with the defaults.
QDomDocument NewConfig();

// The SERVER element whose trimmed IP equals the trimmed address (case
// ignored), or a null element. With create, a missing SERVERS and SERVER are
// added. An empty address always gives a null element.
QDomElement FindServerNode(QDomDocument& doc, const QString& address, bool create);
QDomElement FindServerNode(const QDomDocument& doc, const QString& address);

// The attribute's text trimmed; empty when the element or attribute is absent.
QString NodeAttrText(const QDomElement& element, const QString& attribute);

QString LastDatabase(const QDomDocument& doc);

// The visible databases of a SERVER element: trimmed texts of the DATABASE
// children not hidden and not empty, once each (case ignored), file order.
QStringList VisibleDatabases(const QDomElement& server);

// The server list: every server with at least one visible database, then the
// scanned addresses not yet there, sorted as text (case ignored), with
// 127.0.0.1 always first.
QStringList BuildServerList(const QDomDocument& doc, const QStringList& scanned = {});

} // namespace tulm::core
