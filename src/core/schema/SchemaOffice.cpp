#include "core/schema/AppSchema.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Money.h"

#include <QSet>

#include <utility>

namespace tulm::core {

namespace {

// Company name of the one societe row of a new database, until the office
// types its own in the company window.

// Component names of the main window's ribbon commands, tab by tab. A task of
// the same name enables or disables the command, so each is a catalogue task.
const char* const RibbonCommands[] = {
    "B_Quitter", "B_Societe", "B_Changer_Utulisateur",
    "B_Ouvrir_un_Archive", "B_Fermer_larchive", "B_Sauvgarder", "B_Utilisateur", "B_Assistant", "B_Parametre",
    "B_Client", "B_Liste_Debiteur", "B_Avocat", "B_Rapport", "B_Personnel", "B_Reclamation", "B_Procedure",
    "B_Taux_Taxe", "B_Paiement_utilisateur", "B_Prospection", "B_Client_List_Noir", "B_Debiteur_Banque",
    "B_Jour_Justification", "B_Message_SMS", "B_Compte", "B_Order_Virement", "B_Reparer_Base_",
    "B_Taux_Dudaredudido_user",
    "B_Rappel", "B_Rappel_Banque", "B_Control", "B_Message_Admin",
    "B_Etat_Avocat", "B_REMISE_DE_CHEQUE_NATIXIS",
    "B_Les_Comptes", "B_Decaissement",
    "B_Stat_Contract", "B_Stat_Debiteur", "B_Stat_Paiement_Debiteur", "B_Stat_Impression",
    "B_Stat_Debiteur_Banque", "B_Versement_Client_Local", "B_Stat_Facture", "B_Stat_Taux_Dudaredudido_Global",
    "B_Affichage",
    "B_Telecharger_Mise_a_Jour", "B_Apropos",
    "B_Tache", "B_Option", "B_Vider_Tous_Les_Tables", "B_Restore_La_BASE_Principal", "B_Reparer_BASE",
    "B_Send_Message",
};

// Weekdays as the absence points look them up: Sunday is 1, Saturday 7.
const char* const Weekdays[] = {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};

void addStaffTables(db::Schema& s)
{
    using namespace db;

    // Members of staff, with their contract, pay and bank details.
    s.add(Table{"Personnel", {
        {"Num", Int, Key | Identity}, {"per", Text(5)}, {"Nom", Text(100)}, {"Prenom", Text(100)},
        {"Adresse", Memo}, {"Pseudo", Text(50)}, {"Code_Postal", Int}, {"Ville", Text(100)}, {"Pays", Text(100)},
        {"Tel", Text(50)}, {"Mobile", Text(50)}, {"Email", Text(100)}, {"Observation", Memo},
        {"Date_Naissance", Date}, {"Lieu_Naissance", Text(100)}, {"Nationalite", Text(100)},
        {"Piece_Identite", Text(50)}, {"Num_Piece_Identite", Text(50)}, {"Num_Securite_sociale", Text(50)},
        {"Type_Contrat", Text(50)}, {"Contrat_Du", Date}, {"Contrat_Au", Date}, {"Visite_Medicale", Date},
        {"Prochaine_Visite_Medicale", Date}, {"Poste", Text(50)}, {"ID_Carte", Text(50)}, {"Zone", Text(50)},
        {"RFID", Text(50)}, {"Nom_AR", Text(100)}, {"Prenom_AR", Text(100)}, {"Adresse_AR", Memo},
        {"Poste_AR", Text(50)}, {"Banque", Text(50)}, {"Compte_Banque", Text(50)}, {"Date_Entree", Date},
        {"Salaire", Currency}, {"Prime", Currency}, {"Heur_Travail_Mois", Text(4)}, {"Nombre_Jour_Semaine", Text(4)},
        {"Actif", Bool}, {"Date_Sotrie", Date}, {"utilisateur", Text(50)}, {"Mode_Reglement", Text(50)},
        {"Salaire_Virement", Currency},
    }});

    // Leave taken by an employee; its length in days is computed, not stored.
    s.add(Table{"Personnel_Conge", {
        {"Num", Int, Key}, {"Date_Debut", Date, Key}, {"Date_Fin", Date}, {"Observation", Memo}, {"Reprise", Date},
    }});

    // Absences of an employee and the penalty points each one costs.
    s.add(Table{"Personnel_Pointage", {
        {"Num", Int, Key}, {"Datep", Date, Key}, {"Justifier", Bool}, {"Point1", Int}, {"utilisateur", Text(50)},
        {"Observation", Memo},
    }});

    // Late arrivals of an employee, in hours.
    s.add(Table{"Personnel_Retard", {
        {"Num", Int, Key}, {"Datep", Date, Key}, {"Heur1", Real}, {"Heur_Ariver", Time}, {"Observation", Memo},
        {"utilisateur", Text(50)},
    }});

    // Warnings given to an employee.
    s.add(Table{"Personnel_Avertissement", {
        {"Num", Int, Key}, {"Datep", Date, Key}, {"Observation", Memo}, {"utilisateur", Text(50)},
    }});

    // Payslips: one per employee and month, computed once and never edited.
    s.add(Table{"Personnel_Salaire", {
        {"Num", Int, Key}, {"Annee", Int, Key}, {"Mois", Int, Key}, {"Salaire", Currency}, {"Prime", Currency},
        {"Point1", Int}, {"Retre_Point1", Currency}, {"Heur1", Real}, {"Retre_Heur1", Currency}, {"Total", Currency},
        {"Somme_utilisateur", Currency}, {"Retre_Pret", Currency}, {"Salaire_Virement", Currency},
        {"Acompte", Currency},
    }});

    // Loans to an employee, repaid in monthly instalments.
    s.add(Table{"Pret", {
        {"Num", Int, Key}, {"Datep", Date, Key}, {"Montant", Currency}, {"Nombre_Ech", Int},
        {"Montant_Ech", Currency}, {"Observation", Memo}, {"utilisateur", Text(50)},
    }});

    // Loan instalments withheld from a month's payslip.
    s.add(Table{"Pret_Retre", {
        {"Num", Int, Key}, {"Datep", Date, Key}, {"Annee", Int, Key}, {"Mois", Int, Key}, {"Montant_Ech", Currency},
    }});

    // Salary advances, each withheld from the payslip of its year and month.
    s.add(Table{"Acompte", {
        {"Num", Int, Key}, {"Annee", Int, Key}, {"Mois", Int, Key}, {"Datep", Date, Required},
        {"Montant_Acompte", Currency}, {"utilisateur", Text(50)},
    }});

    // Per weekday, the penalty points of a justified and of an unjustified absence.
    s.add(Table{"Jour_Justification", {
        {"Num_Jour", Int, Key}, {"Jour", Text(50)}, {"Nombre_Jour_Justifier", Int}, {"Nombre_Jour_Non_Justifier", Int},
    }});
}

void addFinanceTables(db::Schema& s)
{
    using namespace db;

    // The agency's own bank accounts, which transfer orders and cheques are drawn on.
    s.add(Table{"Compte", {
        {"LIBELE_COMPTE", Text(100), Key}, {"DETENTEUR_COMPTE", Text(150)}, {"BANQUE", Text(50)},
        {"CODE_AGENCE", Text(10)}, {"NUM_COMPTE", Text(20)}, {"lOGO", Blob},
    }});

    // Transfer orders issued from an agency account to a lawyer, client or employee.
    s.add(Table{"Order_Virement", {
        {"Num", Int, Key}, {"TITRE_BENEFICIAIRE", Text(10)}, {"BENEFICIAIRE", Text(150)},
        {"Num_COMPTE_BENEFICIAIRE", Text(20)}, {"BANQUE_BENEFICIAIRE", Text(50)}, {"MONTANT", Currency},
        {"MOTIF", Memo}, {"LIBELE_COMPTE", Text(100)}, {"Execute1", Bool}, {"Datep", Date},
        {"utilisateur", Text(50)}, {"M_Letre", Memo},
    }});

    // Cash-book accounts; "CAISSE" is the cash box.
    s.add(Table{"Comptes", {
        {"Compte1", Text(50), Key}, {"Type1", Text(50)}, {"Date_creation", Date},
    }});

    // Cash-book movements, pending until validated; the direction comes from the category.
    s.add(Table{"Encaissement_Decaissement", {
        {"Num", Int, Key}, {"Datep", DateTime, Required}, {"Valide", Bool}, {"Categorie", Text(50)},
        {"Motif", Text(100)}, {"Compte1", Text(50)}, {"N_cheque_recu", Text(50)}, {"date_cheque_recu", Date},
        {"Montant", Currency}, {"Encaissement_Decaissement", Text(50)}, {"utilisateur", Text(50)},
        {"Date_heur", DateTime}, {"Autorise_Par", Text(50)}, {"Observation", Memo}, {"mode_reglement", Text(100)},
    }}.index({"Compte1", "Valide"}, VersionIndexCaisse)); // an account's balance, the cash-box check

    // Cash-movement categories; Encaissement set means money in, clear means money out.
    s.add(Table{"Categorie", {
        {"Categorie", Text(50), Key}, {"Encaissement", Bool},
    }});

    // Cheques remitted to the bank, numbered over the whole register.
    s.add(Table{"REMISE_DE_CHEQUE_NATIXIS", {
        {"Num", Int, Key}, {"Num_Code", Text(50)}, {"Etabissement_payeur", Text(150)},
        {"Lieu_de_paiement", Text(150)}, {"Nom_du_tireur", Text(150)}, {"N_de_cheque", Text(100)},
        {"Montant", Currency}, {"date_reglement", Date}, {"Date_Rappel", Date}, {"regler", Bool},
        {"utilisateur", Text(50)}, {"utilisateur_regler", Text(50)}, {"LIBELE_COMPTE", Text(100)},
    }});

    // Each user's appointments, stored the way a calendar stores its events.
    s.add(Table{"utilisateur_Rondi_veau", {
        {"utilisateur", Text(50), Key}, {"ID", Int, Key | Identity}, {"ActualFinish", DateTime},
        {"ActualStart", DateTime}, {"Caption", Text(255)}, {"Type", Int}, {"Finish", DateTime},
        {"LabelColor", Int}, {"Location", Text(255)}, {"Message", Memo}, {"Options", Int}, {"ParentID", Int},
        {"RecurrenceIndex", Int}, {"RecurrenceInfo", Memo}, {"ReminderDate", DateTime}, {"ReminderMinutes", Int},
        {"ResourceID", Memo}, {"Start", DateTime}, {"State", Int}, {"SyncID", Text(255)}, {"SportID", Int},
        {"ReminderResources", Memo},
    }}.index({"Start", "utilisateur"}, VersionIndex)); // the reminders agenda
}

void addAdministrationTables(db::Schema& s)
{
    using namespace db;

    // The agency's own identity, one row, printed on every letterhead.
    s.add(Table{"societe", {
        {"societe", Text(150), Key}, {"activite", Text(255)}, {"adresse", Text(255)}, {"wilaya", Text(50)},
        {"region", Text(50)}, {"tel1", Text(50)}, {"tel2", Text(50)}, {"mobile", Text(50)}, {"fax", Text(50)},
        {"email", Text(50)}, {"n_rc", Text(50)}, {"Id_fiscal", Text(50)}, {"nis", Text(50)}, {"rib", Text(50)},
        {"article_a_imposition", Text(50)}, {"compte", Text(50)}, {"n_compte_ccp", Text(50)}, {"cle_ccp", Text(2)},
        {"capital", Currency}, {"logo", Blob}, {"site_web", Text(80)}, {"gmail_user", Text(100)},
        // Encrypted: "v1:" + base64(nonce | ciphertext | tag); 100 characters
        // (at most 400 bytes of UTF-8) take up to 575.
        {"gmail_password", Text(600)}, {"jour_prelevement", Int}, {"NIF", Text(50)},
        {"Point_vente_principal", Text(150)}, {"societe_AR", Text(150)},
    }});

    // Users of the program; pass holds an Argon2id hash string, never the password.
    s.add(Table{"utilisateur", {
        {"utilisateur", Text(50), Key}, {"pass", Text(255)}, {"style", Text(80)}, {"admin", Bool, Required},
        {"Annexe", Text(150)}, {"Taux", Bool},
    }});

    // The tasks of the catalogue each user holds, granted when valide is set.
    s.add(Table{"utilisateur_tache", {
        {"utilisateur", Text(50), Key}, {"tache", Text(200), Key}, {"button", Text(200)},
        {"valide", Bool, Required}, {"forme1", Text(200)}, {"type1", Text(200)},
    }});

    // The task catalogue: every right and every ribbon command a user can be given.
    s.add(Table{"tache", {
        {"tache", Text(200), Key}, {"button", Text(200)}, {"forme1", Text(200)}, {"type1", Text(200)},
    }});

    // One row of settings: version stamp, agent commission rate, value of a credit point.
    s.add(Table{"t_configuration", {
        {"date_mise_a_jour", DateTime}, {"Der_Num_Debiteur", Int}, {"Taux_utilisateur", Currency},
        {"Montant_Point", Currency},
    }});

    // Where the SMS gateway listens (one row, written by the gateway workstation), and mail settings.
    s.add(Table{"Message_Config", {
        {"Ip1_Server", Text(15), Required}, {"Port_Server", Int}, {"Message_Send", Text(200)},
        {"Server_SMTP", Text(200)}, {"Port_SMTP", Int}, {"User_SMPT", Text(150)},
        {"Password_SMTP", Text(600)}, // encrypted like societe.gmail_password, never in clear
    }});
}

void seedOffice(db::Connection& c)
{
    using db::Money;

    // No version stamp yet (date_mise_a_jour stays empty): the first
    // connection writes its program date.
    c.exec(QStringLiteral("insert into t_configuration (Taux_utilisateur, Montant_Point) values (:taux, :point)"),
           {{QStringLiteral("taux"), QVariant::fromValue(Money())},
            {QStringLiteral("point"), QVariant::fromValue(Money())}});

    c.exec(QStringLiteral("insert into societe (societe) values (:s)"),
           {{QStringLiteral("s"), NomSocieteParDefaut()}});

    QStringList tasks = rightNames();
    for (const char* command : RibbonCommands)
        tasks << QString::fromUtf8(command);
    QSet<QString> seen;
    for (const QString& task : std::as_const(tasks)) {
        if (seen.contains(task))
            continue;
        seen.insert(task);
        c.exec(QStringLiteral("insert into tache (tache) values (:t)"), {{QStringLiteral("t"), task}});
    }

    // The cash box: every new movement starts on it and it cannot be deleted.
    c.exec(QStringLiteral("insert into Comptes (Compte1, Type1) values ('CAISSE', :t)"),
           {{QStringLiteral("t"), QStringLiteral("Espéce")}});

    for (int day = 1; day <= 7; ++day)
        c.exec(QStringLiteral("insert into Jour_Justification (Num_Jour, Jour, Nombre_Jour_Justifier, "
                              "Nombre_Jour_Non_Justifier) values (:n, :j, 0, 0)"),
               {{QStringLiteral("n"), day}, {QStringLiteral("j"), QString::fromUtf8(Weekdays[day - 1])}});
}

} // namespace

void addOfficeTables(db::Schema& s)
{
    addStaffTables(s);
    addFinanceTables(s);
    addAdministrationTables(s);
    s.addSeed(seedOffice);
}

} // namespace tulm::core
