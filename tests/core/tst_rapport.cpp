// The report template manager, the report picker and the template folder.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/ReportFolders.h"
#include "core/ReportRegistry.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Rapport.h"
#include "report/ReportDesigner.h"
#include "report/ReportPreview.h"
#include "sys/Settings.h"
#include "widgets/ModalRunner.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::core::ReportFolders;
using tulm::report::BandKind;
using tulm::report::ReportBand;
using tulm::report::ReportItem;
using tulm::report::ReportTemplate;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScopedModalRunner;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
using Said = ScriptedMessages::Said;

namespace {

// A valid template: a title, and one page-high band per client row when
// perClient is set (so the page count shows how many rows it saw).
void writeTemplate(const QString& path, bool perClient = false)
{
    // The plain form holds one band, the perClient form two. Tests count the bands after a load to
    // tell which file was read or whether an edit was saved.
    ReportTemplate t;
    ReportBand title;
    title.kind = BandKind::ReportTitle;
    title.name = u"Titre"_s;
    ReportItem text;
    text.name = u"Texte"_s;
    text.text = u"Modèle"_s;
    text.geometryMm = QRectF(0, 0, 60, 8);
    title.items.push_back(text);
    t.bands.push_back(title);
    if (perClient) {
        ReportBand data;
        data.kind = BandKind::MasterData;
        data.name = u"Clients"_s;
        data.dataset = u"B_Client"_s;
        // At 250 mm no second band fits under the first, so each client row starts a page: two
        // clients give two pages.
        data.heightMm = 250;
        // Copying the title's item keeps its geometry; only the name and the bound text change.
        ReportItem societe = text;
        societe.name = u"Societe"_s;
        societe.text = u"[B_Client.\"Societe\"]"_s;
        data.items.push_back(societe);
        t.bands.push_back(data);
    }
    t.save(path);
}

QStringList texts(const QListWidget* list)
{
    // The texts come back in display order, so comparing them with an expected list checks the
    // sorting as well as the content.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void setSharedFolder(const QString& folder)
{
    // An empty folder stands for no share configured. The setting can also be changed while a
    // window is open: the next click on it works with the new value.
    tulm::sys::Settings().setValue(tulm::sys::keys::Dossier_Modeles, folder);
}

bool select(QListWidget* list, const QString& name)
{
    // A name that is not listed returns false, so the caller's QVERIFY fails at the selection and
    // not at a later click on nothing.
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    list->setCurrentItem(found.first());
    // The item is asked for its state because making it current selects it only if the list's
    // selection mode allows it.
    return found.first()->isSelected();
}

// Folders of one test: the office share as mounted here, the program's own
// BASE and the data folder, the first two with their templates.
struct Folders {
    // Must stay the first member: the paths below are built from it in declaration order. Its
    // destructor removes the whole tree, so each test or data row starts from empty folders.
    QTemporaryDir root;
    QString shared = root.filePath(u"partage"_s);
    QString local = root.filePath(u"BASE"_s);
    QString data = root.filePath(u"donnees"_s);
    // The constructor does not create this folder. A test that wants templates in it makes it
    // first, and one test relies on it being absent.
    QString dataTemplates = data + u"/Modeles"_s;

    Folders(const QStringList& sharedTemplates, const QStringList& localTemplates, bool configured = true)
    {
        // Both folders have to exist before writeTemplate saves into them.
        QDir().mkpath(shared);
        QDir().mkpath(local);
        for (const QString& n : sharedTemplates)
            writeTemplate(shared + u'/' + n);
        for (const QString& n : localTemplates)
            writeTemplate(local + u'/' + n);
        // With configured false the shared folder and its templates are still on disk, only not
        // named in the settings. That lets a test prove they are ignored.
        setSharedFolder(configured ? shared : QString());
        tulm::sys::Settings().setValue(tulm::sys::keys::Data_Folder, data);
        // The local folder is static state of ReportFolders, not a setting, so the destructor
        // clears it. Otherwise it would go on naming a deleted temporary folder after the test.
        ReportFolders::setLocalFolder(local);
    }
    ~Folders() { ReportFolders::setLocalFolder({}); }
};

QByteArray contents(const QString& path)
{
    // A file that cannot be opened gives an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The template manager over a connected data module with one client.
struct Manager {
    // The order of the members matters: they are destroyed in reverse, so the window goes first,
    // while the scripted runner, the messages and the data module under it still exist.
    Fixture f{{u"admin"_s}};
    ScriptedMessages messages;
    ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<TF_Rapport> w;

    void show()
    {
        // The window is created here and not with the struct, so that a test can insert rows or
        // close datasets between building the Manager and opening the window.
        w = std::make_unique<TF_Rapport>();
        w->show();
        // Clicks and item positions need a window that is really on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
};

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// matching _data slot. Every test builds its own Folders, which rewrites the folder settings, so
// no test depends on the one before.
class TestRapport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listing_data();
    void listing();
    void officeTemplatesNeverGoBesideTheProgram();
    void namesStayInsideTheFolder_data();
    void namesStayInsideTheFolder();
    void addOpensTheDesignerAndListsTheNewTemplate();
    void previewShowsTheRegistryRows();
    void doubleClickModifiesTheTemplate();
    void deleteAsksTwice_data();
    void deleteAsksTwice();
    void pickerReturnsTheFullPath();
    void pickerNeverEscapesTheFolder();

private:
    // A member, so the directory lasts until the last test has run.
    QTemporaryDir m_config;
};

void TestRapport::initTestCase()
{
    // Runs once before the first test, hence before any Folders writes its settings.
    data1test::isolateWorkstation(m_config);
}

void TestRapport::listing_data()
{
    QTest::addColumn<QStringList>("shared");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("sharedFolderExists");
    QTest::addColumn<QStringList>("dataTemplates");
    // The order of the entries is the order expected on screen. "b.trep:shared" means that b.trep
    // is listed and resolves to the shared folder.
    QTest::addColumn<QStringList>("expected"); // name:folder it is read from (shared, local, data)

    // Sorting ignores case: A, b, Local, where a plain character comparison would put Local before
    // b. notes.txt is not a template and is left out.
    QTest::newRow("share and shipped templates")
        << QStringList{u"b.trep"_s, u"A.trep"_s, u"notes.txt"_s} << true << true << QStringList{}
        << QStringList{u"A.trep:shared"_s, u"b.trep:shared"_s, u"Local.trep:local"_s};
    // Names are matched without regard to case, so local.TREP hides Local.trep and the list keeps
    // the share's spelling.
    QTest::newRow("the office's own version hides the shipped one")
        << QStringList{u"local.TREP"_s} << true << true << QStringList{} << QStringList{u"local.TREP:shared"_s};
    QTest::newRow("empty share: shipped ones") << QStringList{} << true << true << QStringList{}
                                               << QStringList{u"Local.trep:local"_s};
    // The setting still names the share, but the folder is removed before the listing.
    QTest::newRow("share not mounted: shipped ones") << QStringList{} << true << false << QStringList{}
                                                     << QStringList{u"Local.trep:local"_s};
    QTest::newRow("share not mounted: the data folder's instead")
        << QStringList{} << true << false << QStringList{u"Z.trep"_s}
        << QStringList{u"Local.trep:local"_s, u"Z.trep:data"_s};
    QTest::newRow("empty share: the data folder's instead")
        << QStringList{} << true << true << QStringList{u"Z.trep"_s}
        << QStringList{u"Local.trep:local"_s, u"Z.trep:data"_s};
    // One template in the share is enough to leave the data folder out: Z.trep is not listed,
    // while the shipped Local.trep still is.
    QTest::newRow("a share listing templates: the data folder's never read")
        << QStringList{u"A.trep"_s} << true << true << QStringList{u"Z.trep"_s}
        << QStringList{u"A.trep:shared"_s, u"Local.trep:local"_s};
    // A.trep lies in a folder the settings do not name, so it is not listed. The data folder's
    // Local.trep hides the shipped one, just as a share's would.
    QTest::newRow("no share configured: the data folder's")
        << QStringList{u"A.trep"_s} << false << true << QStringList{u"Z.trep"_s, u"Local.trep"_s}
        << QStringList{u"Local.trep:data"_s, u"Z.trep:data"_s};
}

void TestRapport::listing()
{
    QFETCH(QStringList, shared);
    QFETCH(bool, configured);
    QFETCH(bool, sharedFolderExists);
    QFETCH(QStringList, dataTemplates);
    QFETCH(QStringList, expected);

    // The shared list is left empty here because it may hold names that are not templates; the
    // loop below writes each kind in its own way.
    Folders folders({}, {u"Local.trep"_s}, configured);
    for (const QString& n : shared) {
        // The test ignores case so that local.TREP gets real template content. Any other name
        // becomes an empty file, created by opening it for writing.
        if (n.endsWith(u".trep"_s, Qt::CaseInsensitive))
            writeTemplate(folders.shared + u'/' + n);
        else
            QVERIFY(QFile(folders.shared + u'/' + n).open(QIODevice::WriteOnly));
    }
    // Removed only after it was filled, which leaves a configured path that leads nowhere.
    if (!sharedFolderExists)
        QVERIFY(QDir(folders.shared).removeRecursively());
    // Made for every row, even without templates, so a row may expect it as the current folder.
    QDir().mkpath(folders.dataTemplates);
    for (const QString& n : dataTemplates)
        writeTemplate(folders.dataTemplates + u'/' + n);

    QStringList names;
    const QHash<QString, QString> folderOf{
        {u"shared"_s, folders.shared}, {u"local"_s, folders.local}, {u"data"_s, folders.dataTemplates}};
    for (const QString& e : expected) {
        // "A.trep:shared" splits into the name A.trep and the key shared, which folderOf turns
        // into the folder of this run.
        const QString name = e.section(u':', 0, 0);
        names << name;
        // templatePath returns a path with links resolved, and the temporary directory may itself
        // lie behind a link, so the expected path is resolved too.
        QCOMPARE(ReportFolders::templatePath(name),
                 QFileInfo(folderOf[e.section(u':', 1)] + u'/' + name).canonicalFilePath());
        // A name counts as shipped only while no office version hides it: local.TREP from the
        // share is not shipped, although BASE holds a Local.trep.
        QCOMPARE(ReportFolders::isShipped(name), e.endsWith(u":local"_s));
    }

    // Both windows list the same templates when shown.
    Manager m;
    m.show();
    QCOMPARE(texts(m.w->Liste), names);
    // The share is the working folder only if it is configured, exists and holds at least one
    // template. An empty share therefore gives the data folder, the same rule as for the listing.
    const bool shareListed = configured && sharedFolderExists
                             && std::any_of(shared.begin(), shared.end(),
                                            [](const QString& n) { return n.endsWith(u".trep"_s, Qt::CaseInsensitive); });
    QCOMPARE(m.w->dossier(), shareListed ? folders.shared : folders.dataTemplates);
    TF_Appel_Rapport picker;
    // The handler touches nothing, so whatever the list holds afterwards was filled by opening the
    // picker.
    m.runner.on(u"F_Appel_Rapport"_s, [](QDialog&) { return int(QDialog::Rejected); });
    tulm::widgets::ModalRunner::run(picker);
    QCOMPARE(texts(picker.ListBox), names);
    QCOMPARE(picker.dossier(), m.w->dossier());
}

void TestRapport::officeTemplatesNeverGoBesideTheProgram()
{
    // No share: the office's templates go to the data folder, made when
    // missing; the program's BASE is only read.
    Folders folders({}, {u"Recu.trep"_s, u"Sommation.trep"_s}, false);
    // Taken before any edit, to prove byte for byte that saving leaves the shipped file alone.
    const QByteArray shipped = contents(folders.local + u"/Recu.trep"_s);
    Manager m;
    m.show();
    QCOMPARE(texts(m.w->Liste), (QStringList{u"Recu.trep"_s, u"Sommation.trep"_s}));

    QString openedAs;
    // One handler serves both openings. A new template has no path yet and is saved as Nouveau; a
    // modified one is saved under the path the designer was given. The added band makes the save
    // visible in the file.
    m.runner.on(u"ReportDesigner"_s, [&](QDialog& d) {
        auto& designer = static_cast<tulm::report::ReportDesigner&>(d);
        openedAs = designer.currentPath();
        designer.addBand(BandKind::ReportSummary);
        designer.save(openedAs.isEmpty() ? u"Nouveau"_s : openedAs);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(m.w->Ajoutter, Qt::LeftButton);
    QVERIFY(QFile::exists(folders.dataTemplates + u"/Nouveau.trep"_s));

    // A shipped template changed and saved becomes the office's own; the shipped file stays as it was.
    QVERIFY(select(m.w->Liste, u"Recu.trep"_s));
    QTest::mouseClick(m.w->Modifier, Qt::LeftButton);
    // The designer already has the office's path when it opens, before that file exists, so an
    // ordinary save cannot reach BASE.
    QCOMPARE(openedAs, QFileInfo(folders.dataTemplates).canonicalFilePath() + u"/Recu.trep"_s);
    QCOMPARE(ReportFolders::templatePath(u"Recu.trep"_s), openedAs);
    // One band from the shipped template plus the one added by the handler: the designer started
    // from the shipped content, not from an empty template.
    QCOMPARE(ReportTemplate::load(openedAs).bands.size(), size_t(2));
    QCOMPARE(contents(folders.local + u"/Recu.trep"_s), shipped);
    QCOMPARE(QDir(folders.local).entryList(QDir::Files), (QStringList{u"Recu.trep"_s, u"Sommation.trep"_s}));
    QCOMPARE(texts(m.w->Liste), (QStringList{u"Nouveau.trep"_s, u"Recu.trep"_s, u"Sommation.trep"_s}));
    QVERIFY(m.messages.said().isEmpty());

    // A shipped template cannot be deleted; the office's own can, and the shipped one shows again.
    QVERIFY(select(m.w->Liste, u"Sommation.trep"_s));
    // No answer is queued for this click: the refusal comes before any confirmation.
    QTest::mouseClick(m.w->Avocat_Supprimer, Qt::LeftButton);
    QCOMPARE(m.messages.said(), (QList<Said>{{ScriptedMessages::Inform,
        u"Le modèle « Sommation.trep » est livré avec le programme : il ne peut pas être supprimé."_s}}));
    QVERIFY(QFile::exists(folders.local + u"/Sommation.trep"_s));
    // Deleting asks two questions, and the answers must be queued before the click, which returns
    // only when the deletion is over.
    m.messages.answerConfirm(true);
    m.messages.answerConfirm(true);
    QVERIFY(select(m.w->Liste, u"Recu.trep"_s));
    QTest::mouseClick(m.w->Avocat_Supprimer, Qt::LeftButton);
    QVERIFY(!QFile::exists(openedAs));
    QCOMPARE(ReportFolders::templatePath(u"Recu.trep"_s), QFileInfo(folders.local + u"/Recu.trep"_s).canonicalFilePath());

    // A share named but not mounted is never replaced by another folder.
    setSharedFolder(folders.root.filePath(u"absent"_s));
    // The window is still open, so this also shows that the folder setting is read again when
    // adding.
    QTest::mouseClick(m.w->Ajoutter, Qt::LeftButton);
    // Only the last message is compared, because the earlier refusal and the two confirmations are
    // still in the record.
    QCOMPARE(m.messages.said().last(), (Said{ScriptedMessages::Error,
        u"Le dossier des modèles « %1 » est inaccessible."_s.arg(QDir::toNativeSeparators(folders.root.filePath(u"absent"_s)))}));
    QVERIFY(!QFileInfo::exists(folders.root.filePath(u"absent"_s)));
    // The two runs are the first add and the modification; the refused add opened no designer.
    QCOMPARE(m.runner.ran().size(), 2);
}

void TestRapport::namesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << u"A.trep"_s << true;
    // The target exists, written by the test one level above the share, so the refusal is due to
    // the path and not to a missing file.
    QTest::newRow("parent") << u"../dehors.trep"_s << false;
    QTest::newRow("backslash parent") << u"..\\dehors.trep"_s << false;
    QTest::newRow("sub folder") << u"sous/A.trep"_s << false;
    QTest::newRow("absolute") << u"/etc/passwd"_s << false;
    // The name itself is plain and lies in the folder; only resolving the link shows that the file
    // is outside.
    QTest::newRow("link leading out") << u"lien.trep"_s << false;
    QTest::newRow("other extension") << u"notes.txt"_s << false;
    QTest::newRow("missing") << u"absent.trep"_s << false;
    // An empty name joined to the folder would give the folder itself, which is no template.
    QTest::newRow("empty") << QString() << false;
}

void TestRapport::namesStayInsideTheFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);

    Folders folders({u"A.trep"_s}, {});
    writeTemplate(folders.root.filePath(u"dehors.trep"_s));
    QDir().mkpath(folders.shared + u"/sous"_s);
    writeTemplate(folders.shared + u"/sous/A.trep"_s);
    QVERIFY(QFile::link(folders.root.filePath(u"dehors.trep"_s), folders.shared + u"/lien.trep"_s));
    QVERIFY(QFile(folders.shared + u"/notes.txt"_s).open(QIODevice::WriteOnly));

    // This overload looks in the given folder alone, without falling back on the shipped
    // templates.
    const QString path = ReportFolders::templatePath(folders.shared, name);
    if (accepted)
        QCOMPARE(path, QFileInfo(folders.shared + u'/' + name).canonicalFilePath());
    else
        QVERIFY2(path.isEmpty(), qPrintable(path));
    // The listing offers exactly the names that resolve inside.
    QCOMPARE(ReportFolders::templates(folders.shared), QStringList{u"A.trep"_s});
}

void TestRapport::addOpensTheDesignerAndListsTheNewTemplate()
{
    Folders folders({u"A.trep"_s, u"Facture.trep"_s, u"Relance.trep"_s}, {u"Local.trep"_s});
    Manager m;
    m.show();
    QCOMPARE(texts(m.w->Liste), (QStringList{u"A.trep"_s, u"Facture.trep"_s, u"Local.trep"_s, u"Relance.trep"_s}));

    QStringList offered;
    bool saved = false;
    m.runner.on(u"ReportDesigner"_s, [&](QDialog& d) {
        auto& designer = static_cast<tulm::report::ReportDesigner&>(d);
        // Read while the designer is open, since these are the datasets a template can be bound to
        // at that moment.
        offered = m.w->donnees().registry().names();
        designer.addBand(BandKind::ReportTitle);
        // The result is kept and checked after the click, because QVERIFY leaves by a bare return
        // and cannot be used in a lambda returning int. The name has neither folder nor extension:
        // the file ends up as Nouveau.trep in the shared folder.
        saved = designer.save(u"Nouveau"_s);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(m.w->Ajoutter, Qt::LeftButton);

    QVERIFY(saved);
    QCOMPARE(m.runner.ran(), QStringList{u"ReportDesigner"_s});
    QCOMPARE(texts(m.w->Liste),
             (QStringList{u"A.trep"_s, u"Facture.trep"_s, u"Local.trep"_s, u"Nouveau.trep"_s, u"Relance.trep"_s}));
    // Two columns.
    const auto top = [&](int row) { return m.w->Liste->visualItemRect(m.w->Liste->item(row)).top(); };
    // Items run from left to right: rows 0 and 1 stand side by side and row 2 starts the next
    // line.
    QCOMPARE(top(1), top(0));
    QVERIFY(top(2) > top(0));
    // A new template starts without bands, so only the one added in the handler is there.
    QCOMPARE(ReportTemplate::load(folders.shared + u"/Nouveau.trep"_s).bands.size(), size_t(1));
    // The registry may offer more than these names; each one is checked alone so that a failure
    // prints which is missing.
    for (const QString& n : {u"B_Client"_s, u"B_Debiteur"_s, u"B_Debiteur_Paiement"_s, u"B_Debiteur_Echeance"_s,
                             u"B_Versement_Client"_s, u"B_Paiement_utilisateur"_s, u"B_Debiteur_Facture_Client"_s,
                             u"B_societe"_s, u"B_Personnel"_s, u"B_Avocat"_s, u"B_REMISE_DE_CHEQUE"_s,
                             u"B_Debiteur_Banque"_s, u"B_Debiteur_Banque_Echeance"_s})
        QVERIFY2(offered.contains(n), qPrintable(n));
    QVERIFY(m.messages.said().isEmpty());
    QVERIFY(m.w->grab().save(tulm::test::screenshotFolder() + u"/rapport-F_Rapport.png"_s));
}

void TestRapport::previewShowsTheRegistryRows()
{
    Folders folders({u"Clients.trep"_s}, {});
    // Replaces the plain template written by Folders with the one that has a band per client.
    writeTemplate(folders.shared + u"/Clients.trep"_s, true);
    Manager m;
    m.f.addClientAndDebtor(u"ACME"_s);
    m.f.addClientAndDebtor(u"BETA"_s);
    // One payment per debtor, so two in all. That is what separates the unfiltered dataset from
    // the one that follows the current debtor.
    m.f.setup().exec(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, regler) "
                     "select Num_Client, Num_Debiteur, 1, :r from Debiteur"_s, {{u"r"_s, true}});
    // Closed before the window opens, so that the manager has to open them itself and must close
    // them again. utilisateur is left alone, to check at the end that a dataset it did not open
    // stays open.
    m.f.d().Client.close();
    m.f.d().Debiteur_Banque.close();
    m.show();
    QVERIFY(m.f.d().Client.isActive());

    // The report datasets while the manager is open: real rows, the
    // instalments following the current debtor, no mail password.
    const auto& reg = m.w->donnees().registry();
    QCOMPARE(reg.find(u"B_Client")->rowCount(), 2);
    QCOMPARE(reg.find(u"B_Versement_Client")->rowCount(), 0);
    // Every payment as a commission row; the debtor's payments only its own.
    const auto* commissions = reg.find(u"B_Paiement_utilisateur");
    QCOMPARE(commissions->rowCount(), 2);
    QCOMPARE(commissions->value(0, u"Procedure0").toString(), u"Paiement"_s);
    QCOMPARE(commissions->value(0, u"N").toInt(), 1);
    // The first commission row belongs to the first client's debtor; scalar reads the first row of
    // the query, ordered the same way.
    QCOMPARE(commissions->value(0, u"utilisateur_Debiteur").toString(),
             m.f.scalar(u"select utilisateur from Debiteur order by Num_Client"_s).toString());
    QCOMPARE(reg.find(u"B_Debiteur_Paiement")->rowCount(), 1);
    // The fields are known even though the dataset has no rows, so a template can be designed
    // before any data exists.
    QVERIFY(reg.find(u"B_Versement_Client")->fieldIndex(u"Date_Versement") >= 0);
    QVERIFY(reg.find(u"B_societe")->fieldIndex(u"societe") >= 0);
    // -1 means the field is not offered at all, so no template can print it.
    QCOMPARE(reg.find(u"B_societe")->fieldIndex(u"gmail_password"), -1);
    QCOMPARE(reg.linkFields(u"B_Debiteur_Paiement", u"B_Debiteur"), (QStringList{u"Num_Client"_s, u"Num_Debiteur"_s}));
    // A cheque plan sees the cheques, each bank debtor its own through the link.
    QVERIFY(reg.find(u"B_Debiteur_Banque_Echeance")->fieldIndex(u"N_Cheque") >= 0);
    QCOMPARE(reg.linkFields(u"B_Debiteur_Banque_Echeance", u"B_Debiteur_Banque"),
             (QStringList{u"Num_Client"_s, u"Num_Debiteur_Banque"_s}));

    // Starts at a value no preview can return, so a handler that never ran cannot pass for a page
    // count.
    int pages = -1;
    QString title;
    m.runner.on(u"ReportPreview"_s, [&](QDialog& d) {
        auto& preview = static_cast<tulm::report::ReportPreview&>(d);
        pages = preview.pageCount();
        title = preview.windowTitle();
        return int(QDialog::Rejected);
    });
    // Nothing selected: said, nothing opened.
    QTest::mouseClick(m.w->Visualiser, Qt::LeftButton);
    QCOMPARE(m.messages.said(), (QList<Said>{{ScriptedMessages::Inform, TF_Rapport::ChoisirModele}}));
    QVERIFY(m.runner.ran().isEmpty());

    QVERIFY(select(m.w->Liste, u"Clients.trep"_s));
    QTest::mouseClick(m.w->Visualiser, Qt::LeftButton);
    QCOMPARE(m.runner.ran(), QStringList{u"ReportPreview"_s});
    QCOMPARE(pages, 2); // one page-high band per client
    QVERIFY(title.contains(u"Clients"_s));

    QTest::mouseClick(m.w->Quitter, Qt::LeftButton);
    // Closing puts back what it opened, and only that.
    QVERIFY(!m.f.d().Client.isActive());
    QVERIFY(!m.f.d().Debiteur_Banque.isActive());
    QVERIFY(m.f.d().utilisateur.isActive());
}

void TestRapport::doubleClickModifiesTheTemplate()
{
    Folders folders({u"A.trep"_s, u"Clients.trep"_s}, {});
    writeTemplate(folders.shared + u"/Clients.trep"_s, true);
    Manager m;
    m.show();

    QString path;
    size_t bands = 0;
    m.runner.on(u"ReportDesigner"_s, [&](QDialog& d) {
        auto& designer = static_cast<tulm::report::ReportDesigner&>(d);
        path = designer.currentPath();
        bands = designer.currentTemplate().bands.size();
        return int(QDialog::Rejected);
    });
    // value(0) gives null for an empty result, which the next check catches before the item is
    // used.
    QListWidgetItem* item = m.w->Liste->findItems(u"Clients.trep"_s, Qt::MatchExactly).value(0);
    QVERIFY(item);
    const QPoint at = m.w->Liste->visualItemRect(item).center();
    // The events go to the viewport because visualItemRect is in its coordinates. The single click
    // comes first, as with a real mouse, and must open nothing: the designer is run once in all.
    QTest::mouseClick(m.w->Liste->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(m.w->Liste->viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(m.runner.ran(), QStringList{u"ReportDesigner"_s});
    QCOMPARE(path, QFileInfo(folders.shared + u"/Clients.trep"_s).canonicalFilePath());
    // The title and the client band: the designer loaded the selected file, not the single-band
    // A.trep.
    QCOMPARE(bands, size_t(2));
    QVERIFY(m.messages.said().isEmpty());
}

void TestRapport::deleteAsksTwice_data()
{
    // Each value answers one question, in order. After a no there is no further question, so the
    // first row holds a single answer.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("no") << QList<bool>{false} << false;
    QTest::newRow("yes, no") << QList<bool>{true, false} << false;
    QTest::newRow("yes, yes") << QList<bool>{true, true} << true;
}

void TestRapport::deleteAsksTwice()
{
    QFETCH(QList<bool>, answers);
    QFETCH(bool, deleted);

    Folders folders({u"A.trep"_s, u"B.trep"_s}, {});
    Manager m;
    m.show();
    for (bool a : answers)
        m.messages.answerConfirm(a);
    QVERIFY(select(m.w->Liste, u"B.trep"_s));
    QTest::mouseClick(m.w->Avocat_Supprimer, Qt::LeftButton);

    QList<Said> asked;
    // One question is expected per queued answer: "no" expects one, "yes, no" expects two. A
    // question too many or too few makes the lists differ.
    for (qsizetype i = 0; i < answers.size(); ++i)
        asked.append({ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s});
    QCOMPARE(m.messages.said(), asked);
    QCOMPARE(QFile::exists(folders.shared + u"/B.trep"_s), !deleted);
    QCOMPARE(texts(m.w->Liste), deleted ? QStringList{u"A.trep"_s} : (QStringList{u"A.trep"_s, u"B.trep"_s}));
    // Deleting one template must leave its neighbour alone, whatever the answers.
    QVERIFY(QFile::exists(folders.shared + u"/A.trep"_s));

}

void TestRapport::pickerReturnsTheFullPath()
{
    Folders folders({u"Facture.trep"_s, u"Relance.trep"_s, u"Sommation.trep"_s}, {u"Local.trep"_s});
    // The doubles are set up directly, without a Manager, because the picker only lists files and
    // needs no data module.
    ScriptedMessages messages;
    ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    ScopedModalRunner scopedRunner{runner};

    TF_Appel_Rapport picker;
    runner.on(u"F_Appel_Rapport"_s, [&](QDialog&) {
        // OK must be disabled at first and enabled by the selection. If either fails, OK is not
        // clicked, no path is chosen and the comparison after the run fails.
        if (!picker.OK->isEnabled() && select(picker.ListBox, u"Relance.trep"_s) && picker.OK->isEnabled()) {
            picker.grab().save(tulm::test::screenshotFolder() + u"/rapport-F_Appel_Rapport.png"_s);
            QTest::mouseClick(picker.OK, Qt::LeftButton);
        }
        return int(QDialog::Accepted);
    });
    QCOMPARE(tulm::widgets::ModalRunner::run(picker), int(QDialog::Accepted));
    QCOMPARE(picker.cheminChoisi(), QFileInfo(folders.shared + u"/Relance.trep"_s).canonicalFilePath());

    // The same picker is run again after a successful choice. Cancelling with Facture.trep
    // selected must return neither that name nor the Relance.trep of the first run.
    runner.on(u"F_Appel_Rapport"_s, [&](QDialog&) {
        select(picker.ListBox, u"Facture.trep"_s);
        QTest::mouseClick(picker.Annuler, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    QCOMPARE(tulm::widgets::ModalRunner::run(picker), int(QDialog::Rejected));
    QVERIFY(picker.cheminChoisi().isEmpty());
    QVERIFY(messages.said().isEmpty());
}

void TestRapport::pickerNeverEscapesTheFolder()
{
    Folders folders({u"A.trep"_s}, {});
    // The file really exists, so an empty result below cannot come from a missing target.
    writeTemplate(folders.root.filePath(u"dehors.trep"_s));
    ScriptedModalRunner runner;
    ScopedModalRunner scopedRunner{runner};

    TF_Appel_Rapport picker;
    runner.on(u"F_Appel_Rapport"_s, [&](QDialog&) {
        // A name put in the list behind the folder's back.
        picker.ListBox->addItem(u"../dehors.trep"_s);
        // The name is selected and OK clicked as for any listed template, so the path has to be
        // checked when the choice is resolved and not only when the list is filled.
        select(picker.ListBox, u"../dehors.trep"_s);
        QTest::mouseClick(picker.OK, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    QCOMPARE(tulm::widgets::ModalRunner::run(picker), int(QDialog::Accepted));
    QVERIFY(picker.cheminChoisi().isEmpty());
}

// Supplies main with the application object the widgets need, then runs the slots of TestRapport.
QTEST_MAIN(TestRapport)
#include "tst_rapport.moc"
