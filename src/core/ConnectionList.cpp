/*
 * Keeps the workstation's connection list as an XML tree that is loaded, checked, changed and
 * written back within each operation. LoadConfig is the gateway: it bounds the raw bytes before
 * building the tree, sets a damaged file aside, and repairs a readable one, so the operations can
 * count on a root, LASTDB and LASTUSER. The free functions work on a tree in memory, and their
 * changes last only if SaveConfig follows. QDom objects are handles onto shared nodes, so changing
 * a returned element changes the document it came from.
 */
#include "core/ConnectionList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>

namespace tulm::core {

namespace {

const QString kFolder = QStringLiteral("TULM_DOC");
const QString kFile = QStringLiteral("Connection.xml");
const QString kRoot = QStringLiteral("TULM");
const QString kLastIP = QStringLiteral("LASTIP");
const QString kLastDB = QStringLiteral("LASTDB");
const QString kLastUser = QStringLiteral("LASTUSER");
const QString kServers = QStringLiteral("SERVERS");
const QString kServer = QStringLiteral("SERVER");
const QString kDatabase = QStringLiteral("DATABASE");
const QString kIP = QStringLiteral("IP");
const QString kUser = QStringLiteral("USER");
const QString kHidden = QStringLiteral("hidden");
const QString kLocal = QStringLiteral("127.0.0.1");
const QString kDefaultDatabase = QStringLiteral("TULM_DUDAREDUDIDO");

// SERVER and DATABASE are recognised whatever their case (hand-edited files);
// the other elements by their exact name.
QList<QDomElement> childElements(const QDomElement& parent, const QString& tag,
                                 Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // The result is a separate list of handles, so callers may remove or add nodes in the tree
    // while walking it.
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().compare(tag, cs) == 0)
            out << e;
    }
    return out;
}

QDomElement childElement(const QDomElement& parent, const QString& tag, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().compare(tag, cs) == 0)
            return e;
    }
    return {};
}

QList<QDomElement> databaseElements(const QDomElement& server)
{
    return childElements(server, kDatabase, Qt::CaseInsensitive);
}

void appendDatabase(QDomDocument& doc, QDomElement& server, const QString& name)
{
    QDomElement d = doc.createElement(kDatabase);
    d.appendChild(doc.createTextNode(name));
    server.appendChild(d);
}

bool isHidden(const QDomElement& database)
{
    // Only "1" hides; a missing attribute, "0" or other text leaves the database visible.
    return NodeAttrText(database, kHidden) == u"1";
}

// Adds what the program cannot work without; true when anything changed.
bool repair(QDomDocument& doc)
{
    bool changed = false;
    QDomElement root = doc.documentElement();
    if (root.isNull()) {
        root = doc.createElement(kRoot);
        doc.appendChild(root);
        changed = true;
    }
    // A missing LASTDB or LASTUSER goes right after the last of the LASTxx
    // elements present, keeping the three together at the top.
    const auto ensure = [&](const QString& tag, const QString& attribute, const QString& value) {
        // An element that is present is kept even if its attribute is empty; only absence is
        // repaired.
        if (!childElement(root, tag).isNull())
            return;
        QDomElement e = doc.createElement(tag);
        e.setAttribute(attribute, value);
        QDomElement after;
        // No early exit: the walk has to end on the last LASTxx element, whatever their order in
        // the file.
        for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString n = c.tagName();
            if (n == kLastIP || n == kLastDB || n == kLastUser)
                after = c;
        }
        if (after.isNull())
            root.insertBefore(e, root.firstChild());
        else
            root.insertAfter(e, after);
        changed = true;
    };
    ensure(kLastDB, kDatabase, kDefaultDatabase);
    ensure(kLastUser, kUser, QString());

    QDomElement servers = childElement(root, kServers);
    if (!servers.isNull()) {
        const QList<QDomElement> list = childElements(servers, kServer, Qt::CaseInsensitive);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            // Hidden databases count as children, so a server whose databases are all hidden
            // survives and keeps those marks. A server saved without a DATABASE child would vanish
            // at the next load, which is why the operations that create a server also give it a
            // database before saving.
            if (databaseElements(*it).isEmpty()) {
                servers.removeChild(*it);
                changed = true;
            }
        }
    }
    return changed;
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// What a connection list may hold. The program's own files are a few
// kilobytes, four levels deep; anything far beyond is damaged or hostile and
// is not handed to the DOM parser, whose work and memory grow with depth.
constexpr qint64 MaxFileBytes = 1024 * 1024;
constexpr int MaxDepth = 16;
constexpr int MaxElements = 50000;

