// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Eight workstations at once on the same clients and debtors: each is a
// process of its own (this program started again with --poste), with its
// own connection and its windows read once at its start, as a user keeps
// them open. For a fixed time each one edits debtors, adds payments and
// invoices from its stale debtor window and credits black-list points from
// its client window. A conflict said to the workstation is a normal outcome;
// a crash, a duplicate number, a lost acknowledged payment or credit is not.
#include "support/Data1Fixture.h"

#include "casework/U_Client.h"
#include "db/Error.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;

namespace {

constexpr int Postes = 8;
constexpr int Clients = 2;
constexpr int DebiteursParClient = 2;
// How long each workstation works, and how long they all may take at most.
constexpr int DureeTravailMs = 8000;
constexpr int AttenteMaxMs = 120000;
constexpr qint64 MontantPoint = 100; // one point for each 100 credited

QString agent(int poste)
{
    return u"agent%1"_s.arg(poste);
}

// What one workstation writes on its standard output, one line each:
//   P <client> <debtor> <number> <amount in ten-thousandths>   a payment written
//   F <invoice number>                                         an invoice written
//   C <client> <points>                                        a credit written
//   X <action>                                                 a conflict said
//   ERREUR <text>                                              anything else (the run fails)
void dire(const QString& ligne)
{
    std::fputs(qPrintable(ligne + u'\n'), stdout);
    std::fflush(stdout);
}

// --- one workstation -------------------------------------------------------------

int poste(const QStringList& args)
{
    // --poste <n> <engine> <host> <port> <user> <database> <data folder> <milliseconds>
    if (args.size() < 10)
        return 64;
    const int n = args[2].toInt();
    tulm::db::ConnectionParams params;
    params.engine = tulm::db::engineFromName(args[3]);
    params.host = args[4];
    params.port = args[5].toInt();
    params.user = args[6];
    params.database = args[7];
    params.dataFolder = args[8];
    const int duree = args[9].toInt();

    QTemporaryDir config;
    data1test::isolateWorkstation(config);
    tulm::widgets::ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    tulm::widgets::ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    // The credit dialog types the amount and answers OK.
    runner.on(u"F_Cree_Client_Paiement_Liste_Noir"_s, [](QDialog& dialog) {
        auto* montant = dialog.findChild<QLineEdit*>(u"Montant"_s);
        montant->setFocus();
        montant->selectAll();
        QTest::keyClicks(montant, QString::number(2 * MontantPoint));
        QTest::keyClick(montant, Qt::Key_Tab);
        return int(QDialog::Accepted);
    });

    TData1 data;
    try {
        data.connectTo(params);
    } catch (const tulm::db::Error& e) {
        dire(u"ERREUR connexion : "_s + e.message());
        return 1;
    }
    if (!data.utilisateur.locate(u"utilisateur"_s, agent(n))) {
        dire(u"ERREUR utilisateur inconnu"_s);
        return 1;
    }
    data1test::setAllRights(data, true);

    // The windows are opened once, on this workstation's client, and kept.
    TF_Client fenetreClient;
    fenetreClient.show();
    const int client = 1 + n % Clients;
    Dataset& clients = data.Client;
    Dataset& debiteurs = data.Debiteur;
    Dataset& paiements = data.Debiteur_Paiement;
    Dataset& factures = data.Debiteur_Facture_Client;
    if (!clients.locate(u"Num_Client"_s, client)) {
        dire(u"ERREUR client introuvable"_s);
        return 1;
    }
    for (Dataset* ds : {&debiteurs, &paiements, &factures})
        ds->open();

    QRandomGenerator hasard(quint32(n) * 7919u);
    QElapsedTimer temps;
    temps.start();
    qint64 suite = 0;
    while (temps.elapsed() < duree) {
        const int action = int(hasard.bounded(4));
        debiteurs.moveTo(int(hasard.bounded(debiteurs.recordCount())));
        ++suite;
        QString nom;
        try {
            switch (action) {
            case 0:
                nom = u"debiteur"_s;
                debiteurs.edit();
                debiteurs[u"Prenom"_s] = u"Poste %1, tour %2"_s.arg(n).arg(suite);
                debiteurs.post();
                break;
            case 1: {
                nom = u"paiement"_s;
                // An amount no other workstation writes: the payment is found by it.
                const Money montant = Money::fromUnits(n * 1000000 + suite);
                paiements.append();
                paiements[u"Montant"_s] = montant;
                paiements.post();
                dire(u"P %1 %2 %3 %4"_s.arg(paiements.value(u"Num_Client"_s).toInt())
                                 .arg(paiements.value(u"Num_Debiteur"_s).toInt())
                                 .arg(paiements.value(u"Num_Paiement"_s).toInt())
                                 .arg(montant.raw()));
                break;
            }
            case 2:
                nom = u"facture"_s;
                factures.append();
                factures.post();
                dire(u"F "_s + factures.value(u"Num_Facture"_s).toString());
                break;
            case 3: {
                nom = u"credit"_s;
                const qsizetype dits = messages.said().size();
                fenetreClient.Debiteur_Procedure_judiciaires_CreeClick();
                if (messages.said().size() != dits) {
                    dire(u"ERREUR credit : "_s + messages.said().last().text);
                    return 1;
                }
                dire(u"C %1 2"_s.arg(client));
                break;
            }
            }
        } catch (const tulm::db::Error& e) {
            if (!e.isConflict()) {
                dire(u"ERREUR %1 : %2"_s.arg(nom, e.message()));
                return 1;
            }
            dire(u"X "_s + nom);
            for (Dataset* ds : {&debiteurs, &paiements, &factures})
                if (ds->isEditing())
                    ds->cancel();
        } catch (const std::exception& e) {
            dire(u"ERREUR %1 : %2"_s.arg(nom, QString::fromUtf8(e.what())));
            return 1;
        }
    }
    return 0;
}

} // namespace

