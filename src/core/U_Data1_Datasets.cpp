// The datasets of the data module: what each one reads, the table it writes
// and the master it follows.
#include "core/U_Data1.h"

#include "core/schema/AppSchema.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::db::Type;

const QStringList TData1::Etat_Procedure{u"En Cours"_s, u"Traité"_s, u"Terminer"_s, u"Annuler"_s};
const QStringList TData1::mode_reglement{u"CASH"_s,   u"Versement CCP"_s, u"Versement BANQUE"_s,
                                         u"Cheque"_s, u"ESPECE"_s,        u"AVOIR"_s};

namespace {

const tulm::db::Table* schemaTable(const QString& name)
{
    const tulm::db::Table* t = tulm::core::appSchema().table(name);
    if (!t)
        throw std::logic_error("table missing from the schema: " + name.toStdString());
    return t;
}

// "select * from <table> [where link = :link and ...] [order by ...]". Every
// name here is one of the program's own; values only ever come as parameters.
QString selectAll(const QString& table, const QStringList& links, const QString& orderBy)
{
    QString sql = u"select * from "_s + table;
    QStringList conditions;
    for (const QString& l : links)
        conditions << l + u" = :"_s + l;
    if (!conditions.isEmpty())
        sql += u" where "_s + conditions.join(u" and "_s);
    if (!orderBy.isEmpty())
        sql += u" order by "_s + orderBy;
    return sql;
}

void define(Dataset& d, Dataset* master = nullptr, const QStringList& links = {}, const QString& orderBy = {},
            const QString& table = {})
{
    tulm::core::defineDataset(d, master, links, orderBy, table);
}

FieldDef readOnlyText(const QString& name, int size)
{
    FieldDef f;
    f.name = name;
    f.type = Type::Text;
    f.size = size;
    f.readOnly = true;
    return f;
}

FieldDef calculated(const QString& name, Type type)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.calculated = true;
    return f;
}

} // namespace

void tulm::core::defineDataset(Dataset& d, Dataset* master, const QStringList& links, const QString& orderBy,
                               const QString& table)
{
    const QString written = table.isEmpty() ? d.name() : table;
    d.setTable(schemaTable(written));
    d.setSql(selectAll(written, links, orderBy));
    if (!master)
        return;
    d.setMaster(master, links);
    // A new row belongs to the master's current row: it takes its link
    // values (installed before the record rules, which may then refine them).
    d.afterInsert([links](Dataset& row) {
        const Dataset* m = row.master();
        if (!m || !m->isActive() || m->isEmpty())
            return;
        for (const QString& l : links)
            row[l] = m->value(l);
    });
}