// Reads the file through once, without building anything: true when it is
// well-formed XML within the bounds above, with no DTD and no entity to expand.
bool withinBounds(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Depth falls again at each end tag while the element count only grows, so the first
            // limit stops deep nesting and the second a long flat file.
            if (++depth > MaxDepth || ++elements > MaxElements)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        // Refusing the DTD means no entity can be declared for the DOM parser to expand. The
        // built-in ones such as &amp; arrive as plain characters, so a name containing an
        // ampersand still passes.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    // The loop also ends at a syntax error, so reaching the end does not by itself mean the
    // document was complete.
    return !reader.hasError();
}

// Renames a damaged file so that its content is kept for whoever wants to
// look at it, under a name no other file has.
void keepAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".bad-") + stamp;
    // Two damaged files within the same second would get the same name; the second one ends in
    // "-2", the next in "-3".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".bad-") + stamp + u'-' + QString::number(n);
    // Throwing here keeps LoadConfig from going on to write the defaults over content that was not
    // preserved.
    if (!QFile::rename(path, target))
        fail(QStringLiteral("La liste des connexions « %1 » est illisible et n'a pas pu être mise de côté.").arg(path));
    qWarning("Connection list %s was damaged (not well-formed XML, or beyond its size or depth); kept as %s and "
             "recreated",
             qPrintable(path), qPrintable(target));
}

} // namespace

// --- operations on a loaded document ----------------------------------------

QDomDocument NewConfig()
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(kRoot);
    doc.appendChild(root);
    QDomElement lastIp = doc.createElement(kLastIP);
    lastIp.setAttribute(kIP, kLocal);
    root.appendChild(lastIp);
    QDomElement lastDb = doc.createElement(kLastDB);
    lastDb.setAttribute(kDatabase, kDefaultDatabase);
    root.appendChild(lastDb);
    QDomElement lastUser = doc.createElement(kLastUser);
    lastUser.setAttribute(kUser, QString());
    root.appendChild(lastUser);
    // An empty SERVERS is a valid state: repair() removes servers without databases but not their
    // container.
    root.appendChild(doc.createElement(kServers));
    return doc;
}

QString NodeAttrText(const QDomElement& element, const QString& attribute)
{
    if (element.isNull())
        return {};
    return element.attribute(attribute).trimmed();
}

QDomElement FindServerNode(QDomDocument& doc, const QString& address, bool create)
{
    // An empty address must stop here, because a SERVER without an IP attribute also reads as
    // empty and would match it.
    const QString ip = address.trimmed();
    if (ip.isEmpty())
        return {};
    QDomElement root = doc.documentElement();
    if (root.isNull())
        return {};
    QDomElement servers = childElement(root, kServers);
    if (!servers.isNull()) {
        for (const QDomElement& s : childElements(servers, kServer, Qt::CaseInsensitive)) {
            // The first match in file order wins when an address is listed twice.
            if (NodeAttrText(s, kIP).compare(ip, Qt::CaseInsensitive) == 0)
                return s;
        }
    }
    if (!create)
        return {};
    // Creation changes only the tree in memory; the caller has to save it.
    if (servers.isNull()) {
        servers = doc.createElement(kServers);
        root.appendChild(servers);
    }
    QDomElement server = doc.createElement(kServer);
    server.setAttribute(kIP, ip);
    servers.appendChild(server);
    return server;
}

QDomElement FindServerNode(const QDomDocument& doc, const QString& address)
{
    // The copy is shallow and serves only to satisfy the non-const parameter of the other
    // overload. The element returned still belongs to the caller's tree.
    QDomDocument shared = doc; // same tree; nothing is created
    return FindServerNode(shared, address, false);
}

QString LastDatabase(const QDomDocument& doc)
{
    return NodeAttrText(childElement(doc.documentElement(), kLastDB), kDatabase);
}

