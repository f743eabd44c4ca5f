#pragma once

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Dataset.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tulm::core {
// A debtor row as the debtor's record rules read and write it: a dataset's
// current row, or a row the debtor import writes by its own statements.
class LigneDebiteur {
public:
    virtual ~LigneDebiteur() = default;
    virtual QVariant valeur(const QString& champ) const = 0;
    virtual void fixer(const QString& champ, const QVariant& valeur) = 0;
};

// What the debtor's record rules read as a row is inserted and posted. The
// data module reads each from the database at the moment the rule runs; the
// debtor import reads them once per import and counts on from there.
struct SourcesDebiteur {
    std::function<QVariant()> client;            // Num_Client of a new debtor
    std::function<QDate()> aujourdhui;           // Date_Contrat of a new debtor
    std::function<QVariant()> tauxTva;           // HONORAIRES_Taxe_Tva of a new debtor (Money)
    std::function<QString()> utilisateur;        // the user a new debtor belongs to
    std::function<qint64()> numero;              // the next Num_Debiteur, inside the post's transaction
    std::function<QString(const QString&)> motDePasse; // the password of a provisional code
    // Whether this post confirms the debtor (it may refuse by throwing), and
    // then the number of its confirmed code, inside the post's transaction.
    std::function<bool(const LigneDebiteur&)> confirme;
    std::function<qint64()> numeroCode;
    std::function<QDateTime()> maintenant;       // Date_Modification and Heur_Modification
};

// The debtor's record rules. The defaults of a new row:
void defautsDebiteur(LigneDebiteur& ligne, const SourcesDebiteur& sources);
// What a post gives the row: when new, its number, provisional code and
// password; when the post confirms, its confirmed code; always the stamps.
void avantPostDebiteur(LigneDebiteur& ligne, const SourcesDebiteur& sources, bool nouveau);
// Both on the events of `d`, so that they apply whichever form posts.
void installDebiteurRules(tulm::db::Dataset& d, SourcesDebiteur sources);
} // namespace tulm::core

// The data module: the live connection C1 and the archive connection C2, one
// dataset per table or query the forms share, the record rules installed on
// those datasets, the server clock and the public fields through which forms
// hand state to each other. One instance, Data1, lives for the whole run.
//
// A form binds to a dataset itself (there are no separate data sources).
// The original single-value queries (the "largest number" queries, the
// invoice running number, the server clock) are small functions run by the
// rules inside the posting transaction rather than datasets of their own, so
// that a number is always read by the transaction that writes it.
class TData1 : public QObject {
    Q_OBJECT
public:
    explicit TData1(QObject* parent = nullptr);
    ~TData1() override;

    tulm::db::Connection C1{QStringLiteral("C1")}; // the live database
    tulm::db::Connection C2{QStringLiteral("C2")}; // used only to restore an archive

    // --- state handed between forms ----------------------------------------
    QString rc;                        // kind of record an SMS is about
    QString BASE;                      // database in use
    QString Server_tulm;               // server in use
    bool Login_Fait = false;           // the login form has verified the password
    bool Rech_Debiteur = false;        // open the debtor form on Num_Debiteur_Rech
    bool Rech_Debiteur_Banque = false; // open the bank-debtor form on Num_Debiteur_Banque_Rech
    QDateTime Rech_Scheduler;          // date the appointment calendar opens on
    QString Num_Debiteur_Rech;
    QString Num_Debiteur_Banque_Rech;
    QDateTime Mise_a_jour;             // program date of this build, set at every connection
    QString Chemin_FTP;                // document-store folder of the current record
    QString Look_debiteur;             // kind of reminder the debtor form opens on
    QDateTime Look_date_rapel;
    QString Look_procedure;
    bool edit_observation = false;     // a multi-line note has the focus
    QString BENEFICIAIRE;
    QString Num_COMPTE_BENEFICIAIRE;
    QString N_Cheque1;

