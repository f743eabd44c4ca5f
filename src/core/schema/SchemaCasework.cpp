#include "core/schema/AppSchema.h"

#include "db/Connection.h"
#include "db/Money.h"

#include <vector>

namespace tulm::core {

namespace {

using namespace tulm::db;
using Columns = std::vector<Column>;

// A table from its leading columns (the key among them) followed by column
// blocks that several tables share in the same order.
Table table(const char* name, std::initializer_list<Column> head, std::initializer_list<Columns> blocks)
{
    Table t(name, head);
    for (const Columns& block : blocks)
        t.columns.insert(t.columns.end(), block.begin(), block.end());
    return t;
}

// Activity, address, phones and fiscal identifiers of a client, a debtor or a
// black-listed party. The province column is spelt differently per table.
Columns contactAndFiscal(const char* wilaya)
{
    return {{"activite", Text(255)}, {"adresse", Text(255)}, {wilaya, Text(50)}, {"region", Text(50)},
            {"tel1", Text(50)}, {"tel2", Text(50)}, {"mobile", Text(50)}, {"fax", Text(50)},
            {"email", Text(150)}, {"n_rc", Text(50)}, {"Id_fiscal", Text(50)}, {"nis", Text(50)},
            {"rib", Text(50)}, {"article_a_imposition", Text(50)}, {"compte_Bancaire", Text(50)},
            {"n_compte_ccp", Text(50)}, {"cle_ccp", Text(2)}, {"NIF", Text(50)}};
}

// Everything a client row holds besides its number and its black-list credit;
// the black list keeps the same columns.
Columns clientBody()
{
    Columns c{{"Societe", Text(150)}, {"societe_AR", Text(255)}, {"Nature", Text(150)}, {"Nom", Text(150)},
              {"Prenom", Text(150)}};
    const Columns contact = contactAndFiscal("wilaya");
    c.insert(c.end(), contact.begin(), contact.end());
    c.insert(c.end(), {{"Mondataire_Nom", Text(150)}, {"Mondataire_Prenom", Text(150)},
                       {"Mondataire_Tel", Text(150)}, {"Mondataie_email", Text(150)}, {"Observation", Memo},
                       {"Mondataie_N_CN_PC", Text(50)}, {"Date_Contrat", Date}, {"Nom_AR", Text(150)},
                       {"Prenom_AR", Text(150)}, {"Wilaya_AR", Text(150)}, {"Adresse_AR", Text(255)},
                       {"Num_Code", Text(50)}, {"utilisateur", Text(50)}, {"Prospecteur", Text(150)},
                       {"Control", Bool}, {"Mot_de_Passe", Text(10)}});
    return c;
}

// Arabic identity, notes and contract date of a debtor or a bank debtor.
Columns debtorIdentity()
{
    return {{"societe_AR", Text(255)}, {"Observation", Memo}, {"Date_Contrat", Date}, {"Nom_AR", Text(150)},
            {"Prenom_AR", Text(150)}, {"Wilaya_AR", Text(150)}, {"Adresse_AR", Text(255)},
            {"N_CN_PC", Text(50)}};
}

// Who recorded and settled a payment or instalment, and the agent's commission on it.
Columns agentCommission()
{
    return {{"utilisateur", Text(50)}, {"utilisateur_regler", Text(50)}, {"Taux_utilisateur", Currency},
            {"Somme_utilisateur", Currency}, {"Paiement_utilisateur", Bool}, {"Date_Paiement_utilisateur", Date}};
}

// Steps of an amicable or judicial procedure, numbered within their debtor.
Table procedureSteps(const char* name)
{
    return Table(name, {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num", Int, Key},
                        {"Procedure1", Text(150)}, {"Date_Creation", Date}, {"Date_Rappel", Date},
                        {"Observation", Memo}, {"Etat", Text(100)}, {"utilisateur", Text(50)}})
        .index({"Date_Rappel", "utilisateur"}, VersionIndex); // the reminders agenda
}

// Text messages sent about one record, keyed by that record and the sending time.
Table smsLog(const char* name, std::initializer_list<Column> owner)
{
    return table(name, owner, {{{"date_Envoi", DateTime, Key}, {"utilisateur", Text(50)}, {"Message1", Memo}}});
}

// The VAT rate new debtors take before anyone sets one.
constexpr int DefaultVatRate = 19;

} // namespace

void addCaseworkTables(Schema& s)
{
    // Clients: the creditors on whose behalf the agency collects.
    s.add(table("Client", {{"Num_Client", Int, Key}},
                {clientBody(), {{"Acces_Liste_Noir", Bool}, {"Point_List_Noir", Int}}})
              .index({"Nom", "Prenom"}, VersionIndex));

    // Debtor files: a debtor of one client, the claim, the fees and the file's state.
    s.add(table("Debiteur",
                {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key | Unique}, {"Societe", Text(150)},
                 {"Nature_Creance", Text(150)}, {"Nom", Text(150)}, {"Prenom", Text(150)}},
                {contactAndFiscal("Wilaya"), debtorIdentity(),
                 {{"Num_Code_Debiteur", Text(50), Unique}, {"Frais_Depot_Dossier_HT", Currency},
                  {"Frais_Depot_Dossier_Taxe_Tva", Currency}, {"Frais_Depot_Dossier_TVA", Currency},
                  {"Frais_Depot_Dossier_TTC", Currency}, {"Montant_Creance", Currency},
                  {"Taux_HONORAIRES", Currency}, {"HONORAIRES_HT", Currency}, {"HONORAIRES_Taxe_Tva", Currency},
                  {"HONORAIRES_TVA", Currency}, {"HONORAIRES_TTC", Currency}, {"Total", Currency},
                  {"Libelle_Creance", Memo}, {"Trub", Text(100)}, {"Dette", Currency}, {"Penalite", Currency},
                  {"Creances_Total", Currency}, {"Reste", Currency}, {"utilisateur", Text(50)},
                  {"Cloture", Bool}, {"Cloture_Date", Date}, {"Cloture_Observation", Memo},
                  {"C_Montant_Creance", Bool}, {"C_HONORAIRES_TTC", Bool}, {"C_Frais_Depot_Dossier_TTC", Bool},
                  {"C_Penalite", Bool}, {"Original", Bool}, {"Mode_reglement", Text(100)}, {"Regler", Bool},
                  {"OBS_Fras_Dossier", Memo}, {"Data_Naissance", Date}, {"utilisateur_Regler", Text(50)},
                  {"Mot_de_Passe", Text(10)}, {"Date_Modification", Date}, {"Heur_Modification", Time}}})
              // An agent's files (with their claims and keys, so that the
              // agents' ranking reads no row); look-ups by name. A client's
              // files and the debtor's code are found by the key and the
              // unique code.
              .index({"utilisateur", "Creances_Total", "Num_Client", "Num_Debiteur"}, VersionIndexClassement)
              .index({"Nom", "Prenom"}, VersionIndex)
              .index({"Societe"}, VersionIndex)
              .index({"Date_Contrat"}, VersionIndexPeriodes)); // contracts by period

