#pragma once

#include "casework/Calculs.h"
#include "casework/ImportDebiteur.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

namespace tulm::db {
class Connection;
class Query;
}

// Stores the rows of a debtor import as confirmed debtor files of one
// client: the same values the debtor's record rules and its confirmation
// give (defaults, number, provisional then confirmed code, password, fees,
// stamps), written with two prepared statements per row.
namespace tulm::casework {

struct ContexteImport {
    QVariant numClient;
    QString utilisateur;
    QDateTime maintenant;              // the server's clock, read once for the import
    Money tauxTvaHonoraires;           // the configured VAT rate
    QList<TrancheHonoraires> tranches; // the fee brackets, in the order of De
    // The password of a provisional debtor code (the data module's rule).
    std::function<QString(const QString&)> motDePasse;
};

// The context of an import on connection `c` for a client and a user: the
// server's clock, the VAT rate and the brackets, read once.
ContexteImport contexteImport(db::Connection& c, const QVariant& numClient, const QString& utilisateur,
                              std::function<QString(const QString&)> motDePasse);

class ImportDebiteurStore {
public:
    ImportDebiteurStore(db::Connection& c, ContexteImport contexte);
    ~ImportDebiteurStore();

    // Stores one accepted row inside a savepoint of the caller's transaction:
    // all of it, confirmed, or nothing (the error is thrown again). Numbers
    // and codes follow the largest ones read once; a unique violation reads
    // them again and retries.
    void importer(const LigneExcel& ligne, const Presents& presents);

    // The rows `lignes` (workbook row numbers `numeros`) in transactions of
    // about `lot` rows; a failing row is reported through `echec` and the
    // import goes on. Returns the number imported.
    int importerTout(const QList<LigneExcel>& lignes, const QList<int>& numeros, const Presents& presents,
                     const std::function<void(int numero, const QString& erreur)>& echec, int lot = 1000);

    // The columns each row's insert writes, in the statement's order.
    const QStringList& colonnes() const { return m_colonnes; }

private:
    void lireCompteurs();
    void ecrire(const LigneExcel& ligne, const Presents& presents);

    db::Connection& m_c;
    ContexteImport m_ctx;
    qint64 m_numero = 0; // the next Num_Debiteur
    qint64 m_code = 0;   // the next number of a confirmed code
    std::unique_ptr<db::Query> m_insert;
    std::unique_ptr<db::Query> m_confirme;
    QStringList m_colonnes; // the inserted columns
    QList<int> m_types;     // their storage types (db::Type)
    // For each template column: its place among m_colonnes (-1: not stored)
    // and its text size (0: unbounded).
    std::array<int, NbColonnesImport> m_place{};
    std::array<int, NbColonnesImport> m_taille{};
};

} // namespace tulm::casework
