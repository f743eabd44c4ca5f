// One payslip on 100 000 debtors and 1 000 000 payments, against its bare
// queries, measured in the same run:
//  - floor: the bare statements a payslip needs (the month's commissions of
//    the agent through the payment-date index, absence points, hours, last
//    loan and its instalments, advance) and the two inserts, in one
//    transaction, with plain QSqlQuery;
//  - measured: "Ajouter" of the staff register's payslip page, its period
//    dialog answered by a script: the computation, the payslip and its
//    instalment written, the page's grids read again.
// Data: 100 000 debtors of 20 agents, 10 payments each spread over five
// years (about 16 000 payments a month, 800 of them the agent's). Each
// iteration adds the payslip of another month; the rows it wrote are removed
// outside the timing. Runs on SQLite, then on PostgreSQL when TULM_PG_PORT
// is set.
#include "support/Data1Fixture.h"

#include "backoffice/PaieStore.h"
#include "backoffice/U_Ajoutter_Modifier_Salaire.h"
#include "backoffice/U_Personnel.h"
#include "db/Connection.h"
#include "sys/RegionalFormats.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Money;

namespace {

constexpr int Debtors = 100000;
constexpr int PaymentsPerDebtor = 10;
// Has to agree with the 1826 days used in generate(): five years, 2024 being a leap year.
constexpr int Months = 60; // 2022 to 2026

// Holds one engine's data and the scripted answers to messages and dialogs. Member order matters:
// each scope object follows the object it refers to, and the fixture comes last, so it is
// destroyed while the scripted handlers are still installed.
struct Paie {
    QTemporaryDir config;
    widgets::ScriptedMessages messages;
    widgets::ScopedMessages scopedMessages{messages};
    widgets::ScriptedModalRunner runner;
    widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<data1test::Fixture> fx;
    db::Engine engine;
    // Number of the one generated employee, set by generate() and used by both benchmarks and
    // effacer().
    int num = 0;

    explicit Paie(db::Engine e) : engine(e)
    {
        data1test::isolateWorkstation(config);
        qputenv("TULM_TEST_ENGINE", db::engineName(engine).toUtf8());
        fx = std::make_unique<data1test::Fixture>(QStringList{u"admin"_s, u"agent1"_s});
        fx->setAllRights(true);
        // Started after the fixture is built, so the printed time covers the generated rows only.
        QElapsedTimer t;
        t.start();
        generate();
        std::fprintf(stderr, "%s: data generated in %lld ms\n", qPrintable(db::engineName(engine)), t.elapsed());
    }