QStringList VisibleDatabases(const QDomElement& server)
{
    QStringList out;
    for (const QDomElement& d : databaseElements(server)) {
        const QString name = d.text().trimmed();
        if (!name.isEmpty() && !isHidden(d) && !out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

QStringList BuildServerList(const QDomDocument& doc, const QStringList& scanned)
{
    QStringList list;
    const QDomElement servers = childElement(doc.documentElement(), kServers);
    for (const QDomElement& s : childElements(servers, kServer, Qt::CaseInsensitive)) {
        const QString ip = NodeAttrText(s, kIP);
        // A server whose databases are all hidden is left out here, but it can still come in
        // through the scanned addresses.
        if (!ip.isEmpty() && !VisibleDatabases(s).isEmpty() && !list.contains(ip, Qt::CaseInsensitive))
            list << ip;
    }
    for (const QString& a : scanned) {
        const QString ip = a.trimmed();
        if (!ip.isEmpty() && !list.contains(ip, Qt::CaseInsensitive))
            list << ip;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Removed before being put in front, so the local address appears once and first, even if
    // neither source held it.
    list.removeAll(kLocal);
    list.prepend(kLocal);
    return list;
}

// --- the file ------------------------------------------------------------------

ConnectionList::ConnectionList(const QString& baseFolder)
    : m_base(baseFolder.isEmpty() ? DefaultBaseFolder() : baseFolder)
{
}

QString ConnectionList::DefaultBaseFolder()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QFileInfo doc(QDir(program).filePath(kFolder));
    // An existing TULM_DOC must itself be a writable folder. When it is missing, the program's
    // folder must be writable instead, since SaveConfig will create TULM_DOC inside it.
    if (doc.exists() ? (doc.isDir() && doc.isWritable()) : QFileInfo(program).isWritable())
        return program;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/TULM_DUDAREDUDIDO");
}

QString ConnectionList::ConfigFileName() const
{
    return QDir(m_base).filePath(kFolder + u'/' + kFile);
}

QDomDocument ConnectionList::LoadConfig() const
{
    const QString path = ConfigFileName();
    // The defaults are written at once, so even a plain read such as LastUser() creates the file,
    // and throws if that fails.
    if (!QFileInfo::exists(path)) {
        QDomDocument doc = NewConfig();
        SaveConfig(doc);
        return doc;
    }
    QFile file(path);
    // A file that cannot be opened is reported and left in place; only content that was read and
    // refused is treated as damaged.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Impossible de lire la liste des connexions « %1 » : %2").arg(path, file.errorString()));
    // One byte more than allowed tells a file that is too big without reading it all.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    // Closed before keepAside() may rename it, because Windows can refuse to rename an open file.
    file.close();

    QDomDocument doc;
    // The order matters: size first, then the streaming pass, and only then the DOM parser, which
    // never sees content the first two refused.
    if (bytes.size() > MaxFileBytes || !withinBounds(bytes) || !doc.setContent(bytes)) {
        keepAside(path);
        doc = NewConfig();
        SaveConfig(doc);
        return doc;
    }
    // Saved only when something changed, so loading a sound file does not write to disk.
    if (repair(doc))
        SaveConfig(doc);
    return doc;
}

void ConnectionList::SaveConfig(const QDomDocument& doc) const
{
    // The declaration always says UTF-8, which is what is written, whatever
    // an older file declared.
    QDomDocument out = doc;
    // The old declaration is taken out first, otherwise each save would add another. As out shares
    // its tree with doc, the caller's document gets the new declaration too, despite the const
    // parameter.
    const QDomNode first = out.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == u"xml")
        out.removeChild(first);
    out.insertBefore(out.createProcessingInstruction(QStringLiteral("xml"),
                                                     QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                     out.firstChild());

    const QString path = ConfigFileName();
    // QSaveFile does not create folders, so TULM_DOC must exist before it opens.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("Impossible de créer le dossier « %1 » de la liste des connexions.")
                 .arg(QFileInfo(path).absolutePath()));
    // The text goes to a temporary file that replaces the real one on commit, so a failed write
    // leaves the previous list intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toByteArray(2)) < 0 || !file.commit())
        fail(QStringLiteral("Impossible d'enregistrer la liste des connexions « %1 » : %2")
                 .arg(path, file.errorString()));
}

QString ConnectionList::LastIP() const
{
    const QDomDocument doc = LoadConfig();
    const QString ip = NodeAttrText(childElement(doc.documentElement(), kLastIP), kIP);
    return ip.isEmpty() ? kLocal : ip;
}

void ConnectionList::SaveLastIP(const QString& address) const
{
    const QString ip = address.trimmed();
    if (ip.isEmpty())
        return;
    QDomDocument doc = LoadConfig();
    QDomElement root = doc.documentElement();
    QDomElement last = childElement(root, kLastIP);
    // The repair on load does not supply LASTIP, so it may be missing here, unlike the two
    // elements SaveLastLogin sets.
    if (last.isNull()) {
        last = doc.createElement(kLastIP);
        root.appendChild(last);
    }
    last.setAttribute(kIP, ip);
    SaveConfig(doc);
}

QString ConnectionList::LastDatabase() const
{
    return tulm::core::LastDatabase(LoadConfig());
}

QString ConnectionList::LastUser() const
{
    const QDomDocument doc = LoadConfig();
    return NodeAttrText(childElement(doc.documentElement(), kLastUser), kUser);
}

void ConnectionList::SaveLastLogin(const QString& database, const QString& user) const
{
    QDomDocument doc = LoadConfig();
    const QDomElement root = doc.documentElement();
    // Both exist after the repair on load.
    childElement(root, kLastDB).setAttribute(kDatabase, database.trimmed());
    // childElement returns a temporary handle, but the attribute is set on the node in doc, which
    // is then saved.
    childElement(root, kLastUser).setAttribute(kUser, user.trimmed());
    SaveConfig(doc);
}

void ConnectionList::MergeServerDatabases(const QString& address, const QStringList& names) const
{
    if (address.trimmed().isEmpty() || names.isEmpty())
        return;
    QDomDocument doc = LoadConfig();
    QStringList known;
    // Hidden names are collected as well, so a database the user hid does not reappear when the
    // server reports it again. An unknown server gives a null element and therefore no known
    // names.
    for (const QDomElement& d : databaseElements(FindServerNode(doc, address, false)))
        known << d.text().trimmed();
    QStringList added;
    for (const QString& n : names) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && !known.contains(name, Qt::CaseInsensitive) && !added.contains(name, Qt::CaseInsensitive))
            added << name;
    }
    // Leaves before the server entry is created and before any write, so a scan that brings
    // nothing new does not touch the list.
    if (added.isEmpty())
        return;
    QDomElement server = FindServerNode(doc, address, true);
    for (const QString& name : added)
        appendDatabase(doc, server, name);
    SaveConfig(doc);
}