    // --- user rights, all false until a login applies the user's tasks ------
#define TULM_DECLARE_RIGHT(name) bool name = false;
    TULM_RIGHTS(TULM_DECLARE_RIGHT)
#undef TULM_DECLARE_RIGHT

    // The right of that exact name (case-sensitive), nullptr when there is none.
    bool* right(QStringView name);

    // --- datasets (masters are declared before their details) ---------------
    using Dataset = tulm::db::Dataset;

    // Users, their tasks and the task catalogue; configuration; company.
    Dataset utilisateur{C1, QStringLiteral("utilisateur"), this};
    Dataset utilisateur_tache{C1, QStringLiteral("utilisateur_tache"), this};
    Dataset tache{C1, QStringLiteral("tache"), this};
    Dataset t_configuration{C1, QStringLiteral("t_configuration"), this};
    Dataset societe{C1, QStringLiteral("societe"), this};

    // Clients, debtors and the casework of a debtor file.
    Dataset Client{C1, QStringLiteral("Client"), this};
    Dataset Debiteur{C1, QStringLiteral("Debiteur"), this};
    Dataset Debiteur_P_amiable{C1, QStringLiteral("Debiteur_P_amiable"), this};
    Dataset Debiteur_P_judiciaires{C1, QStringLiteral("Debiteur_P_judiciaires"), this};
    Dataset Debiteur_Avocat{C1, QStringLiteral("Debiteur_Avocat"), this};
    Dataset Debiteur_Avocat1{C1, QStringLiteral("Debiteur_Avocat1"), this};
    Dataset Debiteur_Avocat_judicaires{C1, QStringLiteral("Debiteur_Avocat_judicaires"), this};
    Dataset Debiteur_Facture_Client{C1, QStringLiteral("Debiteur_Facture_Client"), this};
    // The payments and the instalments of the current debtor; the cash book,
    // lawyer payments, remittances and the import post them here too.
    Dataset Debiteur_Paiement{C1, QStringLiteral("Debiteur_Paiement"), this};
    Dataset Debiteur_Echeance{C1, QStringLiteral("Debiteur_Echeance"), this};
    Dataset Debiteur_SMS{C1, QStringLiteral("Debiteur_SMS"), this};
    Dataset Client_SMS{C1, QStringLiteral("Client_SMS"), this};
    Dataset Debiteur_rech{C1, QStringLiteral("Debiteur_rech"), this};
    Dataset Avocat{C1, QStringLiteral("Avocat"), this};
    Dataset Avocat_SMS{C1, QStringLiteral("Avocat_SMS"), this};
    Dataset P_amiable{C1, QStringLiteral("P_amiable"), this};
    Dataset P_judiciaires{C1, QStringLiteral("P_judiciaires"), this};
    Dataset Taux_HONORAIRES{C1, QStringLiteral("Taux_HONORAIRES"), this};
    Dataset Taxe_Tva{C1, QStringLiteral("Taxe_Tva"), this};
    Dataset Trub{C1, QStringLiteral("Trub"), this};

    // Bank debtors, black list, prospectors, complaints, SMS templates.
    Dataset Debiteur_Banque{C1, QStringLiteral("Debiteur_Banque"), this};
    Dataset Debiteur_Banque_rech{C1, QStringLiteral("Debiteur_Banque_rech"), this};
    Dataset Client_List_Noir{C1, QStringLiteral("Client_List_Noir"), this};
    Dataset Client_Paiement_Liste_Noir{C1, QStringLiteral("Client_Paiement_Liste_Noir"), this};
    Dataset Prospection{C1, QStringLiteral("Prospection"), this};
    Dataset Prospection_Reglement{C1, QStringLiteral("Prospection_Reglement"), this};
    Dataset Reclamation{C1, QStringLiteral("Reclamation"), this};
    Dataset Reclamation_Procedure{C1, QStringLiteral("Reclamation_Procedure"), this};
    Dataset Reclamation_SMS{C1, QStringLiteral("Reclamation_SMS"), this};
    Dataset Message_SMS{C1, QStringLiteral("Message_SMS"), this};