    // Set-based inserts: a recursive series of row numbers, the same SQL on
    // both engines but for the date arithmetic and the booleans.
    void generate()
    {
        db::Connection& s = fx->setup();
        const bool pg = engine == db::Engine::Postgres;
        // Payment n of debtor i: a day of the five years, scattered.
        auto jour = [pg](int n) -> QString {
            // Gives an offset from 0 to 1825, hence dates from 2022-01-01 to 2026-12-31. Debtor 1,
            // payment 1: 37 + 173 = 210 days, that is 2022-07-30. As 37 and 1826 share no factor,
            // 1826 successive debtors fall on 1826 different days.
            const QString decalage = u"((i * 37 + "_s + QString::number(n * 173) + u") % 1826)"_s;
            if (pg)
                return u"(date '2022-01-01' + "_s + decalage + u")"_s;
            // SQLite has no date type: date() takes the offset as a modifier such as '+210 days'
            // and returns yyyy-mm-dd text, which sorts in date order.
            return u"date('2022-01-01', '+' || "_s + decalage + u" || ' days')"_s;
        };
        const QString serie = u"with recursive r(i) as (select 1 union all select i + 1 from r where i < "_s +
                              QString::number(Debtors) + u") "_s;
        db::Transaction tx(s);
        s.exec(u"insert into Client (Num_Client, Societe) values (1, 'CLIENT')"_s);
        // The users run from agent0 to agent19, with 5 000 debtors each; agent1 has debtors 1, 21,
        // 41 and so on.
        s.exec(serie + u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, utilisateur) "
                       "select 1, i, 'DEBITEUR', 'agent' || (i % 20) from r"_s);
        const QString faux = pg ? u"false"_s : u"0"_s;
        // One statement per payment number, each adding a row for every debtor, so that n also
        // serves as Num_Paiement and no number repeats for a debtor.
        for (int n = 1; n <= PaymentsPerDebtor; ++n) {
            QString sql = serie;
            sql += u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, "
                   "utilisateur, Somme_utilisateur, Paiement_utilisateur) select 1, i, "_s;
            sql += QString::number(n) + u", "_s;
            sql += jour(n);
            // Raw stored amounts, in ten-thousandths: for debtor 1, 500001 is 50.0001 and the
            // agent's share 5001 is 0.5001. The share is always above zero, which the check in
            // Payslip relies on.
            sql += u", 500000 + i, 'x', 5000 + i % 1000, "_s + faux + u" from r"_s;
            s.exec(sql);
        }
        // The link to the commissions is the user name agent1, the same as on the debtors.
        s.exec(u"insert into Personnel (Nom, Prenom, Actif, utilisateur, Salaire, Prime, Salaire_Virement) "
               "values ('SAIDI', 'AMINE', :a, 'agent1', :s, :p, :v)"_s,
               {{u"a"_s, true},
                {u"s"_s, QVariant::fromValue(Money::fromUnits(30000))},
                {u"p"_s, QVariant::fromValue(Money::fromUnits(2000))},
                {u"v"_s, QVariant::fromValue(Money::fromUnits(20000))}});
        // The database numbers the employee; the highest number is the row just inserted. It is
        // needed before the loop below, whose rows refer to it.
        num = fx->scalar(u"select max(Num) from Personnel"_s).toInt();
        // Every month gets one absence, one late entry and one advance, so each iteration finds
        // the same amount of work. The 3rd exists in every month, so addMonths has no day to
        // adjust.
        for (int m = 0; m < Months; ++m) {
            const QDate d = QDate(2022, 1, 3).addMonths(m);
            s.exec(u"insert into Personnel_Pointage (Num, Datep, Justifier, Point1) values (:n, :d, :j, 1)"_s,
                   {{u"n"_s, num}, {u"d"_s, d}, {u"j"_s, true}});
            s.exec(u"insert into Personnel_Retard (Num, Datep, Heur1) values (:n, :d, 0.5)"_s,
                   {{u"n"_s, num}, {u"d"_s, d}});
            s.exec(u"insert into Acompte (Num, Annee, Mois, Datep, Montant_Acompte) values (:n, :a, :m, :d, :x)"_s,
                   {{u"n"_s, num}, {u"a"_s, d.year()}, {u"m"_s, d.month()}, {u"d"_s, d},
                    {u"x"_s, QVariant::fromValue(Money::fromUnits(1000))}});
        }
        // Dated before the first month, with 100 instalments of 1 000 for 60 months of payslips.
        // BarePayslip repeats this date in its queries, so the two must change together.
        s.exec(u"insert into Pret (Num, Datep, Montant, Nombre_Ech, Montant_Ech) values (:n, :d, :m, 100, :e)"_s,
               {{u"n"_s, num}, {u"d"_s, QDate(2021, 12, 1)}, {u"m"_s, QVariant::fromValue(Money::fromUnits(100000))},
                {u"e"_s, QVariant::fromValue(Money::fromUnits(1000))}});
        tx.commit();
        if (engine == db::Engine::Postgres)
            s.exec(u"analyze"_s); // as the server's autovacuum would have done
    }

    // The month of iteration k.
    static QDate mois(qint64 k) { return QDate(2022, 1, 1).addMonths(int(k % Months)); }

