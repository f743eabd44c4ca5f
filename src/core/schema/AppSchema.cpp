/*
 * Assembles the database schema from the casework and office tables plus one upgrade step, and
 * supplies the default company name seeded into societe.
 */
#include "core/schema/AppSchema.h"

#include "db/Connection.h"

namespace tulm::core {

const sys::Key<QString> Nom_Societe_Defaut{QStringLiteral("Nom_Societe_Defaut"),
                                           [] { return QStringLiteral("NOM DE LA SOCIETE"); },
                                           [](const QString& name) { return !name.trimmed().isEmpty(); }};

QString NomSocieteParDefaut()
{
    return sys::Settings().value(Nom_Societe_Defaut).trimmed();
}

const db::Schema& appSchema()
{
    // Built on the first call; later calls return the same object.
    static const db::Schema schema = [] {
        db::Schema s;
        addCaseworkTables(s);
        addOfficeTables(s);
        // The agent's index of version 2 is made again wider by version 5.
        s.addUpgrade({VersionIndexClassement, [](db::Connection& c) {
                          // "if exists" lets the step succeed on a database without that index.
                          c.exec(QStringLiteral("drop index if exists ix_debiteur_utilisateur"));
                      }});
        return s;
    }();
    return schema;
}

} // namespace tulm::core