    // Staff, payroll, accounts, transfer orders, cash book, appointments.
    Dataset Personnel{C1, QStringLiteral("Personnel"), this};
    Dataset Personnel_Conge{C1, QStringLiteral("Personnel_Conge"), this};
    Dataset Personnel_Pointage{C1, QStringLiteral("Personnel_Pointage"), this};
    Dataset Personnel_Retard{C1, QStringLiteral("Personnel_Retard"), this};
    Dataset Personnel_Avertissement{C1, QStringLiteral("Personnel_Avertissement"), this};
    Dataset Personnel_Salaire{C1, QStringLiteral("Personnel_Salaire"), this};
    Dataset Pret{C1, QStringLiteral("Pret"), this};
    Dataset Pret_Retre{C1, QStringLiteral("Pret_Retre"), this};
    Dataset Acompte{C1, QStringLiteral("Acompte"), this};
    Dataset Jour_Justification{C1, QStringLiteral("Jour_Justification"), this};
    Dataset Compte{C1, QStringLiteral("Compte"), this};
    Dataset Order_Virement{C1, QStringLiteral("Order_Virement"), this};
    Dataset Comptes{C1, QStringLiteral("Comptes"), this};
    Dataset Encaissement_Decaissement{C1, QStringLiteral("Encaissement_Decaissement"), this};
    Dataset utilisateur_Rondi_veau{C1, QStringLiteral("utilisateur_Rondi_veau"), this};

    // Pick lists, in the order they are offered.
    static const QStringList Etat_Procedure; // states of procedure steps and lawyer assignments
    static const QStringList mode_reglement; // payment modes

    // Debiteur_rech back to the current user's files (its own text and its
    // link to the user), closed: for a window that read it otherwise.
    void restaurerDebiteur_rech();

    // Transfer orders of the period [D1, D2], both days included.
    void setOrder_VirementPeriode(const QDate& D1, const QDate& D2);

    // --- connection -----------------------------------------------------------
    // Connects C1 to Base1 on Server1 with this workstation's engine and login
    // (settings Engine, Server_Port, Data_Folder, Db_User; secret Db_Password).
    // With the embedded engine the server 127.0.0.1 is the local data folder.
    // Failures propagate as db::Error; a database stamped by a newer program
    // ends in widgets::Abort after the update message (Terminer is then set).
    void Connect_MSSQL(const QString& Server1, const QString& Base1);
    // Connects C1 with explicit parameters (Connect_MSSQL and tests).
    void connectTo(const tulm::db::ConnectionParams& params);

    // Set when the version gate asked the application to end; the caller
    // stops there (quit() alone is not enough before the event loop runs).
    bool Terminer = false;
    // Receives the program date at every connection (the main window's label).
    std::function<void(QDate)> onProgramDate;
    // Asked when a connection finds a database without any user (first
    // start): creates the first user and returns true, or false when the
    // user gave up, which ends the program like the version gate does.
    std::function<bool(TData1&)> onDatabaseWithoutUser;

    // The program date of this release (the version stamp of the database).
    static QDate ProgramDate();
    // Tests only: another program date; an invalid date restores the release's.
    static void setProgramDate(const QDate& date);

    // --- server clock -----------------------------------------------------------
    QDate GetDateServer();
    QDateTime GetDateHeureServer();

    // --- helpers ----------------------------------------------------------------
    // Splits and checks a RIB; all six outputs empty when it is refused.
    void RIB1(const QString& rib, QString& Code_banque, QString& Code_agence, QString& Compte, QString& Cle,
              QString& Cle_Calcul, QString& Banque);
    // Record access password of a code, keyed by this database's own key.
    QString pass1(const QString& code) const;

    // Keyboard layouts for typing Arabic and French fields: switch between
    // the layouts the user configured (best effort; false when not possible).
    bool AR();
    bool FR();

    // The user every rule stamps: the current row of utilisateur.
    QString currentUser() const;

