// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The administrator's notes on a debtor file: only "admin" leaves or deletes
// one, only the file's agent reads one, once; notes keep any script.
#include "dossier_fixture.h"

#include "widgets/DataGrid.h"

#include <QPlainTextEdit>
#include <QTableView>

using namespace Qt::StringLiterals;
using namespace dossiertest;

namespace {

struct Notes : Dossier {
    void voir(const QString& user)
    {
        if (form)
            form->reject();
        form.reset();
        fx->becomeUser(user);
        show(TF_Debiteur::MessageAdmin);
    }
    void noter(const QString& texte)
    {
        form->MMMMM->setPlainText(texte);
        click(u"Sauvgarder"_s);
    }
    qlonglong notes() { return count(u"select count(*) from Debiteur_Message_Admin"_s); }
    bool lue() { return fx->row(u"select Lue from Debiteur_Message_Admin"_s, {Type::Bool}).value(0).toBool(); }
    // Ticks or unticks "Lue" of the first note as the user does.
    void cocher(bool coche)
    {
        tulm::widgets::DataGrid* g = form->hh;
        const QModelIndex i = g->model()->index(0, g->model()->source()->columnOf(u"Lue"_s));
        QVERIFY(g->model()->flags(i) & Qt::ItemIsUserCheckable);
        g->model()->setData(i, coche ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    void supprimer()
    {
        form->hh->view()->setFocus();
        QTest::keyClick(form->hh->view(), Qt::Key_Delete, Qt::ControlModifier);
    }
};

} // namespace

class TestMessageAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyAdminWrites();
    void readOnceByTheAgent();
    void onlyAdminDeletes();
};

void TestMessageAdmin::onlyAdminWrites()
{
    Notes f;
    // "Admin" is not "admin".
    for (const QString& user : {u"agent1"_s, u"Admin"_s}) {
        f.voir(user);
        f.noter(u"appeler le client"_s);
        QCOMPARE(f.messages.said().last().text, u"Changer l'utulisateut------> admin"_s);
        QCOMPARE(f.notes(), 0);
    }
    f.voir(u"admin"_s);
    const qsizetype dits = f.messages.said().size();
    f.noter(u"   \n "_s);
    QCOMPARE(f.notes(), 0);
    QCOMPARE(f.messages.said().size(), dits);
    f.fx->setClock(QDateTime(QDate(2026, 3, 16), QTime(9, 30)));
    const QString arabe = u"الرجاء الاتصال بالمدين قبل الخميس"_s;
    f.noter(arabe);
    QCOMPARE(f.fx->row(u"select Message1, Lue, date_Envoi from Debiteur_Message_Admin"_s,
                       {Type::Text, Type::Bool, Type::DateTime}),
             (QVariantList{arabe, false, QDateTime(QDate(2026, 3, 16), QTime(9, 30))}));
    QCOMPARE(f.modification(), QDate(2026, 3, 16));
    QCOMPARE(f.form->MMMMM->toPlainText(), arabe); // the memo keeps its text
    QCOMPARE(f.form->hh->rowCount(), 1);
    QCoreApplication::processEvents();
    f.h.screenshot(u"debiteur-message-admin"_s);
}

void TestMessageAdmin::readOnceByTheAgent()
{
    Notes f;
    f.voir(u"admin"_s);
    f.noter(u"note"_s);
    // Someone else's file: admin's tick changes nothing.
    f.cocher(true);
    QVERIFY(!f.lue());
    f.voir(u"agent2"_s);
    f.cocher(true);
    QVERIFY(!f.lue());
    // The file's agent reads it; it then stays read.
    f.voir(u"agent1"_s);
    f.cocher(true);
    QVERIFY(f.lue());
    f.cocher(false);
    QVERIFY(f.lue());
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

void TestMessageAdmin::onlyAdminDeletes()
{
    Notes f;
    f.voir(u"admin"_s);
    f.noter(u"note"_s);
    f.voir(u"agent1"_s);
    f.supprimer();
    QCOMPARE(f.notes(), 1);
    QVERIFY(f.messages.said().isEmpty());
    f.voir(u"admin"_s);
    f.messages.answerConfirm(false);
    f.supprimer();
    QCOMPARE(f.notes(), 1);
    f.messages.answerConfirm(true);
    f.supprimer();
    QCOMPARE(f.notes(), 0);
}

QTEST_MAIN(TestMessageAdmin)
#include "tst_message_admin.moc"
