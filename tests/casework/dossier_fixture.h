#pragma once
// A confirmed debtor file of agent1 (client 1, debtor "HADDAD ALI", code
// D2026030001), with the procedure catalogues and three lawyers (the third
// blocked), for the tests of the debtor file's procedure, lawyer and
// invoice tabs; the window shown on one of its tabs, its dialogs scripted.
#include "support/Data1Fixture.h"

#include "casework/U_Cree_Avocat_Debiteur.h"
#include "casework/U_Cree_Procedure_Debiteur.h"
#include "casework/U_Debiteur.h"
#include "support/FormHarness.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace dossiertest {

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

inline Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// What the step dialog is given: the procedure picked (empty: none), the
// amount typed (null: none) and the answer.
struct SaisieEtape {
    QString procedure;
    QString montant;
    int resultat = QDialog::Accepted;
};

// A window of type W over a fresh database of these users (the first one
// logged in, every right given, the server clock at 15/03/2026 10:00), with
// its messages and dialogs scripted.
template <typename W>
struct FenetreScriptee {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<W> form;
    tulm::test::FormHarness h;

    explicit FenetreScriptee(const QStringList& users)
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>(users);
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
    }
    ~FenetreScriptee()
    {
        form.reset();
        fx.reset();
    }
    TData1& d() { return fx->d(); }
    void sql(const QString& statement, const QVariantMap& params = {}) { fx->setup().exec(statement, params); }
    qlonglong count(const QString& sql, const QVariantMap& params = {}) { return fx->count(sql, params); }
    // Clicks a command that must be shown and enabled.
    void click(const QString& name)
    {
        QAbstractButton* b = h.command(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY2(!b->isHidden() && b->isEnabled(), qPrintable(name));
        b->click();
    }
    // The database refuses a change of a table (an insert or an update)
    // when the condition on the new row holds.
    void refuser(const QString& evenement, const QString& table, const QString& condition = u"true"_s)
    {
        if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite) {
            sql(u"create trigger refus before "_s + evenement + u" on "_s + table + u" when "_s + condition
                + u" begin select raise(abort, 'refus'); end"_s);
        } else {
            sql(u"create function refus() returns trigger as $$ begin if "_s + condition
                + u" then raise exception 'refus'; end if; return new; end $$ language plpgsql"_s);
            sql(u"create trigger refus before "_s + evenement + u" on "_s + table
                + u" for each row execute function refus()"_s);
        }
    }
};

struct Dossier : FenetreScriptee<TF_Debiteur> {
    qlonglong debiteur = 0;
    // What the step dialog showed when it opened: its amount and catalogue fee.
    QString montantAffiche, montantCatalogue;
    bool montantVisible = false;

    Dossier() : FenetreScriptee({u"agent1"_s, u"agent2"_s, u"admin"_s, u"Admin"_s})
    {
        Dataset& c = d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c.post();
        Dataset& deb = d().Debiteur;
        deb.open();
        deb.append();
        deb[u"Societe"_s] = u"SOC HADDAD"_s;
        deb[u"Nom"_s] = u"HADDAD"_s;
        deb[u"Prenom"_s] = u"ALI"_s;
        deb[u"adresse"_s] = u"ORAN"_s;
        deb[u"tel1"_s] = u"0550000000"_s;
        deb.post();
        debiteur = deb.value(u"Num_Debiteur"_s).toLongLong();
        sql(u"update Debiteur set Num_Code_Debiteur = 'D2026030001', Date_Modification = :d where Num_Debiteur = :n"_s,
            {{u"d"_s, QDate(2026, 1, 1)}, {u"n"_s, debiteur}});
        sql(u"insert into P_amiable (Procedure1) values ('Lettre'), ('Visite')"_s);
        sql(u"insert into P_judiciaires (Procedure1, Montant) values ('Assignation', :a), ('Saisie', :s), "
            "('Appel', null)"_s,
            {{u"a"_s, QVariant::fromValue(m("15000"))}, {u"s"_s, QVariant::fromValue(m("8000"))}});
        for (const auto& [num, nom, etat] :
             {std::tuple{1, u"MAITRE AMRANI"_s, false}, {2, u"MAITRE BOUZID"_s, false}, {3, u"MAITRE CHERIF"_s, true}})
            sql(u"insert into Avocat (Num_Avocat, Avocat, Wilaya, Etat) values (:n, :a, 'ORAN', :e)"_s,
                {{u"n"_s, num}, {u"a"_s, nom}, {u"e"_s, etat}});
        d().Debiteur.refresh();
    }

    void show(int onglet = TF_Debiteur::ProcedureAmiable)
    {
        form = std::make_unique<TF_Debiteur>();
        h.setForm(form.get());
        h.show();
        QVERIFY(d().Debiteur.locate(u"Num_Debiteur"_s, debiteur));
        form->showRecordPage();
        form->recordTabs()->setCurrentIndex(onglet);
    }
    static void choisir(QComboBox* combo, const QString& texte)
    {
        const int i = combo->findText(texte);
        QVERIFY2(i >= 0, qPrintable(texte));
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
    }
    static void taper(QLineEdit* line, const QString& texte)
    {
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, texte);
        QTest::keyClick(line, Qt::Key_Tab);
    }
    // The step dialog answers as `s` says.
    void etape(const SaisieEtape& s)
    {
        runner.on(u"F_Cree_Procedure_Debiteur"_s, [this, s](QDialog& dlg) {
            auto& p = static_cast<TF_Cree_Procedure_Debiteur&>(dlg);
            montantAffiche = p.Montant->text();
            montantCatalogue = p.Montant_P->text();
            montantVisible = !p.Montant->isHidden();
            if (!s.procedure.isEmpty())
                choisir(p.Procedure, s.procedure);
            if (!s.montant.isNull())
                taper(p.Montant, s.montant);
            return s.resultat;
        });
    }
    // The assignment dialog picks the lawyer of that name (empty: none).
    void affectation(const QString& avocat, QStringList* proposes = nullptr)
    {
        runner.on(u"F_Cree_Avocat_Debiteur"_s, [avocat, proposes](QDialog& dlg) {
            auto& a = static_cast<TF_Cree_Avocat_Debiteur&>(dlg);
            if (proposes) {
                proposes->clear();
                for (int i = 0; i < a.Avocat->count(); ++i)
                    proposes->append(a.Avocat->itemText(i));
            }
            if (!avocat.isEmpty())
                choisir(a.Avocat, avocat);
            return int(QDialog::Accepted);
        });
    }
    QVariantList ligne(const QString& sql, const QList<Type>& types) { return fx->row(sql, types); }
    QDate modification()
    {
        return ligne(u"select Date_Modification from Debiteur where Num_Debiteur = "_s + QString::number(debiteur),
                     {Type::Date})
            .value(0)
            .toDate();
    }
    QList<ScriptedMessages::Said> said(ScriptedMessages::Kind kind) const
    {
        QList<ScriptedMessages::Said> out;
        for (const auto& s : messages.said())
            if (s.kind == kind)
                out << s;
        return out;
    }
};

} // namespace dossiertest
