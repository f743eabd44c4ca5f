/*
 * The schema is built once and drives everything else: createTestData() creates its tables and
 * fills three of them through insertRow(), which looks up each column's type there. The row values
 * are computed from the key numbers, so a test can work out what a row holds from its key. An
 * unknown table or column name throws std::logic_error.
 */
#include "support/TestSchema.h"

#include "db/Money.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <stdexcept>

namespace tulm::test {

using namespace db;

const Schema& testSchema()
{
    // Built on the first call and kept until the program ends, so the references given out here
    // and by testTable() stay valid.
    static const Schema schema = [] {
        Schema s;
        s.add(Table("Client", {{"Num_Client", Int, Key},
                               {"Nom", Text(20), Required},
                               {"Ville", Text(30)},
                               {"Date_Contrat", Date},
                               {"Solde", Currency},
                               {"Actif", Bool},
                               {"Heure", Time},
                               {"Modifie", DateTime},
                               {"Note", Memo}}));
        // The key grows by one column at each level: a debtor is numbered within its client, a
        // payment within its debtor.
        s.add(Table("Debiteur", {{"Num_Client", Int, Key},
                                 {"Num_Debiteur", Int, Key},
                                 {"Nom", Text(30), Required},
                                 {"Montant", Currency},
                                 {"Num_Code", Text(20), Unique}}));
        s.add(Table("Paiement", {{"Num_Client", Int, Key},
                                 {"Num_Debiteur", Int, Key},
                                 {"Num_Paiement", Int, Key},
                                 {"Montant", Currency}}));
        // The only table with an Identity column; Remarque below has no key at all.
        // createTestData() leaves both empty.
        s.add(Table("Journal", {{"Id", Int, Identity}, {"Libelle", Text(50)}, {"Jour", Date}}));
        s.add(Table("Remarque", {{"Texte", Text(50)}}));
        return s;
    }();
    return schema;
}

const Table& testTable(const char* name)
{
    const Table* t = testSchema().table(QString::fromUtf8(name));
    if (!t)
        throw std::logic_error(std::string("no test table ") + name);
    return *t;
}

// Columns absent from `values` are left out of the statement. The map is sorted by key, so Libelle
// and Jour for Journal give "insert into Journal (Jour, Libelle) values (:Jour, :Libelle)".
void insertRow(Connection& connection, const char* table, const QVariantMap& values)
{
    const Table& t = testTable(table);
    QStringList names, marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        marks << u':' + it.key();
    }
    Query q(connection, QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(t.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The column's declared type goes with the value, so the binding need not rely on the
        // variant's own type. An unknown column throws here, before anything is executed.
        const Column* c = t.column(it.key());
        if (!c)
            throw std::logic_error("no column " + it.key().toStdString());
        q.bind(it.key(), it.value(), c->type);
    }
    q.exec();
}

// Expects a database without these tables, since it creates them first.
void createTestData(Connection& c)
{
    testSchema().create(c);
    // Client 2 gets the contract date 2024-01-02, a balance of 2 × 10050 = 20100 cents (201.00),
    // Actif false, 08:30:02 and 2024-02-02 09:15:00.250. The number is also used as a day of
    // February 2024, so it must stay between 1 and 29. Note is left unset.
    const auto client = [&](int num, const char* nom, const char* ville) {
        insertRow(c, "Client", {{QStringLiteral("Num_Client"), num},
                                {QStringLiteral("Nom"), QString::fromUtf8(nom)},
                                {QStringLiteral("Ville"), QString::fromUtf8(ville)},
                                {QStringLiteral("Date_Contrat"), QDate(2024, 1, num)},
                                {QStringLiteral("Solde"), QVariant::fromValue(Money::fromCents(num * 10050))},
                                {QStringLiteral("Actif"), num != 2},
                                {QStringLiteral("Heure"), QTime(8, 30, num)},
                                {QStringLiteral("Modifie"), QDateTime(QDate(2024, 2, num), QTime(9, 15, 0, 250))}});
    };
    client(1, "Alpha", "Alger");
    // The one name in lower case: compared by character code it sorts after "Gamma", without case
    // before it.
    client(2, "beta", "Oran");
    client(3, "Gamma", "Alger");
    // Debtor 2 of client 1 is named "D12", owes 2000 and has the code "C1-2". Num_Code is unique
    // over the whole table, so it contains both numbers. Client 3 gets no debtor.
    const auto debtor = [&](int cl, int num) {
        insertRow(c, "Debiteur", {{QStringLiteral("Num_Client"), cl},
                                  {QStringLiteral("Num_Debiteur"), num},
                                  {QStringLiteral("Nom"), QStringLiteral("D%1%2").arg(cl).arg(num)},
                                  {QStringLiteral("Montant"), QVariant::fromValue(Money::fromUnits(1000 * num))},
                                  {QStringLiteral("Num_Code"), QStringLiteral("C%1-%2").arg(cl).arg(num)}});
    };
    debtor(1, 1);
    debtor(1, 2);
    debtor(2, 1);
    const auto payment = [&](int cl, int deb, int num) {
        insertRow(c, "Paiement", {{QStringLiteral("Num_Client"), cl},
                                  {QStringLiteral("Num_Debiteur"), deb},
                                  {QStringLiteral("Num_Paiement"), num},
                                  {QStringLiteral("Montant"), QVariant::fromValue(Money::fromUnits(10 * num))}});
    };
    // Debtor 1 of client 1 totals 10 + 20 + 30 = 60 and debtor 2 has 10, while the debtor of
    // client 2 has no payment. Tests that count or add up these rows depend on this set.
    payment(1, 1, 1);
    payment(1, 1, 2);
    payment(1, 1, 3);
    payment(1, 2, 1);
}

} // namespace tulm::test