    // The company's mail password. It is stored encrypted in
    // societe.gmail_password under a key kept in this workstation's secrets.
    // Both work on the current row of the societe dataset (which must be
    // open); the setter puts the row in edit and the caller posts it.
    QString societeMailPassword();
    void setSocieteMailPassword(const QString& password);

    // --- report datasets ----------------------------------------------------------
    // Names offered to report templates ("B_societe", "B_Personnel", ...).
    static const QStringList& reportDatasetNames();
    // The dataset a report name exposes, nullptr for an unknown name.
    Dataset* reportDataset(const QString& bName);
    // The fields a report name exposes (the mail password is never one).
    QStringList reportDatasetFields(const QString& bName);

    // Stamps the debtor a row of its file belongs to (its Num_Client and
    // Num_Debiteur), inside the caller's transaction, by one statement that
    // sets the server's time whatever the debtor row shown holds: a debtor
    // window open for hours, or a debtor changed meanwhile by another
    // workstation, never makes it fail. A pending edit of that debtor in the
    // debtor dataset is posted along instead (its post rule stamps it; a
    // change made meanwhile elsewhere is reported as a conflict of that
    // edit). Returns the stamp written.
    QDateTime stampDebiteurOf(const Dataset& row);
    // Once the stamps are committed: the debtor dataset's current row, when
    // it is the debtor last stamped and not being edited, is read again.
    void rereadStampedDebiteur();
    // A dataset of a debtor's file: each write of one of its rows stamps the
    // debtor with it, and the debtor shown is read again afterwards.
    void stampsItsDebiteur(Dataset& file);

    // Gives the current debtor its confirmed "D" code, one above every code
    // number in use (a pending edit of the debtor is posted first). Only a
    // debtor still provisional in the database is written: when another
    // workstation confirmed it meanwhile, the debtor is read again, the user
    // is told and false is returned.
    bool confirmerDebiteur();

    // "Largest + 1" of a column, over the rows matching scope (column = value);
    // run inside the posting transaction. Table and column are the program's
    // own names; the scope's values are bound.
    qint64 nextNumber(const QString& table, const QString& column, const QVariantMap& scope = {});

    // Where the debtor's record rules of this module read their values (the
    // current client, the server's clock, the numbers read in the posting
    // transaction). Another dataset carrying those rules starts from them.
    tulm::core::SourcesDebiteur sourcesDebiteur();

    // --- connection events ----------------------------------------------------------
    // Creates the tables of a new, empty database and upgrades an older one
    // (runs at every connection, before C1AfterConnect).
    void C1PrepareSchema();
    void C1AfterConnect();
    void C1AfterDisconnect();

private:
    // Whether the debtor dataset's current row is that debtor.
    bool estDebiteurCourant(const QVariant& client, const QVariant& numero) const;
    void defineDatasets();
    void installRules();
    void installCaseworkRules();
    void installRegisterRules();
    void installOfficeRules();
    void ensurePass1Key();
    void ensureFirstUser();
    // A newer program version stamped or upgraded the database: says where
    // the update is and ends the program.
    [[noreturn]] void refuseNewerDatabase();
    [[noreturn]] void endProgram();
    QByteArray societeMailKey();


    QByteArray m_pass1Key;
    bool m_confirmation = false; // the debtor being posted is being confirmed
    std::pair<QVariant, QVariant> m_debiteurTamponne; // Num_Client, Num_Debiteur of the debtor last stamped
    QDate m_rechToday; // server date of the last Debiteur_rech read
};

extern TData1* Data1;

namespace tulm::core {
// A dataset reading the table of its own name (or `table`), ordered by
// `orderBy`, following `master` on the link columns (which are also its
// parameters); a new row takes the master's link values. The data module's
// datasets and the forms' own are all made this way.
void defineDataset(tulm::db::Dataset& d, tulm::db::Dataset* master = nullptr, const QStringList& links = {},
                   const QString& orderBy = {}, const QString& table = {});
} // namespace tulm::core