    // Amicable and judicial steps taken against a debtor.
    s.add(procedureSteps("Debiteur_P_amiable"));
    s.add(procedureSteps("Debiteur_P_judiciaires"));

    // Catalogue of amicable steps.
    s.add(Table("P_amiable", {{"Num", Int, Identity}, {"Procedure1", Text(150)}}));
    // Catalogue of judicial steps with the lawyer's usual fee for each.
    s.add(Table("P_judiciaires", {{"Num", Int, Identity}, {"Procedure1", Text(150)}, {"Montant", Currency}}));

    // Lawyers to whom a debtor's file is entrusted, numbered within the debtor.
    s.add(Table("Debiteur_Avocat", {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num", Int, Key},
                                    {"Num_Avocat", Int}, {"Date_Creation", Date}, {"Etat", Text(100)},
                                    {"utilisateur", Text(50)}})
              .index({"Num_Avocat"}, VersionIndex)); // a lawyer's files, and through them his steps

    // Judicial steps a lawyer carries out under one assignment, with his fee and its payment.
    s.add(Table("Debiteur_Avocat_judicaires",
                {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num", Int, Key},
                 {"Num_judiciaires", Int, Key}, {"Procedure1", Text(150)}, {"Date_Creation", Date},
                 {"Date_Rappel", Date}, {"Observation", Memo}, {"Etat", Text(100)}, {"Montant", Currency},
                 {"utilisateur", Text(50)}, {"Paiement_Avocat", Bool}, {"Date_Paiement", Date},
                 {"utilisateur_regler", Text(50)}})
              .index({"Date_Rappel", "utilisateur"}, VersionIndex));

