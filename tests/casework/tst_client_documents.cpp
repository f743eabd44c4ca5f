// The document store window against a loopback FTP server and against the
// local documents folder (no FTP account named): the record's folder made and
// listed, the folder view's commands, the account and its password, failures
// in the status line, and the client register opening its client's folder.
#include "../core/tst_data1_fixture.h"

#include "casework/U_Client.h"
#include "casework/U_Client_Documents.h"
#include "core/U_Data1.h"
#include "support/TestDatabase.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include "support/FtpTestServer.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
namespace keys = tulm::sys::keys;

namespace {

// Given both to the test server and to the workstation's settings and secrets, so a connection
// succeeds unless a test replaces the kept password, as motDePasse() does.
const QString Utilisateur = u"agence"_s;
const QString MotDePasse = u"S3cret#Mot"_s;
// Racine and Chemin are one folder in two spellings: the store's path with "/", and Chemin_FTP
// with "\" between levels. The "levels" row of dossierDuChemin checks that the window turns the
// second into the first, so change both together.
const QString Racine = u"BASE1/Client/DUPONT_JEAN_C2026030001"_s;
const QString Chemin = u"BASE1\\Client\\DUPONT_JEAN_C2026030001"_s;

// The test server without its pause after a refused login (the password
// tests would wait for it) and, on request, receiving slowly enough to be
// interrupted mid-transfer.
class FtpServer : public tulm::test::FtpTestServer {
public:
    // `lent` adds the slow option for the transfer that fermerAnnuleLeTransfert() interrupts; the
    // server shared by the other tests runs without it.
    explicit FtpServer(bool lent = false)
        : FtpTestServer(Utilisateur, MotDePasse,
                        lent ? QStringList{u"--no-auth-delay"_s, u"--slow"_s} : QStringList{u"--no-auth-delay"_s})
    {
    }
    QStringList contenu(const QString& folder) const
    {
        // Hidden entries are listed too, so a partial file left under a dot name would count. The
        // sort by name lets tests compare the result with a literal list.
        return QDir(local(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

// Makes the missing parent folders first, so a test can write several levels deep in one call.
// WriteOnly empties a file that exists, and the file is closed when `f` goes out of scope, so the
// bytes are on disk before the caller reads them. A failed QVERIFY here leaves this helper, not
// the test that called it.
void ecrire(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Compare the result
// with data that is not empty, or check existence separately.
QByteArray lire(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A port of 127.0.0.1 on which nothing listens.
quint16 portLibre()
{
    // listen() without a port lets the system pick a free one. The number is read while the socket
    // is still open; the destructor then closes it, and connections to that port are refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// The window on its own, with the workstation's account pointing at the
// test server.
struct Fenetre {
    // Members are destroyed in the reverse of this order, so the two temporary folders outlive the
    // scripted doubles, the data module and the window.
    QTemporaryDir config;
    QTemporaryDir travail;
    ScriptedMessages messages;
    // Refers to `messages`, so it must be declared after it: the scope then ends before the object
    // it installed is gone. The same holds for `runner` and `scopedRunner`.
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<TData1> data;
    std::unique_ptr<TF_Client_Documents> w;
    // Paths the window asked to open, in order. montrer() puts a recorder in place of the real
    // opening, so no outside program starts.
    QStringList ouverts;
    // Null for the local store, but also after the constructor that takes a port. Tests using that
    // constructor reach the files through the server object, not through local() or contenu()
    // below.
    const FtpServer* serveur = nullptr;
    QString dossierDonnees;

    // On the FTP server of the test, or, without one, on the local documents
    // folder under the data folder `donnees` (no FTP account named).
    Fenetre(const FtpServer* ftp, const QString& donnees, const QString& chemin = Chemin)
        : Fenetre(ftp ? ftp->port : 0, chemin)
    {
        // The delegated constructor has already written an FTP account. For the local store it is
        // undone here: the account name is blanked, the data folder is set and the password is
        // removed. This has to happen before montrer() creates the window.
        serveur = ftp;
        dossierDonnees = donnees;
        if (!ftp) {
            tulm::sys::Settings settings;
            settings.setValue(keys::Utilisateur_FTP, QString());
            settings.setValue(keys::Data_Folder, donnees);
            tulm::sys::Secrets::instance().remove(keys::Mot_de_Passe_FTP);
        }
    }
    explicit Fenetre(quint16 port, const QString& chemin = Chemin)
    {
        // Called before anything is written to Settings or Secrets, so that the account below goes
        // into this test's own configuration.
        data1test::isolateWorkstation(config);
        tulm::sys::Settings settings;
        settings.setValue(keys::Utilisateur_FTP, Utilisateur);
        settings.setValue(u"Port_FTP"_s, int(port));
        tulm::sys::Secrets::instance().write(keys::Mot_de_Passe_FTP, MotDePasse);
        // The data module is created once the settings are in place, and its Chemin_FTP is set
        // before montrer() builds the window that reads it.
        data = std::make_unique<TData1>();
        data->Server_tulm = u"127.0.0.1"_s;
        data->Chemin_FTP = chemin;
    }
    ~Fenetre()
    {
        // The window goes first, while the data module it works with still exists.
        w.reset();
        data.reset();
    }
    // Where a path of the store is on this machine.
    QString local(const QString& path) const
    {
        // The local store keeps its tree under "Documents" in the data folder: with /tmp/x as
        // `donnees`, BASE1/Client is /tmp/x/Documents/BASE1/Client. On FTP the server object does
        // the mapping.
        return serveur ? serveur->local(path) : QDir(dossierDonnees).filePath(u"Documents/"_s + path);
    }
    QStringList contenu(const QString& folder) const
    {
        return QDir(local(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    void montrer()
    {
        w = std::make_unique<TF_Client_Documents>();
        // Set before the window is shown, so that no double click can reach the default opening.
        w->OuvrirDocument = [this](const QString& f) { ouverts << f; };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Runs the event loop until the worker is done, for at most 10 seconds, and returns at once
    // when the window is idle. A timeout marks the test as failed but returns from this helper
    // only.
    void attendre() { QTRY_VERIFY_WITH_TIMEOUT(!w->occupe(), 10000); }
    // Clicks and waits for the work to end. Dialogs opened by the click are answered from what was
    // scripted beforehand, so queue the answers first. To look at the state during the work, use
    // QTest::mouseClick directly.
    void cliquer(QAbstractButton* b)
    {
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        attendre();
    }
    // Expects a disconnected window: the same button disconnects a connected one, and the check
    // below would then fail with the text of the status line.
    void connecter()
    {
        cliquer(w->Connecter);
        QVERIFY2(w->connecte(), qPrintable(w->Etat->text()));
    }
    // The first column in the order displayed, including ".." when a subfolder is open.
    QStringList affiches() const
    {
        QStringList out;
        for (int i = 0; i < w->Dossier->topLevelItemCount(); ++i)
            out << w->Dossier->topLevelItem(i)->text(0);
        return out;
    }
    // Null when the name is not displayed; choisir() and doubleCliquer() turn that into a failure
    // carrying the name.
    QTreeWidgetItem* item(const QString& nom) const
    {
        const auto found = w->Dossier->findItems(nom, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void choisir(const QString& nom)
    {
        QTreeWidgetItem* i = item(nom);
        QVERIFY2(i, qPrintable(nom));
        w->Dossier->setCurrentItem(i);
    }
    void doubleCliquer(const QString& nom)
    {
        QTreeWidgetItem* i = item(nom);
        QVERIFY2(i, qPrintable(nom));
        // visualItemRect() is in viewport coordinates, so the mouse events go to the viewport and
        // not to the tree. The plain click comes first because an item view takes a double click
        // as an activation only on the item pressed last.
        const QPoint p = w->Dossier->visualItemRect(i).center();
        QTest::mouseClick(w->Dossier->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(w->Dossier->viewport(), Qt::LeftButton, {}, p);
        attendre();
    }
    // The name dialogs (rename, new folder) answer with `nom`.
    void repondreNom(const QString& dialogue, const QString& nom)
    {
        // `nom` is captured by value because the handler runs later, when the window opens the
        // dialog. The cast requires that the dialog registered under this name is a QInputDialog.
        runner.on(dialogue, [nom](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(nom);
            return int(QDialog::Accepted);
        });
    }
    // Writes to the working folder, outside the store, as the source of an upload. The same name
    // again overwrites the earlier content, which envoie() uses to send a second content under one
    // name.
    QString fichierLocal(const QString& nom, const QByteArray& data)
    {
        const QString path = travail.filePath(nom);
        ecrire(path, data);
        return path;
    }
    // The kinds of the messages without their texts, in the order they came, for tests that check
    // the sequence of questions.
    QList<ScriptedMessages::Kind> genres() const
    {
        QList<ScriptedMessages::Kind> out;
        for (const auto& s : messages.said())
            out << s.kind;
        return out;
    }
};

} // namespace

// One FTP server serves the whole run, while init() empties both stores before each test and each
// data row. Rows therefore do not see each other's files, and a test has to create what it expects
// to find.
class TestClientDocuments : public QObject {
    Q_OBJECT
    std::unique_ptr<FtpServer> server;
    std::unique_ptr<QTemporaryDir> donnees; // the data folder of the local store, one per test

    // Both stores, for the commands that work the same on each.
    static void lesDeuxMagasins()
    {
        // fenetre() fetches this column by name, so a test that calls fenetre() needs these rows
        // as its data function.
        QTest::addColumn<bool>("ftp");
        QTest::newRow("FTP") << true;
        QTest::newRow("dossier local") << false;
    }
    std::unique_ptr<Fenetre> fenetre()
    {
        // Builds the window for the store of the current row. A test may call it again to visit
        // the same store a second time, as connecteEtDeconnecte() does.
        QFETCH(bool, ftp);
        return std::make_unique<Fenetre>(ftp ? server.get() : nullptr, donnees->path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<FtpServer>();
        // A port of 0 means the server gave none; failing here keeps the tests from running
        // against nothing.
        QVERIFY2(server->port != 0, "the pyftpdlib server did not start");
    }
    void cleanupTestCase() { server.reset(); }
    void init()
    {
        // The paths used on the shared server start with BASE1, so removing that folder resets it.
        // For the local store a new data folder replaces the previous one, which is deleted with
        // its QTemporaryDir.
        QDir(server->local(u"BASE1"_s)).removeRecursively();
        donnees = std::make_unique<QTemporaryDir>();
    }

    void cheminFTP_data();
    void cheminFTP();
    void dossierDuChemin_data();
    void dossierDuChemin();
    void connecteEtDeconnecte_data() { lesDeuxMagasins(); }
    void connecteEtDeconnecte();
    void parcourtSansRemonterAuDessus_data() { lesDeuxMagasins(); }
    void parcourtSansRemonterAuDessus();
    void ouvreEtEnregistreSous_data() { lesDeuxMagasins(); }
    void ouvreEtEnregistreSous();
    void envoie_data() { lesDeuxMagasins(); }
    void envoie();
    void supprimeApresConfirmation_data() { lesDeuxMagasins(); }
    void supprimeApresConfirmation();
    void nomsRefuses_data();
    void nomsRefuses();
    void renommeEtCreeUnDossier_data() { lesDeuxMagasins(); }
    void renommeEtCreeUnDossier();
    void motDePasse_data();
    void motDePasse();
    void serveurInjoignable();
    void fermerAnnuleLeTransfert();
    void registreOuvreLeDossierDuClient();
};

void TestClientDocuments::cheminFTP_data()
{
    QTest::addColumn<QStringList>("niveaux");
    QTest::addColumn<QString>("chemin");
    QTest::newRow("client") << QStringList{u"BASE1"_s, u"Client"_s, u"DUPONT_JEAN_C2026030001"_s}
                            << u"BASE1\\Client\\DUPONT_JEAN_C2026030001"_s;
    // Separators inside a name are dropped, not replaced, so the name stays one level:
    // "BEN\ALI_K_C1" gives "BENALI_K_C1".
    QTest::newRow("backslash in a name") << QStringList{u"BASE1"_s, u"Client"_s, u"BEN\\ALI_K_C1"_s}
                                         << u"BASE1\\Client\\BENALI_K_C1"_s;
    QTest::newRow("slash in a name") << QStringList{u"BASE1"_s, u"Client"_s, u"A/B_C_C1"_s}
                                     << u"BASE1\\Client\\AB_C_C1"_s;
    // A level that is exactly ".." becomes "_", and so does an empty one below, which keeps the
    // number of levels unchanged.
    QTest::newRow("climb") << QStringList{u"BASE1"_s, u"Client"_s, u".."_s} << u"BASE1\\Client\\_"_s;
    // With its two "\" removed, "..\..\etc" is the plain name "....etc", which no longer climbs.
    QTest::newRow("climb hidden in a name") << QStringList{u"BASE1"_s, u"..\\..\\etc"_s} << u"BASE1\\....etc"_s;
    QTest::newRow("empty level") << QStringList{u"BASE1"_s, u""_s, u"x"_s} << u"BASE1\\_\\x"_s;
    QTest::newRow("arabic") << QStringList{u"BASE1"_s, u"محمد_C1"_s} << u"BASE1\\محمد_C1"_s;
}

void TestClientDocuments::cheminFTP()
{
    QFETCH(QStringList, niveaux);
    QFETCH(QString, chemin);
    QCOMPARE(tulm::casework::cheminFTP(niveaux), chemin);
}

// Chemin_FTP is cleaned again by the window, whoever set it.
void TestClientDocuments::dossierDuChemin_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("dossier");
    QTest::newRow("levels") << Chemin << Racine;
    // Here the path is already joined, so each ".." is a level of its own and becomes "_": four
    // levels in, four levels out.
    QTest::newRow("climb") << u"BASE1\\..\\..\\etc"_s << u"BASE1/_/_/etc"_s;
    QTest::newRow("slash inside a level") << u"BASE1\\a/b"_s << u"BASE1/ab"_s;
    // Unlike cheminFTP(), the window drops empty levels: "\BASE1\\x\" splits into "", BASE1, "", x
    // and "", of which BASE1 and x remain.
    QTest::newRow("empty levels") << u"\\BASE1\\\\x\\"_s << u"BASE1/x"_s;
}

void TestClientDocuments::dossierDuChemin()
{
    QFETCH(QString, chemin);
    QFETCH(QString, dossier);
    // No connection is made: dossierRacine() is known as soon as the window is shown.
    Fenetre f(server->port, chemin);
    f.montrer();
    QCOMPARE(f.w->dossierRacine(), dossier);
}

void TestClientDocuments::connecteEtDeconnecte()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    f.montrer();
    QCOMPARE(f.w->Connecter->text(), u"Connecter"_s);
    QCOMPARE(f.w->Quitter->text(), u"Fermer"_s);
    QCOMPARE(f.w->Titre->text(), u"   Documents  "_s);
    QVERIFY(!f.w->Panneau->isVisible());

    // The work runs on a worker: the window answers at once, commands locked.
    QTest::mouseClick(f.w->Connecter, Qt::LeftButton);
    // A raw click and not cliquer(), which would return only after the work and hide this locked
    // state.
    QVERIFY(f.w->occupe());
    QVERIFY(!f.w->Connecter->isEnabled());
    f.attendre();
    QVERIFY(f.w->connecte());
    QVERIFY(QDir(f.local(Racine)).exists()); // every level made
    QVERIFY(f.runner.ran().isEmpty());       // no password asked: kept, or no account at all
    QCOMPARE(f.w->Connecter->text(), u"Deconnecter"_s);
    QVERIFY(f.w->Panneau->isVisible());
    QVERIFY(f.affiches().isEmpty());
    QCOMPARE(f.w->Progression->value(), 0);

    // Pressing again disconnects.
    f.cliquer(f.w->Connecter);
    QVERIFY(!f.w->connecte());
    QVERIFY(!f.w->Panneau->isVisible());
    QCOMPARE(f.w->Connecter->text(), u"Connecter"_s);

    // A second visit finds the folder there, with what it holds: folders
    // first, sizes and dates shown.
    ecrire(f.local(Racine + u"/lettre.pdf"_s), QByteArray(1234, 'x'));
    QDir().mkpath(f.local(Racine + u"/Scans"_s));
    // A second window on the same store while the first still exists. Declared later, it is
    // destroyed first, so its scoped doubles are undone before those of `f`.
    auto gp = fenetre();
    Fenetre& g = *gp;
    g.montrer();
    g.connecter();
    QCOMPARE(g.affiches(), (QStringList{u"Scans"_s, u"lettre.pdf"_s}));
    QTreeWidgetItem* lettre = g.item(u"lettre.pdf"_s);
    // The expected text is built with the same French locale, so the test does not depend on which
    // character groups the thousands.
    QCOMPARE(lettre->text(1), QLocale(QLocale::French).toString(1234));
    QCOMPARE(lettre->text(2), QFileInfo(f.local(Racine + u"/lettre.pdf"_s))
                                  .lastModified()
                                  .toString(u"dd/MM/yyyy HH:mm"_s));
    QVERIFY(g.item(u"Scans"_s)->text(1).isEmpty());
    QVERIFY(g.w->Etat->text().isEmpty());
    g.choisir(u"lettre.pdf"_s);
    // Widens the date column so that the screenshot shows it whole.
    g.w->Dossier->resizeColumnToContents(2);
    const QString dir = tulm::test::screenshotFolder();
    QVERIFY(g.w->grab().save(dir + u"/client_documents-F_Client_Documents-connecte.png"_s));

    // Closing disconnects.
    g.w->close();
    QVERIFY(!g.w->connecte());
}

void TestClientDocuments::parcourtSansRemonterAuDessus()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    ecrire(f.local(Racine + u"/Scans/2026/scan1.jpg"_s), "jpg");
    f.montrer();
    f.connecter();
    QCOMPARE(f.affiches(), QStringList{u"Scans"_s}); // no ".." in the record's folder
    f.doubleCliquer(u"Scans"_s);
    QCOMPARE(f.w->dossierCourant(), Racine + u"/Scans"_s);
    QCOMPARE(f.affiches(), (QStringList{u".."_s, u"2026"_s}));
    f.doubleCliquer(u"2026"_s);
    QCOMPARE(f.affiches(), (QStringList{u".."_s, u"scan1.jpg"_s}));
    // Two steps up lead from Scans/2026 to Scans and then to the record's folder, where ".." is no
    // longer listed and the climb ends.
    f.doubleCliquer(u".."_s);
    f.doubleCliquer(u".."_s);
    QCOMPARE(f.w->dossierCourant(), Racine);
    QCOMPARE(f.affiches(), QStringList{u"Scans"_s});
    // ".." is not an entry the commands act on.
    f.doubleCliquer(u"Scans"_s);
    f.choisir(u".."_s);
    QVERIFY(!f.w->Supprimer->isEnabled() && !f.w->Renommer->isEnabled());
}

void TestClientDocuments::ouvreEtEnregistreSous()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    // 300 * 1024 is 307200 bytes; the progress bar is expected to reach that value with that same
    // maximum.
    const QByteArray data(300 * 1024, 'd');
    ecrire(f.local(Racine + u"/contrat.pdf"_s), data);
    f.montrer();
    f.connecter();

    QList<std::pair<int, int>> etapes; // value, maximum
    // Value and maximum are noted together as they arrive, because the bar is back at 0 once the
    // transfer has ended and could not be checked then.
    connect(f.w->Progression, &QProgressBar::valueChanged, f.w.get(),
            [&](int v) { etapes.append({v, f.w->Progression->maximum()}); });
    f.doubleCliquer(u"contrat.pdf"_s);
    QCOMPARE(f.ouverts.size(), 1);
    QCOMPARE(QFileInfo(f.ouverts.first()).fileName(), u"contrat.pdf"_s);
    // The window hands over a path on this machine whose file has the document's name and its full
    // content, whichever store it came from.
    QCOMPARE(lire(f.ouverts.first()), data);
    QVERIFY(etapes.contains(std::pair{int(data.size()), int(data.size())}));
    QCOMPARE(f.w->Progression->value(), 0);

    // Download as: to the file the save dialog gives; a cancel does nothing.
    f.choisir(u"contrat.pdf"_s);
    // An empty name is how the scripted file dialog expresses a cancel.
    f.messages.answerFile(QString());
    f.cliquer(f.w->Enregistrer_Sous);
    const QString copie = f.travail.filePath(u"copie.pdf"_s);
    f.messages.answerFile(copie);
    f.cliquer(f.w->Enregistrer_Sous);
    QCOMPARE(lire(copie), data);
    // Two save dialogs, the cancelled one and the accepted one, and no other message: a successful
    // download is silent.
    QCOMPARE(f.messages.said().size(), 2);
    QVERIFY(f.w->Etat->text().isEmpty());

    // A file gone meanwhile: the reason in the status line.
    QFile::remove(f.local(Racine + u"/contrat.pdf"_s));
    f.doubleCliquer(u"contrat.pdf"_s);
    // Still the one opening from before: a failed download opens nothing, and the connection
    // survives it.
    QCOMPARE(f.ouverts.size(), 1);
    QVERIFY2(f.w->Etat->text().contains(u"contrat.pdf"_s), qPrintable(f.w->Etat->text()));
    QVERIFY(f.w->connecte());
}

void TestClientDocuments::envoie()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    f.montrer();
    f.connecter();

    // Through the file dialog; a cancel sends nothing.
    f.messages.answerFile(QString());
    f.cliquer(f.w->Envoyer);
    const QByteArray v1(200 * 1024, '1');
    f.messages.answerFile(f.fichierLocal(u"facture.pdf"_s, v1));
    f.cliquer(f.w->Envoyer);
    QCOMPARE(lire(f.local(Racine + u"/facture.pdf"_s)), v1);
    QCOMPARE(f.affiches(), QStringList{u"facture.pdf"_s});

    // The same name again: replaced only after a yes.
    const QByteArray v2("version 2");
    // Overwrites the local file in place, so the next uploads send new content under a name the
    // store already holds.
    f.fichierLocal(u"facture.pdf"_s, v2);
    f.messages.answerFile(f.travail.filePath(u"facture.pdf"_s));
    // Both answers are queued before the click, since one press opens the file dialog and then the
    // question.
    f.messages.answerConfirm(false);
    f.cliquer(f.w->Envoyer);
    QCOMPARE(lire(f.local(Racine + u"/facture.pdf"_s)), v1);
    f.messages.answerFile(f.travail.filePath(u"facture.pdf"_s));
    f.messages.answerConfirm(true);
    f.cliquer(f.w->Envoyer);
    // The new content is 9 bytes against 204800 before, so equality also shows that nothing of the
    // longer file remains.
    QCOMPARE(lire(f.local(Racine + u"/facture.pdf"_s)), v2);
    // Four presses give six messages: the cancelled dialog, the first upload without a question,
    // then a dialog and a question for the refused and for the accepted replacement.
    QCOMPARE(f.genres(), (QList{ScriptedMessages::OpenFile, ScriptedMessages::OpenFile, ScriptedMessages::OpenFile,
                                ScriptedMessages::Confirm, ScriptedMessages::OpenFile, ScriptedMessages::Confirm}));

    // Dropping local files sends them all into the folder shown; a folder
    // dropped with them is refused with a message.
    QDir().mkpath(f.local(Racine + u"/Scans"_s));
    // The folder was made directly on disk, so the window has to disconnect and connect again to
    // list it.
    f.cliquer(f.w->Connecter);
    f.connecter();
    f.doubleCliquer(u"Scans"_s);
    // The drag events keep only a pointer to this object, so it must live until both have been
    // delivered.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.fichierLocal(u"a.jpg"_s, "AAA")),
                  QUrl::fromLocalFile(f.fichierLocal(u"b c.jpg"_s, "BBB")), QUrl::fromLocalFile(f.travail.path())});
    // As a drag from the file manager arrives: it enters, then drops.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, which is where a scroll area receives its drag events.
    QCoreApplication::sendEvent(f.w->Dossier->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.w->Dossier->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // Waits for the list itself, as the result appears only after both files have been sent and
    // the folder has been read again.
    QTRY_COMPARE_WITH_TIMEOUT(f.affiches(), (QStringList{u".."_s, u"a.jpg"_s, u"b c.jpg"_s}), 10000);
    QCOMPARE(f.contenu(Racine + u"/Scans"_s), (QStringList{u"a.jpg"_s, u"b c.jpg"_s}));
    QCOMPARE(lire(f.local(Racine + u"/Scans/b c.jpg"_s)), QByteArray("BBB"));
    // The working folder was the third URL; its refusal did not stop the two files from being
    // sent.
    QCOMPARE(f.messages.said().last().kind, ScriptedMessages::Warn);
}

void TestClientDocuments::supprimeApresConfirmation()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    ecrire(f.local(Racine + u"/a.pdf"_s), "a");
    // Two folders, one empty and one holding a file, because deletion treats them differently.
    QDir().mkpath(f.local(Racine + u"/Vide"_s));
    ecrire(f.local(Racine + u"/Plein/x.pdf"_s), "x");
    f.montrer();
    f.connecter();

    f.choisir(u"a.pdf"_s);
    f.messages.answerConfirm(false);
    f.cliquer(f.w->Supprimer);
    QVERIFY(QFile::exists(f.local(Racine + u"/a.pdf"_s)));
    f.choisir(u"a.pdf"_s);
    f.messages.answerConfirm(true);
    f.cliquer(f.w->Supprimer);
    QVERIFY(!QFile::exists(f.local(Racine + u"/a.pdf"_s)));
    const ScriptedMessages::Said question{ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s};
    QCOMPARE(f.messages.said(), (QList{question, question})); // once per deletion
    // Both folders remain, in order of name; the deleted file has left the list without a new
    // connection.
    QCOMPARE(f.affiches(), (QStringList{u"Plein"_s, u"Vide"_s}));

    // An empty folder goes; one holding documents stays, the reason shown.
    f.choisir(u"Vide"_s);
    f.messages.answerConfirm(true);
    f.cliquer(f.w->Supprimer);
    QCOMPARE(f.affiches(), QStringList{u"Plein"_s});
    f.choisir(u"Plein"_s);
    f.messages.answerConfirm(true);
    f.cliquer(f.w->Supprimer);
    QVERIFY(QFile::exists(f.local(Racine + u"/Plein/x.pdf"_s)));
    // The deletion was confirmed, yet the folder stays because it holds a file. Only the start of
    // the message is compared, so the check holds for both stores whatever reason follows.
    QVERIFY2(f.w->Etat->text().startsWith(u"Impossible de supprimer le dossier"_s), qPrintable(f.w->Etat->text()));
    QCOMPARE(f.affiches(), QStringList{u"Plein"_s});
}

void TestClientDocuments::nomsRefuses_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("empty") << u""_s;
    // Counts as empty, since a typed name loses its outer blanks, as renommeEtCreeUnDossier()
    // shows.
    QTest::newRow("blanks") << u"   "_s;
    QTest::newRow("slash") << u"a/b"_s;
    QTest::newRow("backslash") << u"a\\b"_s;
    QTest::newRow("climb") << u".."_s;
    // ".." is refused anywhere in a typed name, not just when it is the whole name.
    QTest::newRow("dots inside") << u"x..y"_s;
    QTest::newRow("control") << u"a\nb"_s;
    // The name of the second file that nomsRefuses() creates, so it is taken both for a rename and
    // for a new folder.
    QTest::newRow("existing") << u"autre.pdf"_s;
}

// A typed name is one level of the folder, new in it: anything else is
// refused with a message and changes nothing.
void TestClientDocuments::nomsRefuses()
{
    QFETCH(QString, nom);
    ecrire(server->local(Racine + u"/a.pdf"_s), "a");
    ecrire(server->local(Racine + u"/autre.pdf"_s), "b");
    Fenetre f(server->port);
    f.montrer();
    f.connecter();
    // The same bad name answers both dialogs, so each row tests the rename and the new folder.
    f.repondreNom(u"F_Renommer"_s, nom);
    f.repondreNom(u"F_Nouveau_Dossier"_s, nom);
    f.choisir(u"a.pdf"_s);
    f.cliquer(f.w->Renommer);
    f.cliquer(f.w->Nouveau_Dossier);
    QCOMPARE(server->contenu(Racine), (QStringList{u"a.pdf"_s, u"autre.pdf"_s}));
    QCOMPARE(f.genres(), (QList{ScriptedMessages::Warn, ScriptedMessages::Warn}));
    // Each dialog ran once: after a refused name the window does not ask again.
    QCOMPARE(f.runner.ran(), (QStringList{u"F_Renommer"_s, u"F_Nouveau_Dossier"_s}));
}

void TestClientDocuments::renommeEtCreeUnDossier()
{
    auto fp = fenetre();
    Fenetre& f = *fp;
    ecrire(f.local(Racine + u"/a.pdf"_s), "a");
    f.montrer();
    f.connecter();
    // The outer blanks are trimmed and the accented letter is kept: the file becomes "contrat
    // signé.pdf".
    f.repondreNom(u"F_Renommer"_s, u"  contrat signé.pdf "_s);
    f.choisir(u"a.pdf"_s);
    f.cliquer(f.w->Renommer);
    f.repondreNom(u"F_Nouveau_Dossier"_s, u"Factures 2026"_s);
    f.cliquer(f.w->Nouveau_Dossier);
    // QDir sorts by case here, so the capital F comes before the small c. In the window the folder
    // comes first because it is a folder.
    QCOMPARE(f.contenu(Racine), (QStringList{u"Factures 2026"_s, u"contrat signé.pdf"_s}));
    QVERIFY(QFileInfo(f.local(Racine + u"/Factures 2026"_s)).isDir());
    QCOMPARE(f.affiches(), (QStringList{u"Factures 2026"_s, u"contrat signé.pdf"_s}));
    QVERIFY(f.messages.said().isEmpty());
    // A cancelled dialog changes nothing.
    f.runner.on(u"F_Renommer"_s, [](QDialog&) { return int(QDialog::Rejected); });
    f.choisir(u"contrat signé.pdf"_s);
    f.cliquer(f.w->Renommer);
    QCOMPARE(f.contenu(Racine), (QStringList{u"Factures 2026"_s, u"contrat signé.pdf"_s}));
}

void TestClientDocuments::motDePasse_data()
{
    QTest::addColumn<QString>("garde");  // in the secrets before; "-" for none
    QTest::addColumn<QString>("tape");   // typed when asked; "-" for a cancel
    QTest::addColumn<bool>("connecte");
    QTest::addColumn<int>("demandes");
    // Nothing is typed in this row: the kept password works, so the dialog is not opened.
    QTest::newRow("kept and right") << MotDePasse << u"-"_s << true << 0;
    QTest::newRow("wrong, then right") << u"ancien"_s << MotDePasse << true << 1;
    // One question per press of the button, even when the typed password is refused too.
    QTest::newRow("wrong, then wrong again") << u"ancien"_s << u"faux"_s << false << 1;
    QTest::newRow("wrong, then cancelled") << u"ancien"_s << u"-"_s << false << 1;
    QTest::newRow("missing, then right") << u"-"_s << MotDePasse << true << 1;
    QTest::newRow("missing, then cancelled") << u"-"_s << u"-"_s << false << 1;
}

// The password is asked once when missing or refused, and kept in the
// workstation's secrets; it never shows in the status line.
void TestClientDocuments::motDePasse()
{
    QFETCH(QString, garde);
    QFETCH(QString, tape);
    QFETCH(bool, connecte);
    QFETCH(int, demandes);
    Fenetre f(server->port);
    auto& secrets = tulm::sys::Secrets::instance();
    // The constructor of Fenetre has already kept the right password, so it must be replaced or
    // removed after that and before the click.
    if (garde == u"-"_s)
        secrets.remove(keys::Mot_de_Passe_FTP);
    else
        secrets.write(keys::Mot_de_Passe_FTP, garde);
    f.runner.on(u"F_Mot_De_Passe_FTP"_s, [&](QDialog& d) {
        auto& dialog = static_cast<QInputDialog&>(d);
        // A throw and not QVERIFY, which returns without a value and so does not compile in a
        // function returning int.
        if (dialog.textEchoMode() != QLineEdit::Password)
            throw std::logic_error("the password shows as it is typed");
        if (tape == u"-"_s)
            return int(QDialog::Rejected);
        dialog.setTextValue(tape);
        return int(QDialog::Accepted);
    });
    f.montrer();
    // Not connecter(), which demands success: three of the rows must end disconnected.
    f.cliquer(f.w->Connecter);
    QCOMPARE(f.w->connecte(), connecte);
    QCOMPARE(f.w->Panneau->isVisible(), connecte);
    QCOMPARE(f.runner.ran().size(), demandes);
    const QString etat = f.w->Etat->text();
    if (connecte) {
        QCOMPARE(secrets.read(keys::Mot_de_Passe_FTP).value_or(QString()), MotDePasse);
        QVERIFY(QDir(server->local(Racine)).exists());
    } else if (demandes && garde != u"-"_s) {
        // Checked for the rows where a wrong password was kept. With none kept and the dialog
        // cancelled, no password was refused.
        QVERIFY2(etat.contains(u"mot de passe refusé"_s), qPrintable(etat));
    }
    for (const QString& secret : {MotDePasse, u"ancien"_s, u"faux"_s})
        QVERIFY(!etat.contains(secret));
    QVERIFY(f.messages.said().isEmpty());
    // A typed password stays for the next connection, even when refused.
    if (tape != u"-"_s)
        QCOMPARE(secrets.read(keys::Mot_de_Passe_FTP).value_or(QString()), tape);
}

void TestClientDocuments::serveurInjoignable()
{
    Fenetre f(portLibre());
    f.montrer();
    f.cliquer(f.w->Connecter);
    QVERIFY(!f.w->connecte());
    QVERIFY(!f.w->Panneau->isVisible());
    QCOMPARE(f.w->Connecter->text(), u"Connecter"_s);
    const QString etat = f.w->Etat->text();
    QVERIFY2(etat.startsWith(u"Connexion FTP impossible à « 127.0.0.1 »"_s), qPrintable(etat));
    // A failed connection unlocks the button, so the user can try again, and the reason stays in
    // the status line without a message box.
    QVERIFY(f.w->Connecter->isEnabled());
    QVERIFY(f.messages.said().isEmpty());
}

// Closing the window in the middle of an upload stops it and leaves nothing
// in the store, not even a partial file.
void TestClientDocuments::fermerAnnuleLeTransfert()
{
    // A slow server of its own, declared before the window so that it is still running when the
    // window is destroyed.
    FtpServer lent(true);
    QVERIFY(lent.port != 0);
    Fenetre f(lent.port);
    f.montrer();
    f.connecter();
    // 8 MiB sent to a slow receiver, so that the upload is still under way when the window closes.
    f.messages.answerFile(f.fichierLocal(u"gros.bin"_s, QByteArray(8 * 1024 * 1024, 'g')));
    QTest::mouseClick(f.w->Envoyer, Qt::LeftButton);
    // A value above 0 shows that data has started to flow; closing earlier would not test an
    // interrupted transfer.
    QTRY_VERIFY(f.w->Progression->value() > 0);
    f.w->close();
    // Checked right after close() without waiting: close() itself has to end the work and the
    // connection before it returns.
    QVERIFY(!f.w->occupe() && !f.w->connecte());
    QCOMPARE(f.w->Progression->value(), 0);
    f.w.reset();
    // The server may need a moment to drop the partial file, hence the wait. Hidden files count in
    // this listing.
    QTRY_COMPARE_WITH_TIMEOUT(lent.contenu(Racine), QStringList(), 10000);
}

void TestClientDocuments::registreOuvreLeDossierDuClient()
{
    QTemporaryDir config;
    // The same setup as in Fenetre, written out because here the client register creates the
    // document window, not the test.
    data1test::isolateWorkstation(config);
    tulm::sys::Settings().setValue(keys::Utilisateur_FTP, Utilisateur);
    tulm::sys::Settings().setValue(u"Port_FTP"_s, int(server->port));
    tulm::sys::Secrets::instance().write(keys::Mot_de_Passe_FTP, MotDePasse);
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    data1test::Fixture fx;
    TData1& d = fx.d();
    // Set before the register window is built; the test expects its documents button to be visible
    // and enabled.
    d.Client_Documents = true;
    d.Server_tulm = u"127.0.0.1"_s;
    d.BASE = u"BASE1"_s;
    // Two clients of the same names: the code keeps their folders apart,
    // and a "\" inside a name adds no level.
    for (int i = 0; i < 2; ++i) {
        d.Client.open();
        d.Client.append();
        d.Client[u"Societe"_s] = u"SOC"_s;
        d.Client[u"Nom"_s] = u"BEN\\ALI"_s;
        d.Client[u"Prenom"_s] = u"KARIM"_s;
        d.Client.post();
    }
    TF_Client client;
    client.show();
    QVERIFY(QTest::qWaitForWindowExposed(&client));
    QStringList dossiers;
    // Runs while the document window is open as a modal dialog, once for each press of the
    // register's button. It connects, notes the folder and closes by returning Rejected. Failures
    // are thrown, as the handler has to return a value.
    runner.on(u"F_Client_Documents"_s, [&](QDialog& dialog) {
        auto& documents = static_cast<TF_Client_Documents&>(dialog);
        if (F_Client_Documents != &documents)
            throw std::logic_error("F_Client_Documents is not the window shown");
        QTest::mouseClick(documents.Connecter, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !documents.occupe(); }, 10000))
            throw std::logic_error("the connection did not end");
        // If the connection fails nothing is added, and the comparison of the two lists at the end
        // reports it.
        if (documents.connecte())
            dossiers << documents.dossierRacine();
        return int(QDialog::Rejected);
    });
    QAbstractButton* bouton = client.command(u"Client_Documents"_s);
    QVERIFY(bouton->isVisible() && bouton->isEnabled());
    QStringList attendus;
    for (int row : {0, 1}) {
        client.grid()->view()->selectRow(row);
        // Read after the row is selected: the grid's selection moves the dataset, so this is the
        // code of the client whose folder is about to open.
        const QString code = d.Client.value(u"Num_Code"_s).toString();
        QVERIFY(!code.isEmpty());
        // The code ends the folder name, which is what separates two clients with the same names.
        // The "\" of the name is gone, so the path still has three levels.
        attendus << u"BASE1/Client/BENALI_KARIM_"_s + code;
        QTest::mouseClick(bouton, Qt::LeftButton);
        QCOMPARE(d.Chemin_FTP, u"BASE1\\Client\\BENALI_KARIM_"_s + code);
        QVERIFY(F_Client_Documents == nullptr); // destroyed on return
    }
    QCOMPARE(dossiers, attendus);
    // Guards the test itself: with equal codes both presses would open one folder and the
    // comparison above would still pass.
    QVERIFY(attendus[0] != attendus[1]);
    for (const QString& dossier : attendus)
        QVERIFY(QDir(server->local(dossier)).exists());
    QVERIFY(messages.said().isEmpty());
}

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestClientDocuments)
#include "tst_client_documents.moc"
