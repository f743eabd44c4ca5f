#include "core/U_Utilisateur.h"
#include "widgets/DetachWindow.h"

#include "core/Passwords.h"
#include "core/U_Charger_Tache_User.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_tache.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "widgets/Messages.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;
using tulm::db::Connection;
using tulm::db::Dataset;
using tulm::db::Query;
using tulm::db::Transaction;
using tulm::db::Type;
using tulm::widgets::DataGrid;
using tulm::widgets::runGuarded;

TF_Utilisateur* F_Utilisateur = nullptr;

const QString TF_Utilisateur::Masque = u"••••••"_s;

namespace {

// The user nobody may delete.
const QString Administrateur = u"admin"_s;
// The grid column that shows the mask in place of utilisateur.pass.
const QString ColonneMotDePasse = u"Mot_de_Passe"_s;

// One task row as it is copied from the catalogue or from another user.
struct LigneTache {
    QVariant tache, button, valide, forme1, type1;
};

// The rows a statement selects as (tache, button, valide, forme1, type1),
// with the user bound to :u.
std::vector<LigneTache> lireTaches(Query& q, const QString& user)
{
    q.bind(u"u"_s, user, Type::Text);
    q.exec();
    std::vector<LigneTache> rows;
    while (q.next())
        rows.push_back({q.value(0, Type::Text), q.value(1, Type::Text), q.value(2, Type::Bool),
                        q.value(3, Type::Text), q.value(4, Type::Text)});
    q.sql().finish();
    return rows;
}

void ajouterTaches(Query& insert, const QString& user, const std::vector<LigneTache>& rows)
{
    for (const LigneTache& r : rows) {
        insert.bind(u"u"_s, user, Type::Text)
            .bind(u"t"_s, r.tache, Type::Text)
            .bind(u"b"_s, r.button, Type::Text)
            .bind(u"v"_s, r.valide.toBool(), Type::Bool)
            .bind(u"f"_s, r.forme1, Type::Text)
            .bind(u"ty"_s, r.type1, Type::Text);
        insert.exec();
    }
}

const QString InsererTache = u"insert into utilisateur_tache (utilisateur, tache, button, valide, forme1, type1) "
                             "values (:u, :t, :b, :v, :f, :ty)"_s;

// The password column: it shows the mask of the calculated field and, on
// a double click, F2 or a typed character, opens an empty masked editor
// whose text becomes the user's new password hash. The hash never goes
// through the grid's model, so no cell ever holds it.
class MotDePasseDelegate : public QStyledItemDelegate {
public:
    MotDePasseDelegate(TF_Utilisateur* form, DataGrid* grid)
        : QStyledItemDelegate(grid), m_form(form), m_grid(grid)
    {
        // The editor is a persistent one (the column is calculated, so the
        // view would not open one itself): closing it is up to us, once the
        // view has finished with it.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*) {
            QMetaObject::invokeMethod(
                m_grid,
                [view = m_grid->view(), index = m_ouvert] {
                    if (index.isValid())
                        view->closePersistentEditor(index);
                },
                Qt::QueuedConnection);
        });
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        QString first;
        bool open = event->type() == QEvent::MouseButtonDblClick;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (key->key() == Qt::Key_F2) {
                open = true;
            } else if (!command && !key->text().isEmpty() && key->text().at(0).isPrint()) {
                open = true;
                first = key->text();
            }
        }
        if (!open)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        ouvrir(index, first);
        return true;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(ColonneMotDePasse);
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        return edit;
    }

    // The editor always starts empty: there is nothing to show.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            return;
        QString typed = edit->text();
        edit->clear();
        const int row = m_grid->datasetRow(index.row());
        Dataset& users = m_form->utilisateur;
        runGuarded([&] {
            if (typed.isEmpty() || row < 0)
                return;
            if (users.recNo() != row)
                users.moveTo(row);
            if (users.recNo() == row)
                m_form->changerMotDePasse(typed);
        });
        typed.fill(u' ');
    }

private:
    void ouvrir(const QModelIndex& index, const QString& first)
    {
        QTableView* view = m_grid->view();
        m_ouvert = index;
        view->openPersistentEditor(index);
        auto* edit = qobject_cast<QLineEdit*>(view->indexWidget(index));
        if (!edit)
            return;
        edit->setText(first);
        edit->setFocus(Qt::OtherFocusReason);
    }

    TF_Utilisateur* m_form;
    DataGrid* m_grid;
    QPersistentModelIndex m_ouvert;
};

