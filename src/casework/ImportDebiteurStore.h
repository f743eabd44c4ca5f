#pragma once

#include "casework/Calculs.h"
#include "casework/ImportDebiteur.h"
#include "core/U_Data1.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tulm::db {
class Connection;
class Query;
}

// Stores the rows of a debtor import as confirmed debtor files of one
// client, by the data module's debtor rules themselves (defaults, number,
// provisional code, password, confirmed code, stamps) applied to a row of
// its own, written with two prepared statements: the post, then the
// confirmation, both in one savepoint. What those rules read from the
// database is read once per import: the clock, the VAT rate, the user, the
// largest number and code (counted on from there, read again after a unique
// violation or a failed row).
namespace tulm::casework {

class ImportDebiteurStore {
public:
    ImportDebiteurStore(TData1& data, const QVariant& numClient);
    ~ImportDebiteurStore();

    // Stores one accepted row inside a savepoint of the caller's transaction:
    // all of it, confirmed, or nothing (the error is thrown again). Given the
    // print of the rows read (LectureImport::empreinte), the row is recorded
    // under it and its workbook row number `numero` in the same savepoint; a
    // row recorded meanwhile (the same file imported on another workstation)
    // is not stored again and false is returned.
    bool importer(const LigneExcel& ligne, const Presents& presents, const QString& empreinte = {}, int numero = 0);

    struct Resultat {
        int importes = 0;
        int deja = 0;    // rows of the print stored before (an import interrupted, run again)
        int echecs = 0;
        bool interrompu = false; // stopped by `avancement`
    };
    // The rows `lignes` (workbook row numbers `numeros`) read with the print
    // `empreinte`, in transactions of about `lot` rows, each row recorded
    // with its debtor: an import killed part way and run again skips the rows
    // it stored and stores the others. A failing row is reported through
    // `echec` and the import goes on. `avancement` hears after each row how
    // many are handled of all; when it answers false the import stops there,
    // the rows stored so far kept.
    Resultat importerTout(const QList<LigneExcel>& lignes, const QList<int>& numeros, const Presents& presents,
                          const QString& empreinte, const std::function<void(int numero, const QString& erreur)>& echec,
                          const std::function<bool(int fait, int total)>& avancement = {}, int lot = 1000);

    // The workbook rows of the print `empreinte` stored for the client whose
    // debtor is still there.
    static QSet<int> lignesImportees(db::Connection& c, const QVariant& numClient, const QString& empreinte);

    // The columns the post of a row writes (known once a row is stored).
    QStringList colonnesEcrites() const;

    class Ligne;

private:
    void ecrire(const LigneExcel& ligne, const Presents& presents);
    void remplir(const LigneExcel& ligne, const Presents& presents);
    // A statement over the columns given a value since the row's mark.
    struct Instruction {
        std::unique_ptr<db::Query> requete;
        std::vector<bool> touchees; // the columns it was prepared for
        std::vector<int> colonnes;
    };
    // Runs `q`, prepared again when the row's columns are not those it was
    // prepared for: an insert, or an update by the key when `fin` is given.
    void executer(Instruction& q, const QString& debut, const QString& fin);

    db::Connection& m_c;
    core::SourcesDebiteur m_sources;
    QList<TrancheHonoraires> m_tranches; // the fee brackets, in the order of De
    std::unique_ptr<Ligne> m_ligne;
    Instruction m_insert;
    Instruction m_confirme;
    std::unique_ptr<db::Query> m_journal;
    QVariant m_client;
    qint64 m_numero = 0;       // the next Num_Debiteur
    qint64 m_code = 0;         // the next number of a confirmed code
    bool m_numeroDonne = true; // handed to a row not yet stored: read again when asked again
    bool m_codeDonne = true;
    bool m_confirmation = false; // the rules run for the confirmation
    bool m_statistiques = false; // the table's statistics read again after a first batch
    // For each template column: its column in the debtor table (-1: none).
    std::array<int, NbColonnesImport> m_champ{};
};

} // namespace tulm::casework
