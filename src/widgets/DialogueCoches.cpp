/*
 * Runs a dialog in which the user ticks rows of a query and sees the sum of one amount over them.
 * A derived class calls ajouterListe once Q is defined; showing the dialog then sets the date and
 * opens Q. Each change of ticks recomputes the sum from the dataset. executer shows the dialog and
 * calls the writer only after it was accepted.
 */
#include "widgets/DialogueCoches.h"

#include "db/Connection.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QLineEdit>
#include <QPalette>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace tulm::widgets {

DialogueCoches::DialogueCoches(QWidget* owner, const QString& objectName, tulm::db::Connection& connection,
                               std::function<QDate()> aujourdhui)
    : DialogueSaisie(owner, objectName, objectName), Q(connection, u"Q"_s, this), m_aujourdhui(std::move(aujourdhui))
{
    D = static_cast<tulm::widgets::DateEdit*>(createTypedEditor(tulm::db::Type::Date, 0));
    ajouter(u"Date Paiement"_s, D, u"D"_s);
}

DialogueCoches::~DialogueCoches() = default;

void DialogueCoches::ajouterListe(const Liste& liste)
{
    m_champSomme = liste.champSomme;
    m_grille = new DataGrid(&Q, this);
    m_grille->setColumns(liste.colonnes);
    m_grille->setTickColumn(liste.cle);
    m_grille->setReadOnly(true);
    m_grille->setMinimumSize(liste.tailleMinimale);
    ajouter(QString(), m_grille, liste.nomGrille);

    m_somme = boiteMontant(liste.nomSomme);
    m_somme->setReadOnly(true);
    m_somme->setFocusPolicy(Qt::NoFocus);
    if (liste.sommeEnJaune) {
        QPalette jaune = m_somme->palette();
        jaune.setColor(QPalette::Base, Qt::yellow);
        m_somme->setPalette(jaune);
    }
    ajouter(u"Somme de la Selection:"_s, m_somme, liste.nomSomme);

    connect(m_grille, &DataGrid::ticksChanged, this, [this] { afficherSomme(); });
    afficherSomme();
}

void DialogueCoches::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not overwrite the date typed. A Q already open is not opened again.
    if (!event->spontaneous()) {
        D->setDate(m_aujourdhui());
        if (!Q.isActive())
            Q.open();
        afficherSomme();
    }
    DialogueSaisie::showEvent(event);
}

QList<int> DialogueCoches::lignesCochees() const
{
    return Q.isActive() && m_grille ? m_grille->tickedRows() : QList<int>();
}

// Zero while Q is closed, which is what the box shows before the first display. Rows whose amount
// is null add nothing.
tulm::db::Money DialogueCoches::somme() const
{
    tulm::db::Money total;
    if (!Q.isActive())
        return total;
    const int champ = Q.fieldIndex(m_champSomme);
    for (int row : lignesCochees()) {
        const QVariant m = Q.value(row, champ);
        if (m.isValid() && !m.isNull())
            total += m.value<tulm::db::Money>();
    }
    return total;
}

void DialogueCoches::afficherSomme()
{
    if (m_somme)
        m_somme->setText(somme().toString());
}

// True means the user validated, even when writing failed: the failure has then been shown here
// and no exception leaves.
bool DialogueCoches::executer(const std::function<void()>& ecrire)
{
    if (ModalRunner::run(*this) != QDialog::Accepted)
        return false;
    try {
        ecrire();
    } catch (const tulm::db::Error& e) {
        // The server lost: the user learns it, and what became of the payout.
        Messages::critical(e.isSessionLost() ? e.message() : u"error"_s);
    } catch (...) {
        Messages::critical(u"error"_s);
    }
    return true;
}

} // namespace tulm::widgets