    // Lawyers and law firms.
    s.add(Table("Avocat",
                {{"Num_Avocat", Int, Key}, {"Date_Contrat", Date}, {"Avocat", Text(150), Required},
                 {"Wilaya", Text(150), Required}, {"Nom", Text(150)}, {"Prenom", Text(150)},
                 {"Adresse", Text(255)}, {"Avocat_AR", Text(150)}, {"Nom_AR", Text(150)},
                 {"Prenom_AR", Text(150)}, {"Wilaya_AR", Text(150)}, {"Adresse_AR", Text(255)},
                 {"tel1", Text(150)}, {"tel2", Text(150)}, {"mobile", Text(150)}, {"fax", Text(50)},
                 {"email", Text(150)}, {"n_compte_ccp", Text(50)}, {"cle_ccp", Text(2)},
                 {"compte_Bancaire", Text(50)}, {"utilisateur", Text(50)}, {"Etat", Bool},
                 {"Date_Bloque", Date}, {"Mot_de_Passe", Text(10)}}));

    // Fee invoices sent to the client for one debtor; the number runs over all invoices.
    s.add(Table("Debiteur_Facture_Client",
                {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num_Facture", Text(80), Key | Unique},
                 {"Date_Facture", Date}, {"Date_Rappel", Date}, {"Montant_Creance", Currency},
                 {"Taux_HONORAIRES", Currency}, {"HONORAIRES_HT", Currency}, {"Frais_Special", Currency},
                 {"Remise", Currency}, {"HONORAIRES_Taxe_Tva", Currency}, {"HONORAIRES_TVA", Currency},
                 {"Timbre", Currency}, {"HONORAIRES_TTC", Currency}, {"Mode_reglement", Text(100)},
                 {"Observation", Memo}, {"Libille_Special", Memo}, {"utilisateur", Text(50)}})
              .index({"Date_Facture"}, VersionIndexPeriodes)); // invoices by period

