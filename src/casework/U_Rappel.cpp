/*
 * Fills a list with the reminders of a period and opens what the chosen row refers to. The
 * constructor declares the fields of Q and builds the grid on them. charger then sets the SQL for
 * the current user, puts both dates to today and calls FiltrerClick, which binds the parameters
 * and reopens Q. The Filtrer button repeats that last step with the dates typed by hand, and
 * Chercher goes from the current row to the calendar or to the debtor file.
 */
#include "casework/U_Rappel.h"

#include "casework/ListesStore.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
namespace Store = tulm::casework::ListesStore;

TF_Rappel* F_Rappel = nullptr;

namespace {

tulm::widgets::DateEdit* dateBox(QWidget* parent, const QString& name)
{
    auto* e = new tulm::widgets::DateEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// Q is built on Data1->C1 before the body runs, so Data1 must exist by then. Its fields are
// declared before creerGrille receives it, and the grid columns below refer to them by name.
TF_Rappel::TF_Rappel(QWidget* owner)
    : FenetreListe(owner, u"F_Rappel"_s, u"Rappel"_s), Q(Data1->C1, u"Q"_s, this)
{
    using tulm::casework::texteLu;
    for (const auto& [name, size] : {std::pair{u"Procedure0"_s, 50}, {u"Procedure1"_s, 255}, {u"Etat"_s, 100},
                                     {u"Num_Code_Debiteur"_s, 50}, {u"Societe"_s, 150}, {u"Nom"_s, 150},
                                     {u"Prenom"_s, 150}, {u"utilisateur"_s, 50}, {u"Annexe"_s, 150}})
        Q.declareField(texteLu(name, size));
    // texteLu describes a text field, so for the date and the client number the type is replaced
    // before the field is declared.
    tulm::db::FieldDef date = texteLu(u"Date_Rappel"_s, 0);
    date.type = tulm::db::Type::DateTime;
    Q.declareField(date);
    tulm::db::FieldDef client = texteLu(u"Num_Client"_s, 0);
    client.type = tulm::db::Type::Integer;
    Q.declareField(client);
    creerGrille(Q);

    D1 = dateBox(this, u"D1"_s);
    D2 = dateBox(this, u"D2"_s);
    Filtrer = new QPushButton(u"Filtrer"_s, this);
    Filtrer->setObjectName(u"Filtrer"_s);
    Filtrer->setAutoDefault(false);
    connect(Filtrer, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { FiltrerClick(); }); });
    barreHaut()->addWidget(new QLabel(u"Date Debut"_s, this));
    barreHaut()->addWidget(D1);
    barreHaut()->addWidget(new QLabel(u"Date Fin"_s, this));
    barreHaut()->addWidget(D2);
    barreHaut()->addWidget(Filtrer);
    barreHaut()->addStretch(1);
    // Enter moves on as Tab does.
    for (QWidget* w : {static_cast<QWidget*>(D1), static_cast<QWidget*>(D2)})
        w->installEventFilter(this);

    grille()->setColumns({{u"Procedure0"_s, u"#"_s},
                          {u"Date_Rappel"_s, {}},
                          {u"Procedure1"_s, u"Procedure"_s},
                          {u"Etat"_s, {}},
                          {u"Num_Code_Debiteur"_s, u"N° Debiteur"_s},
                          {u"Societe"_s, {}},
                          {u"Nom"_s, {}},
                          {u"Prenom"_s, {}},
                          {u"utilisateur"_s, {}},
                          {u"Annexe"_s, {}}});
    grille()->setFooter(u"Procedure0"_s, tulm::widgets::Summary::Count);
    commande(u"Chercher"_s, u"Chercher"_s, [this] { Chercher(); });
    commande(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
}

TF_Rappel::~TF_Rappel() = default;

// Installed on D1 and D2. Returning true ends the key press here, so Enter reaches neither the
// date editor nor a default button of the dialog.
bool TF_Rappel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return FenetreListe::eventFilter(watched, event);
}

// The SQL is set first because FiltrerClick binds parameters to it. Dates typed earlier are
// replaced by today's, asked of Data1 rather than of the workstation clock.
void TF_Rappel::charger()
{
    Q.setSql(Store::sqlRappel(Store::estAdmin(Data1->currentUser())));
    const QDate today = Data1->GetDateServer();
    D1->setDate(today);
    D2->setDate(today);
    FiltrerClick();
}

void TF_Rappel::FiltrerClick()
{
    tulm::casework::avecChargement([this] {
        // Closed before the parameters change, so that the rows are read afresh with the new
        // bounds.
        Q.close();
        const Store::Periode p = Store::periodeRappel(D1->date(), D2->date());
        // The query takes five sets of two bounds and a user. Pass 1 sets D1, D2 and U1, pass 2
        // sets D3, D4 and U2, and pass 5 ends with D9, D10 and U5. These parameter names have
        // nothing to do with the editors D1 and D2.
        for (int n = 1; n <= 5; ++n) {
            // Procedure steps and instalments store a date, appointments a
            // date and a time.
            const QVariant debut = n == 5 ? QVariant(p.debut) : QVariant(p.debut.date());
            const QVariant fin = n == 5 ? QVariant(p.fin) : QVariant(p.fin.date());
            Q.setParam(u"D"_s + QString::number(2 * n - 1), debut);
            Q.setParam(u"D"_s + QString::number(2 * n), fin);
            Q.setParam(u"U"_s + QString::number(n), Data1->currentUser());
        }
        Q.setParam(u"faux"_s, false);
        Q.open();
    });
}

void TF_Rappel::Chercher()
{
    if (!Q.isActive() || Q.isEmpty() || !grille()->hasCurrentRow())
        return;
    const QString genre = Q.value(u"Procedure0"_s).toString();
    const QDateTime date = Q.value(u"Date_Rappel"_s).toDateTime();
    if (genre == u"RDV"_s) {
        Data1->Rech_Scheduler = date;
        // The destructor puts Rech_Scheduler back to 1 January 2000 when the block is left, even
        // by an exception, so the appointment's date holds only while openForm runs.
        struct Fin {
            ~Fin() { Data1->Rech_Scheduler = QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }
        } fin;
        TF_PRINCIPAL::openForm(u"TF_utilisateur_Rondi_veau"_s, this);
        return;
    }
    const tulm::casework::RappelOuvert rappel{genre, Q.value(u"Procedure1"_s).toString(), date};
    // rappel is a local passed by address, so the pointer is valid only until this call returns.
    tulm::casework::ouvrirDossierDebiteur(this, Q.value(u"Num_Client"_s), Q.value(u"Num_Code_Debiteur"_s).toString(),
                                          &rappel);
}