// Nobody is saved without a password: an empty one would let nobody in
// (and, from an older database, anybody).
void exigerMotDePasse(const Dataset& d)
{
    if (d.value(u"pass"_s).toString().isEmpty())
        throw tulm::db::Error(u"Saisissez le mot de passe de l'utilisateur « %1 » (au moins %2 caractères)."_s
                                  .arg(d.value(u"utilisateur"_s).toString())
                                  .arg(tulm::core::LongueurMinimaleMotDePasse));
}

QPushButton* bouton(QWidget* parent, const QString& name, const QString& caption, QStyle::StandardPixmap icon)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TF_Utilisateur::TF_Utilisateur(QWidget* owner)
    : QDialog(owner),
      utilisateur(Data1->C1, u"utilisateur"_s),
      utilisateur_tache(Data1->C1, u"utilisateur_tache"_s)
{
    setObjectName(u"F_Utilisateur"_s);
    setWindowTitle(u"Utilisateur"_s);
    definirRequetes();
    construire();
    F_Utilisateur = this;
}

TF_Utilisateur::~TF_Utilisateur()
{
    tulm::widgets::detachWindow(this, {&utilisateur, &utilisateur_tache});
    if (F_Utilisateur == this)
        F_Utilisateur = nullptr;
}

void TF_Utilisateur::definirRequetes()
{
    const tulm::db::Schema& schema = tulm::core::appSchema();
    utilisateur.setTable(schema.table(u"utilisateur"_s));
    utilisateur.setSql(u"select * from utilisateur order by utilisateur"_s);
    tulm::db::FieldDef masque;
    masque.name = ColonneMotDePasse;
    masque.type = Type::Text;
    masque.calculated = true;
    masque.label = u"Mot de Passe"_s;
    utilisateur.declareField(masque);
    utilisateur.onCalc([](Dataset& d, int row) {
        const bool set = !tulm::db::RowView(d, row).value(u"pass"_s).toString().isEmpty();
        d.setCalc(row, ColonneMotDePasse, set ? QVariant(Masque) : QVariant());
    });

    // A new user may use the program's windows (admin) and counts in the
    // agents' ranking at once.
    utilisateur.afterInsert([](Dataset& d) {
        d[u"admin"_s] = true;
        d[u"Taux"_s] = true;
    });
    utilisateur.beforePost([](Dataset& d) {
        if (d.state() != Dataset::Insert) {
            // The name is the key other tables refer to: it never changes.
            if (d.isModified(u"utilisateur"_s))
                throw tulm::db::Error(u"Le nom d'un utilisateur ne peut pas être modifié."_s);
            exigerMotDePasse(d);
            return;
        }
        const QString typed = d.value(u"utilisateur"_s).toString();
        const QString name = typed.trimmed();
        if (name.isEmpty())
            return; // the required key says so
        if (name != typed)
            d[u"utilisateur"_s] = name;
        const QVariant count = d.connection().scalar(u"select count(*) from utilisateur where utilisateur = :u"_s,
                                                     {{u"u"_s, name}});
        if (count.toLongLong() > 0)
            throw tulm::db::Error(u"L'utilisateur « %1 » existe déjà."_s.arg(name));
        exigerMotDePasse(d);
    });
    utilisateur.beforeDelete([](Dataset& d) {
        if (d.value(u"utilisateur"_s).toString() == Administrateur)
            throw tulm::widgets::Abort{};
    });

    utilisateur_tache.setTable(schema.table(u"utilisateur_tache"_s));
    utilisateur_tache.setSql(u"select * from utilisateur_tache where utilisateur = :utilisateur order by tache"_s);
    utilisateur_tache.setMaster(&utilisateur, {u"utilisateur"_s});
}

