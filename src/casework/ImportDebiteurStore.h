#pragma once

#include "casework/Calculs.h"
#include "casework/ImportDebiteur.h"
#include "core/U_Data1.h"

#include <QList>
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
    // all of it, confirmed, or nothing (the error is thrown again).
    void importer(const LigneExcel& ligne, const Presents& presents);

    // The rows `lignes` (workbook row numbers `numeros`) in transactions of
    // about `lot` rows; a failing row is reported through `echec` and the
    // import goes on. Returns the number imported.
    int importerTout(const QList<LigneExcel>& lignes, const QList<int>& numeros, const Presents& presents,
                     const std::function<void(int numero, const QString& erreur)>& echec, int lot = 1000);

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