    // Text messages sent to a debtor, a client and a lawyer.
    s.add(smsLog("Debiteur_SMS", {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}}));
    s.add(smsLog("Client_SMS", {{"Num_Client", Int, Key}}));
    s.add(smsLog("Avocat_SMS", {{"Num_Avocat", Int, Key}}));

    // Fee scale: the agency's fee rate for each bracket of claimed amounts.
    s.add(Table("Taux_HONORAIRES", {{"De", Currency, Required}, {"A", Currency, Required},
                                    {"Taux_HONORAIRES", Currency, Required}}));
    // The VAT rate applied to fees and invoices.
    s.add(Table("Taxe_Tva", {{"Taxe_Tva", Currency, Required}}));
    // Headings a debtor's file can be filed under.
    s.add(Table("Trub", {{"Trub", Text(150)}}));

    // Bank debtors: a client's customers paying a purchase by post-dated cheques.
    s.add(table("Debiteur_Banque",
                {{"Num_Client", Int, Key}, {"Num_Debiteur_Banque", Int, Key | Unique}, {"Societe", Text(150)},
                 {"Nom", Text(150)}, {"Prenom", Text(150)}},
                {contactAndFiscal("Wilaya"), debtorIdentity(),
                 {{"point_vente", Text(150)}, {"utilisateur", Text(50)}, {"Banque", Text(50)},
                  {"Montant", Currency}}})
              .index({"utilisateur"}, VersionIndex));

    // The black list of bad payers; rows are numbered by the database.
    s.add(table("Client_List_Noir", {{"Num_Client", Int, Identity}},
                {clientBody(), {{"Source1", Text(50)}, {"Data_Naissance", Date}}})
              .index({"Nom", "Prenom"}, VersionIndex)); // its duplicate check and imports

    // Black-list consultation credits bought by a client. A client may buy
    // several on one day, so the rows carry their own number.
    s.add(Table("Client_Paiement_Liste_Noir",
                {{"Num_Client", Int, Required}, {"Datep", Date, Required}, {"Mode_reglement", Text(100)},
                 {"Montant", Currency}, {"Point", Int}, {"Observation", Memo}})
              .index({"Num_Client"}, VersionIndex));

    // Prospectors who bring clients, and the settlements of their points.
    s.add(Table("Prospection", {{"Prospecteur", Text(150), Key}}));
    s.add(Table("Prospection_Reglement", {{"Prospecteur", Text(150), Required}, {"Date_r", Date, Required},
                                          {"Nbr_P", Int}, {"Observation", Memo}})
              .index({"Prospecteur"}, VersionIndex));

    // Complaints received by the agency, their follow-up steps and the texts sent about them.
    s.add(Table("Reclamation",
                {{"Num", Int, Key | Identity}, {"Date_Heur", DateTime, Required}, {"Nom", Text(100)},
                 {"Prenom", Text(100)}, {"Adresse", Memo}, {"Tel", Text(20)}, {"Annexe", Text(100)},
                 {"N_CCP", Text(50)}, {"Cle", Text(2)}, {"Objet_Reclamation", Memo}, {"utilisateur", Text(50)},
                 {"Etat", Bool}, {"Cloture", Bool}, {"Cloture_Date", Date}, {"Observation", Memo}}));
    s.add(Table("Reclamation_Procedure",
                {{"Num", Int, Key}, {"Date_Creation", DateTime, Key}, {"Procedure1", Memo},
                 {"Date_Rappel", Date}, {"Etat", Text(100)}, {"utilisateur", Text(50)}}));
    s.add(smsLog("Reclamation_SMS", {{"Num", Int, Key}}));

    // Text-message templates in French and Arabic.
    s.add(Table("Message_SMS", {{"Message1", Text(80), Key}, {"Message_FR", Memo}, {"Message_AR", Memo}}));

    // Kinds of claim offered for a debtor.
    s.add(Table("Nature_Creance", {{"Nature_Creance", Text(150)}}));

    // A debtor's instalment schedule.
    s.add(table("Debiteur_Echeance",
                {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num", Int, Key},
                 {"date_ech", Date, Required}, {"Somme", Currency}, {"regler", Bool}, {"date_reglement", Date},
                 {"Mode_reglement", Text(100)}, {"Vers", Text(50)}, {"Obesrvation", Memo}},
                {agentCommission()})
              .index({"date_ech", "utilisateur"}, VersionIndex));

    // What a debtor paid, and where the money went.
    s.add(table("Debiteur_Paiement",
                {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key}, {"Num_Paiement", Int, Key},
                 {"Date_paiement", Date}, {"Mode_reglement", Text(100)}, {"Montant", Currency},
                 {"Observation", Memo}, {"regler", Bool}, {"Vers", Text(50)}},
                {agentCommission()})
              .index({"Date_paiement"}, VersionIndexPeriodes) // payments by period, commissions of a month
              // A file's settled payments summed without reading a row.
              .index({"Num_Client", "Num_Debiteur", "regler", "Montant"}, VersionIndexClassement));

    // Documents printed from a debtor's file.
    s.add(Table("Impression_Debiteur", {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key},
                                        {"Num", Int, Key | Identity}, {"Rapport", Text(150)},
                                        {"Date_p", DateTime}, {"utilisateur", Text(50)}})
              .index({"Date_p"}, VersionIndexPeriodes)); // the print log by period

    // Sums paid to a lawyer.
    s.add(Table("Avocat_Paiement", {{"Num_Avocat", Int}, {"Montant", Currency}}).index({"Num_Avocat"}, VersionIndex));

    // Notes the administrator leaves on a debtor's file, and whether its agent read them.
    s.add(Table("Debiteur_Message_Admin", {{"Num_Client", Int, Key}, {"Num_Debiteur", Int, Key},
                                           {"date_Envoi", DateTime, Key}, {"Message1", Memo}, {"Lue", Bool}}));

    // The cheques of a bank debtor's plan, numbered within the bank debtor.
    s.add(Table("Debiteur_Banque_Echeance",
                {{"Num_Client", Int, Key}, {"Num_Debiteur_Banque", Int, Key}, {"Num", Int, Key},
                 {"date_ech", Date, Required}, {"N_Cheque", Text(50)}, {"Somme", Currency}, {"regler", Bool},
                 {"date_Remise", Date}, {"date_Rappel", Date}, {"Obesrvation", Memo}, {"utilisateur", Text(50)}})
              .index({"date_Rappel", "utilisateur"}, VersionIndex)
              .index({"date_ech"}, VersionIndex)); // the cheques by due date

    // Money collected at the agency and handed over to the client, numbered per client.
    s.add(Table("Versement_Client", {{"Num_Client", Int, Key}, {"Num", Int, Key}, {"Date_Versement", Date},
                                     {"Mode_reglement", Text(100)}, {"Montant", Currency},
                                     {"Observation", Memo}}));

    // Verification requests about a person and a cheque, made for a client.
    s.add(Table("Client_Control",
                {{"Num", Int, Key | Identity}, {"Num_Client", Int, Required}, {"Societe", Text(150)},
                 {"Nom", Text(150)}, {"Prenom", Text(150)}, {"adresse", Text(255)}, {"Wilaya", Text(50)},
                 {"n_rc", Text(50)}, {"Id_fiscal", Text(50)}, {"nis", Text(50)}, {"rib", Text(50)},
                 {"article_a_imposition", Text(50)}, {"NIF", Text(50)}, {"compte_Bancaire", Text(50)},
                 {"n_compte_ccp", Text(50)}, {"cle_ccp", Text(2)}, {"Date_Contrat", Date},
                 {"Date_Naissance", Date}, {"N_Cheque", Memo}, {"Montant", Currency}, {"Nom_Porteur", Text(100)},
                 {"Observation", Memo}, {"control1", Memo}}));

    // The workbook rows the debtor import stored, by the print of the rows
    // read (Empreinte) and the workbook's row number: a file imported again
    // after an interrupted import skips the rows already stored.
    Table importees("Debiteur_Import", {{"Num_Client", Int, Key}, {"Empreinte", Text(64), Key}, {"Ligne", Int, Key},
                                        {"Num_Debiteur", Int, Required}});
    importees.since = VersionImportDebiteur;
    s.add(std::move(importees));

    s.addSeed([](Connection& c) {
        c.exec(QStringLiteral("insert into Taxe_Tva (Taxe_Tva) values (:rate)"),
               {{QStringLiteral("rate"), QVariant::fromValue(Money::fromUnits(DefaultVatRate))}});
        // The kind of claim every new debtor starts with is offered in the list.
        c.exec(QStringLiteral("insert into Nature_Creance (Nature_Creance) values (:n)"),
               {{QStringLiteral("n"), QStringLiteral("Facture Impayé")}});
    });
}

} // namespace tulm::core