    // Removes what a payslip of that month wrote.
    void effacer(const QDate& m)
    {
        // Both deletes use the same key. Without them, month k + 60 would find the payslip and the
        // instalment of month k already there.
        const QVariantMap p{{u"n"_s, num}, {u"a"_s, m.year()}, {u"m"_s, m.month()}};
        fx->setup().exec(u"delete from Personnel_Salaire where Num = :n and Annee = :a and Mois = :m"_s, p);
        fx->setup().exec(u"delete from Pret_Retre where Num = :n and Annee = :a and Mois = :m"_s, p);
    }
};

std::unique_ptr<Paie> courant;

Paie* paie(benchmark::State& state)
{
    const auto engine = static_cast<db::Engine>(state.range(0));
    if (engine == db::Engine::Postgres && qEnvironmentVariableIsEmpty("TULM_PG_PORT")) {
        state.SkipWithError("PostgreSQL not started");
        return nullptr;
    }
    // The old object is destroyed first, so that its scripted handlers are removed before the new
    // ones are installed.
    if (!courant || courant->engine != engine) {
        courant.reset();
        courant = std::make_unique<Paie>(engine);
    }
    return courant.get();
}

// Runs a statement with its values bound by position, so they must follow the order of the
// question marks. It reads every row and returns the first column of the last one, or an invalid
// QVariant when there is none.
QVariant lire(QSqlQuery& q, const QString& sql, const QVariantList& valeurs)
{
    q.prepare(sql);
    for (int i = 0; i < valeurs.size(); ++i)
        q.bindValue(i, valeurs[i]);
    q.exec();
    QVariant v;
    while (q.next())
        v = q.value(0);
    return v;
}

void BarePayslip(benchmark::State& state)
{
    Paie* p = paie(state);
    if (!p)
        return;
    db::Connection& c = p->fx->d().C1;
    const db::Dialect& d = c.dialect();
    // Starts again at 0 each time the library calls the function; mois() then goes round the 60
    // months.
    qint64 k = 0;
    for (auto _ : state) {
        const QDate m = Paie::mois(k++);
        // The month is a half-open range, which needs no month length: January 2022 runs from
        // 2022-01-01 up to, but not including, 2022-02-01.
        const QVariant debut = d.toDb(m, db::Type::Date), fin = d.toDb(m.addMonths(1), db::Type::Date);
        c.begin();
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        // The join is what finds the agent: generated payments carry the user 'x', and only the
        // debtor names agent1. In PostgreSQL the sum of a bigint column is numeric, so the cast
        // gives an integer on both engines.
        benchmark::DoNotOptimize(lire(q, u"select cast(sum(p.Somme_utilisateur) as bigint) from Debiteur_Paiement p "
                                         "join Debiteur d on d.Num_Client = p.Num_Client and d.Num_Debiteur = "
                                         "p.Num_Debiteur where d.utilisateur = ? and p.Date_paiement >= ? and "
                                         "p.Date_paiement < ?"_s,
                                      {u"agent1"_s, debut, fin}));
        benchmark::DoNotOptimize(lire(q, u"select sum(Point1) from Personnel_Pointage where Num = ? and Datep >= ? "
                                         "and Datep < ?"_s,
                                      {p->num, debut, fin}));
        benchmark::DoNotOptimize(lire(q, u"select Heur1 from Personnel_Retard where Num = ? and Datep >= ? "
                                         "and Datep < ?"_s,
                                      {p->num, debut, fin}));
        benchmark::DoNotOptimize(lire(q, u"select Datep from Pret where Num = ? order by Datep desc"_s, {p->num}));
        // Finds no row, since effacer() has removed the instalment of the iteration before; the
        // cost measured is that of the lookup.
        benchmark::DoNotOptimize(lire(q, u"select Montant_Ech from Pret_Retre where Num = ? and Datep = ?"_s,
                                      {p->num, d.toDb(QDate(2021, 12, 1), db::Type::Date)}));
        benchmark::DoNotOptimize(lire(q, u"select Montant_Acompte from Acompte where Num = ? and Annee = ? and "
                                         "Mois = ?"_s,
                                      {p->num, m.year(), m.month()}));
        q.prepare(u"insert into Pret_Retre (Num, Datep, Annee, Mois, Montant_Ech) values (?, ?, ?, ?, ?)"_s);
        // Values in stored form: 10000000 ten-thousandths is the instalment of 1 000 set on the
        // loan. Below, 300000000 is the salary of 30 000, while the total of 1 is only a filler.
        for (const QVariant& v : QVariantList{p->num, d.toDb(QDate(2021, 12, 1), db::Type::Date), m.year(), m.month(),
                                             qlonglong(10000000)})
            q.addBindValue(v);
        q.exec();
        q.prepare(u"insert into Personnel_Salaire (Num, Annee, Mois, Salaire, Total) values (?, ?, ?, ?, ?)"_s);
        for (const QVariant& v : QVariantList{p->num, m.year(), m.month(), qlonglong(300000000), qlonglong(1)})
            q.addBindValue(v);
        q.exec();
        // Leaves no active statement on the connection when the transaction is committed.
        q.finish();
        c.commit();
        state.PauseTiming();
        p->effacer(m);
        state.ResumeTiming();
    }
}