class TestHuitPostes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { data1test::isolateWorkstation(m_config); }
    void postesSimultanes();

private:
    QTemporaryDir m_config;
};

void TestHuitPostes::postesSimultanes()
{
    QStringList users;
    for (int n = 0; n < Postes; ++n)
        users << agent(n);
    Fixture f(users);
    for (int c = 0; c < Clients; ++c) {
        f.addClientAndDebtor(u"Client %1"_s.arg(c + 1));
        for (int d = 1; d < DebiteursParClient; ++d) {
            f.d().Debiteur.append();
            f.d().Debiteur[u"Nom"_s] = u"Debiteur %1"_s.arg(d + 1);
            f.d().Debiteur.post();
        }
    }
    f.setup().exec(u"update t_configuration set Montant_Point = :m"_s,
                   {{u"m"_s, QVariant::fromValue(Money::fromUnits(MontantPoint))}});
    const tulm::db::ConnectionParams& p = f.database().params();

    QTemporaryDir sorties;
    std::vector<std::unique_ptr<QProcess>> postes;
    for (int n = 0; n < Postes; ++n) {
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(sorties.filePath(u"poste%1.txt"_s.arg(n)));
        process->setStandardErrorFile(sorties.filePath(u"poste%1.err"_s.arg(n)));
        process->start(QCoreApplication::applicationFilePath(),
                       {u"--poste"_s, QString::number(n), tulm::db::engineName(p.engine), p.host,
                        QString::number(p.port), p.user, p.database, p.dataFolder, QString::number(DureeTravailMs)});
        QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
        postes.push_back(std::move(process));
    }
    QElapsedTimer attente;
    attente.start();
    QStringList lignes;
    for (int n = 0; n < Postes; ++n) {
        QProcess& process = *postes[size_t(n)];
        const bool fini = process.waitForFinished(int(std::max<qint64>(1, AttenteMaxMs - attente.elapsed())));
        QFile sortie(sorties.filePath(u"poste%1.txt"_s.arg(n)));
        QVERIFY(sortie.open(QIODevice::ReadOnly));
        const QStringList dites = QString::fromUtf8(sortie.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QFile erreurs(sorties.filePath(u"poste%1.err"_s.arg(n)));
        QVERIFY(erreurs.open(QIODevice::ReadOnly));
        const QString detail = u"poste %1 : %2\n%3"_s.arg(n).arg(dites.isEmpty() ? QString() : dites.last(),
                                                               QString::fromUtf8(erreurs.readAll().right(2000)));
        if (!fini)
            process.kill();
        QVERIFY2(fini, qPrintable(u"ne finit pas, "_s + detail));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(u"plantage, "_s + detail));
        QVERIFY2(process.exitCode() == 0, qPrintable(detail));
        lignes << dites;
    }

    // Every payment a workstation was told was written is there, once.
    int paiements = 0, credits[Clients + 1] = {};
    for (const QString& ligne : std::as_const(lignes)) {
        const QStringList mots = ligne.split(u' ');
        if (mots.first() == u"P") {
            ++paiements;
            QCOMPARE(f.count(u"select count(*) from Debiteur_Paiement where Num_Client = :c and Num_Debiteur = :d "
                             "and Num_Paiement = :n and Montant = :m"_s,
                             {{u"c"_s, mots[1].toInt()}, {u"d"_s, mots[2].toInt()}, {u"n"_s, mots[3].toInt()},
                              {u"m"_s, mots[4].toLongLong()}}),
                     1);
        } else if (mots.first() == u"C") {
            ++credits[mots[1].toInt()];
        }
    }
    QVERIFY2(paiements > 0, "aucun paiement n'a été écrit");
    QCOMPARE(f.count(u"select count(*) from Debiteur_Paiement"_s), paiements);
    // No number twice.
    QCOMPARE(f.count(u"select count(*) from Debiteur_Facture_Client"_s),
             f.count(u"select count(distinct Num_Facture) from Debiteur_Facture_Client"_s));
    QCOMPARE(f.count(u"select count(*) from Debiteur"_s), Clients * DebiteursParClient);
    // Each credit was written with its points, once.
    for (int c = 1; c <= Clients; ++c) {
        const QVariantMap client{{u"c"_s, c}};
        QCOMPARE(f.count(u"select count(*) from Client_Paiement_Liste_Noir where Num_Client = :c"_s, client),
                 credits[c]);
        QCOMPARE(f.count(u"select Point_List_Noir from Client where Num_Client = :c"_s, client), 2 * credits[c]);
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (app.arguments().value(1) == u"--poste"_s)
        return poste(app.arguments());
    TestHuitPostes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_huit_postes.moc"