void TF_Utilisateur::construire()
{
    Fermer = bouton(this, u"Fermer"_s, u"Fermer"_s, QStyle::SP_DialogCloseButton);
    Charger_Tache_User = bouton(this, u"Charger_Tache_User"_s, u"Charger_Tache_User"_s, QStyle::SP_ArrowDown);
    Transfert_Debiteur = bouton(this, u"Transfert_Debiteur"_s, u"Transfert Debiteur"_s, QStyle::SP_ArrowRight);
    // The transfer of debtors between agents, to the user selected here,
    // when the program has its window.
    if (TF_PRINCIPAL::isFormRegistered(u"TF_Transfert_Debiteur"_s)) {
        connect(Transfert_Debiteur, &QPushButton::clicked, this,
                [this] { runGuarded([this] { TF_PRINCIPAL::openForm(u"TF_Transfert_Debiteur"_s, this); }); });
    } else {
        Transfert_Debiteur->setEnabled(false);
        Transfert_Debiteur->setToolTip(TF_PRINCIPAL::ProchaineVersion);
    }
    connect(Fermer, &QPushButton::clicked, this, &QDialog::reject);
    connect(Charger_Tache_User, &QPushButton::clicked, this, [this] { runGuarded([this] { Charger_Tache_UserClick(); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(Fermer);
    top->addWidget(Charger_Tache_User);
    top->addWidget(Transfert_Debiteur);
    top->addStretch(1);

    cxGrid_Utilisateur = new DataGrid(&utilisateur, this);
    cxGrid_Utilisateur->setObjectName(u"cxGrid_Utilisateur"_s);
    cxGrid_Utilisateur->setColumns({{u"utilisateur"_s, u"Utilisateur"_s},
                                    {ColonneMotDePasse, u"Mot de Passe"_s},
                                    {u"Annexe"_s, u"Annexe"_s},
                                    {u"Taux"_s, u"Taux"_s}});
    cxGrid_Utilisateur->setColumnReadOnly(u"utilisateur"_s, true);
    cxGrid_Utilisateur->setEnterMovesToNextCell(true);
    cxGrid_Utilisateur->view()->setItemDelegateForColumn(1, new MotDePasseDelegate(this, cxGrid_Utilisateur));
    // The name is typed only while the user is being created.
    connect(&utilisateur, &Dataset::stateChanged, this, [this](Dataset::State state) {
        cxGrid_Utilisateur->setColumnReadOnly(u"utilisateur"_s, state != Dataset::Insert);
    });
    Navigateur_Utilisateur = new tulm::widgets::GridNavigator(cxGrid_Utilisateur, this);
    Navigateur_Utilisateur->setObjectName(u"Navigateur_Utilisateur"_s);
    Navigateur_Utilisateur->setDeleteAction([this] { supprimerUtilisateur(); });

    cxGrid_Tache = new DataGrid(&utilisateur_tache, this);
    cxGrid_Tache->setObjectName(u"cxGrid_Tache"_s);
    cxGrid_Tache->setColumns({{u"valide"_s, u"Select"_s}, {u"tache"_s, u"Les Droits"_s}});
    cxGrid_Tache->setColumnReadOnly(u"tache"_s, true);
    cxGrid_Tache->setFooter(u"tache"_s, tulm::widgets::Summary::Count);
    // A right is saved as soon as it is ticked: no task row waits in edit,
    // where the grid would keep it in sight whatever the find text, so the
    // list shows exactly the rights that match and a click ticks the right
    // it is on.
    cxGrid_Tache->setEditHandler(u"valide"_s, [this](int, const QVariant& value) {
        if (!utilisateur_tache.isEditing())
            utilisateur_tache.edit();
        utilisateur_tache[u"valide"_s] = value;
        try {
            utilisateur_tache.post();
        } catch (...) {
            utilisateur_tache.cancel();
            throw;
        }
    });
    Ajouter_Taches = bouton(this, u"Ajouter_Taches"_s, u" Ajouter les Taches"_s, QStyle::SP_FileDialogNewFolder);
    connect(Ajouter_Taches, &QPushButton::clicked, this, [this] { runGuarded([this] { Ajouter_TachesClick(); }); });

    auto* left = new QVBoxLayout;
    left->addWidget(cxGrid_Utilisateur, 1);
    left->addWidget(Navigateur_Utilisateur);
    auto* right = new QVBoxLayout;
    right->addWidget(cxGrid_Tache, 1);
    right->addWidget(Ajouter_Taches);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 5);
    panes->addLayout(right, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addLayout(panes, 1);
    resize(900, 560);
}

QString TF_Utilisateur::utilisateurCourant() const
{
    if (!utilisateur.isActive() || utilisateur.isEmpty())
        return {};
    return utilisateur.value(u"utilisateur"_s).toString();
}

void TF_Utilisateur::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    runGuarded([this] {
        utilisateur.open();
        utilisateur_tache.open();
        utilisateur.first();
    });
}

void TF_Utilisateur::posterModifications()
{
    if (utilisateur_tache.isEditing())
        utilisateur_tache.post();
    if (utilisateur.isEditing())
        utilisateur.post();
}

void TF_Utilisateur::done(int result)
{
    // Pending edits are saved, never dropped by closing; when that fails the
    // window stays open with the error shown.
    if (!runGuarded([this] { posterModifications(); }))
        return;
    utilisateur_tache.close();
    utilisateur.close();
    QDialog::done(result);
}

void TF_Utilisateur::changerMotDePasse(const QString& password)
{
    if (password.isEmpty() || !utilisateur.isActive() || (utilisateur.isEmpty() && !utilisateur.isEditing()))
        return;
    if (const QString refus = tulm::core::refusMotDePasse(password); !refus.isEmpty())
        throw tulm::db::Error(refus);
    const QString hash = tulm::core::hashPassword(password);
    if (!utilisateur.isEditing())
        utilisateur.edit();
    utilisateur[u"pass"_s] = hash;
}

void TF_Utilisateur::Ajouter_TachesClick()
{
    posterModifications();
    const QString user = utilisateurCourant();
    if (user.isEmpty())
        return;
    Connection& c = utilisateur.connection();
    // The queries outlive the transaction: a failed one is freed after the rollback.
    Query manquantes(c), inserer(c);
    {
        Transaction t(c);
        manquantes.prepare(u"select tache, button, null, forme1, type1 from tache t where not exists "
                           "(select 1 from utilisateur_tache ut where ut.utilisateur = :u and ut.tache = t.tache) "
                           "order by tache"_s);
        std::vector<LigneTache> rows = lireTaches(manquantes, user);
        // Every task starts not granted.
        for (LigneTache& r : rows)
            r.valide = false;
        inserer.prepare(InsererTache);
        ajouterTaches(inserer, user, rows);
        t.commit();
    }
    utilisateur_tache.refresh();
}

void TF_Utilisateur::Charger_Tache_UserClick()
{
    posterModifications();
    const QString user = utilisateurCourant();
    if (user.isEmpty())
        return;
    TF_Charger_Tache_User dialog(this);
    if (tulm::widgets::ModalRunner::run(dialog) != QDialog::Accepted)
        return;
    const QString source = dialog.utilisateurChoisi();
    if (source.isEmpty() || source == user)
        return;
    // All or nothing: a failure halfway leaves the user's rights as they were.
    Connection& c = utilisateur.connection();
    Query lire(c), effacer(c), inserer(c);
    {
        Transaction t(c);
        lire.prepare(u"select tache, button, valide, forme1, type1 from utilisateur_tache where utilisateur = :u "
                     "order by tache"_s);
        const std::vector<LigneTache> rows = lireTaches(lire, source);
        effacer.prepare(u"delete from utilisateur_tache where utilisateur = :u"_s);
        effacer.bind(u"u"_s, user, Type::Text);
        effacer.exec();
        inserer.prepare(InsererTache);
        ajouterTaches(inserer, user, rows);
        t.commit();
    }
    utilisateur_tache.refresh();
}

void TF_Utilisateur::supprimerUtilisateur()
{
    if (!utilisateur.isActive() || utilisateur.isEmpty())
        return;
    // A new user not saved yet is simply dropped.
    if (utilisateur.state() == Dataset::Insert) {
        utilisateur.cancel();
        return;
    }
    if (utilisateurCourant() == Administrateur)
        throw tulm::widgets::Abort{};
    if (!tulm::widgets::Messages::confirmDeletion(false))
        return;
    const QString user = utilisateurCourant();
    // The user's tasks go with the user (their edits too).
    utilisateur_tache.cancel();
    Connection& c = utilisateur.connection();
    Query effacer(c);
    try {
        Transaction t(c);
        effacer.prepare(u"delete from utilisateur_tache where utilisateur = :u"_s);
        effacer.bind(u"u"_s, user, Type::Text);
        effacer.exec();
        utilisateur.remove();
        t.commit();
    } catch (...) {
        // The rows on screen may no longer match the database: read them
        // again (quietly: the failure being reported is the one that matters).
        try {
            utilisateur.refresh();
        } catch (...) {
        }
        throw;
    }
}