void Payslip(benchmark::State& state)
{
    Paie* p = paie(state);
    if (!p)
        return;
    // Built and shown before the loop, so that opening the register is not counted in the
    // payslip's time.
    TF_Personnel form;
    form.show();
    QApplication::processEvents();
    // Puts the shared dataset on the generated employee before the button is pressed.
    if (!p->fx->d().Personnel.locate(u"Num"_s, p->num)) {
        state.SkipWithError("employee missing");
        return;
    }
    QAbstractButton* ajouter = form.findChild<QAbstractButton*>(u"Salaire_Ajoutter"_s);
    qint64 k = 0;
    for (auto _ : state) {
        const QDate m = Paie::mois(k++);
        // Registered before the click, because the dialog is opened and answered while click()
        // runs. It is set again at each iteration since the month, captured by value, changes.
        p->runner.on(u"F_Ajoutter_Modifier_Salaire"_s, [m](QDialog& d) {
            auto& dialogue = static_cast<TF_Ajoutter_Modifier_Salaire&>(d);
            dialogue.Annee->setText(QString::number(m.year()));
            // The list counts from 0: January is index 0 and December index 11.
            dialogue.Mois->setCurrentIndex(m.month() - 1);
            return int(QDialog::Accepted);
        });
        // click() returns once the directly connected slots have run, so the timing can be paused
        // right after it.
        ajouter->click();
        state.PauseTiming();
        // Expects exactly one row in the whole table, as earlier payslips have been removed. The
        // condition on Somme_utilisateur also proves that the month's commissions were found.
        if (p->fx->count(u"select count(*) from Personnel_Salaire where Somme_utilisateur > 0"_s) != 1)
            state.SkipWithError("payslip not written");
        p->effacer(m);
        state.ResumeTiming();
    }
    form.reject();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    sys::regional::pinLocalTimeZone(); // as the program does at start
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Both benchmarks of an engine are registered together, so its million payments are generated
    // once for the two.
    for (const db::Engine e : {db::Engine::Sqlite, db::Engine::Postgres}) {
        const std::string suffix = "/" + db::engineName(e).toStdString();
        benchmark::RegisterBenchmark(("BarePayslip" + suffix).c_str(), BarePayslip)
            ->Arg(int(e))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Payslip" + suffix).c_str(), Payslip)->Arg(int(e))->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Releases the fixture and the scripted handlers before the QApplication is destroyed at the
    // end of main.
    courant.reset();
    return 0;
}
