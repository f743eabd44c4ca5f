#include "core/schema/AppSchema.h"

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
    static const db::Schema schema = [] {
        db::Schema s;
        addCaseworkTables(s);
        addOfficeTables(s);
        return s;
    }();
    return schema;
}

} // namespace tulm::core