void TData1::defineDatasets()
{
    const QStringList client{u"Num_Client"_s};
    const QStringList debiteur{u"Num_Client"_s, u"Num_Debiteur"_s};
    const QStringList assignment{u"Num_Client"_s, u"Num_Debiteur"_s, u"Num"_s};
    const QStringList user{u"utilisateur"_s};
    const QStringList num{u"Num"_s};

    // Users, tasks, configuration, company.
    define(utilisateur);
    define(utilisateur_tache, &utilisateur, user);
    define(tache);
    define(t_configuration);
    define(societe, nullptr, {}, u"societe"_s);

    // Clients, debtors and the casework of a debtor file.
    define(Client, nullptr, {}, u"Num_Client"_s);
    define(Debiteur, &Client, client);
    define(Debiteur_P_amiable, &Debiteur, debiteur);
    define(Debiteur_P_judiciaires, &Debiteur, debiteur);

    // The lawyers of a debtor, with each lawyer's name read alongside.
    define(Debiteur_Avocat, &Debiteur, debiteur);
    Debiteur_Avocat.setSql(
        u"select da.*, (select a.Avocat from Avocat a where a.Num_Avocat = da.Num_Avocat) as Avocat "
        "from Debiteur_Avocat da where da.Num_Client = :Num_Client and da.Num_Debiteur = :Num_Debiteur"_s);
    Debiteur_Avocat.declareField(readOnlyText(u"Avocat"_s, 150));
    // The one assignment the assignment dialog inserts and edits.
    define(Debiteur_Avocat1, &Debiteur_Avocat, assignment, {}, u"Debiteur_Avocat"_s);
    define(Debiteur_Avocat_judicaires, &Debiteur_Avocat, assignment);

    define(Debiteur_Facture_Client, &Debiteur, debiteur);
    define(Debiteur_Paiement, &Debiteur, debiteur, u"Num_Paiement"_s);
    define(Debiteur_Echeance, &Debiteur, debiteur, u"Num"_s);
    Debiteur_Echeance.declareField(calculated(u"Somme_Regler"_s, Type::Money));
    define(Debiteur_SMS, &Debiteur, debiteur, u"date_Envoi"_s);
    define(Client_SMS, &Client, client, u"date_Envoi"_s);

    // The current user's debtors, with the branch of their owner.
    define(Debiteur_rech, &utilisateur, user, {}, u"Debiteur"_s);
    restaurerDebiteur_rech();
    Debiteur_rech.declareField(readOnlyText(u"Annexe"_s, 150));
    Debiteur_rech.declareField(calculated(u"Jour_Modification"_s, Type::Integer));

    define(Avocat, nullptr, {}, u"Num_Avocat"_s);
    define(Avocat_SMS, &Avocat, {u"Num_Avocat"_s}, u"date_Envoi"_s);
    define(P_amiable);
    define(P_judiciaires, nullptr, {}, u"Num"_s);
    define(Taux_HONORAIRES, nullptr, {}, u"De"_s);
    define(Taxe_Tva, nullptr, {}, u"Taxe_Tva"_s);
    define(Trub);

    // Bank debtors, black list, prospectors, complaints, SMS templates.
    define(Debiteur_Banque, &Client, client);
    define(Debiteur_Banque_rech, &utilisateur, user, {}, u"Debiteur_Banque"_s);
    define(Client_List_Noir, nullptr, {}, u"Num_Client"_s);
    define(Client_Paiement_Liste_Noir, &Client, client);
    define(Prospection);
    define(Prospection_Reglement, &Prospection, {u"Prospecteur"_s});
    define(Reclamation, nullptr, {}, u"Num"_s);
    define(Reclamation_Procedure, &Reclamation, num, u"Date_Creation"_s);
    define(Reclamation_SMS, &Reclamation, num);
    define(Message_SMS);
    Message_SMS.declareField(calculated(u"Nombre_FR"_s, Type::Integer));
    Message_SMS.declareField(calculated(u"Nombre_AR"_s, Type::Integer));

    // Staff and payroll.
    define(Personnel, nullptr, {}, u"Num"_s);
    define(Personnel_Conge, &Personnel, num, u"Date_Debut"_s);
    Personnel_Conge.declareField(calculated(u"Nombre_Jour"_s, Type::Integer));
    define(Personnel_Pointage, &Personnel, num, u"Datep"_s);
    define(Personnel_Retard, &Personnel, num, u"Datep"_s);
    define(Personnel_Avertissement, &Personnel, num, u"Datep"_s);
    define(Personnel_Salaire, &Personnel, num, u"Annee, Mois"_s);
    define(Pret, &Personnel, num);
    define(Pret_Retre, &Pret, {u"Num"_s, u"Datep"_s});
    define(Acompte, &Personnel, num);
    define(Jour_Justification, nullptr, {}, u"Num_Jour"_s);

    // Accounts, transfer orders, cash book, appointments.
    define(Compte);
    // Datep is a date, so a period taken between two days, both included, is
    // the half-open [D1, D2 + 1 day) of a date-time column.
    define(Order_Virement);
    Order_Virement.setSql(u"select * from Order_Virement where Datep >= :D1 and Datep <= :D2"_s);
    define(Comptes);
    define(Encaissement_Decaissement);
    define(utilisateur_Rondi_veau, &utilisateur, user);
}

void TData1::restaurerDebiteur_rech()
{
    Debiteur_rech.close();
    Debiteur_rech.setSql(
        u"select d.*, (select u.Annexe from utilisateur u where u.utilisateur = d.utilisateur) as Annexe "
        "from Debiteur d where d.utilisateur = :utilisateur"_s);
    Debiteur_rech.setMaster(&utilisateur, {u"utilisateur"_s});
}

void TData1::setOrder_VirementPeriode(const QDate& D1, const QDate& D2)
{
    Order_Virement.setParam(u"D1"_s, D1);
    Order_Virement.setParam(u"D2"_s, D2);
}