bool ConnectionList::AddDatabase(const QString& server, const QString& name) const
{
    const QString db = name.trimmed();
    if (db.isEmpty() || server.trimmed().isEmpty())
        return false;
    QDomDocument doc = LoadConfig();
    QDomElement node = FindServerNode(doc, server, true);
    bool known = false;
    // Runs through all the entries without stopping at the first match, so that repeated names are
    // shown together; HideDatabase likewise hides them together.
    for (QDomElement d : databaseElements(node)) {
        if (d.text().trimmed().compare(db, Qt::CaseInsensitive) == 0) {
            d.setAttribute(kHidden, QStringLiteral("0"));
            known = true;
        }
    }
    if (!known)
        appendDatabase(doc, node, db);
    SaveConfig(doc);
    return true;
}

bool ConnectionList::HideDatabase(const QString& server, const QString& name) const
{
    const QString db = name.trimmed();
    if (db.isEmpty())
        return false;
    QDomDocument doc = LoadConfig();
    const QDomElement node = FindServerNode(doc, server, false);
    // An unknown server is not created just to hide something in it, and nothing is saved.
    if (node.isNull())
        return false;
    for (QDomElement d : databaseElements(node)) {
        if (d.text().trimmed().compare(db, Qt::CaseInsensitive) == 0)
            d.setAttribute(kHidden, QStringLiteral("1"));
    }
    SaveConfig(doc);
    return true;
}

bool ConnectionList::DeleteIP(const QString& address) const
{
    QDomDocument doc = LoadConfig();
    QDomElement node = FindServerNode(doc, address, false);
    if (node.isNull())
        return false;
    // The hidden marks go with the entry. If MergeServerDatabases later adds the server again, its
    // databases start out visible.
    node.parentNode().removeChild(node);
    SaveConfig(doc);
    return true;
}

} // namespace tulm::core
