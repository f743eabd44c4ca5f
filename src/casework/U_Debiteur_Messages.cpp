// The administrator's notes on a debtor file.
#include "casework/U_Debiteur.h"

#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;

namespace {

// Only this user leaves and deletes notes (exact spelling).
const QString Admin = u"admin"_s;

// Ctrl+Suppr on the grid deletes its current row, as a data grid does.
class SuppressionAuClavier : public QObject {
public:
    // The parent owns the filter, so it is destroyed with the window that `supprimer` points back
    // to.
    SuppressionAuClavier(QObject* parent, std::function<void()> supprimer)
        : QObject(parent), m_supprimer(std::move(supprimer))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers are compared for equality: Ctrl+Suppr matches, while Ctrl+Shift+Suppr
            // or Suppr alone goes on to the grid.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
                tulm::widgets::runGuarded(m_supprimer);
                // Returning true stops the key here, so the view does not handle it a second time.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_supprimer;
};

} // namespace

void TF_Debiteur::construireMessageAdmin()
{
    Debiteur_Message_Admin = new Dataset(Data1->C1, u"Debiteur_Message_Admin"_s, this);
    // A note belongs to a debtor by the client and debtor numbers together; the debtor number
    // alone is not the link.
    tulm::core::defineDataset(*Debiteur_Message_Admin, &Data1->Debiteur, {u"Num_Client"_s, u"Num_Debiteur"_s},
                              u"date_Envoi"_s);
    // A note, and its reading, are written with the debtor's stamps or not at all.
    Data1->stampsItsDebiteur(*Debiteur_Message_Admin);

    tulm::widgets::DetailTab notes =
        addDetailTab(u"Message_Admin"_s, *Debiteur_Message_Admin, u"hh"_s)
            .column(u"Lue"_s, u"Lue"_s)
            .column(u"date_Envoi"_s, u"date_Envoi"_s, 0, {}, true)
            .column(u"Message1"_s, u"Message"_s, 0, {}, true)
            .command({u"Sauvgarder"_s, u"Sauvgarder"_s, [this] { SauvgarderClick(); }, {}, {}});
    hh = notes;
    // A tick on "Lue" is handed to lireMessageAdmin, which decides whether this user may mark the
    // note as read.
    hh->setEditHandler(u"Lue"_s, [this](int row, const QVariant& value) {
        tulm::widgets::runGuarded([this, row, value] { lireMessageAdmin(row, value.toBool()); });
    });
    hh->view()->installEventFilter(new SuppressionAuClavier(this, [this] { supprimerMessageAdmin(); }));
    MMMMM = new QPlainTextEdit;
    MMMMM->setObjectName(u"MMMMM"_s);
    // Both are inserted at position 0, so the last one comes first: the label, then the text box,
    // then what the page already held.
    if (auto* l = qobject_cast<QVBoxLayout*>(notes.page()->layout())) {
        l->insertWidget(0, MMMMM);
        l->insertWidget(0, new QLabel(u"Message"_s));
    }
}

void TF_Debiteur::SauvgarderClick()
{
    if (Data1->currentUser() != Admin) {
        Messages::information(u"Changer l'utulisateut------> admin"_s);
        return;
    }
    const QString note = MMMMM->toPlainText();
    Dataset& n = *Debiteur_Message_Admin;
    const Dataset& d = Data1->Debiteur;
    // The trimmed text serves only for this test: a note of blanks is refused, but an accepted one
    // is stored as typed, with its spaces and line breaks.
    if (note.trimmed().isEmpty() || !n.isActive() || n.isEditing() || !d.isActive() || d.isEmpty())
        return;
    n.append();
    try {
        n[u"date_Envoi"_s] = Data1->GetDateHeureServer();
        n[u"Message1"_s] = note;
        n[u"Lue"_s] = false;
        n.post();
    } catch (...) {
        // Drops the appended row, which would otherwise stay pending and make the next call return
        // at its isEditing() test.
        if (n.isEditing())
            n.cancel();
        throw;
    }
}

void TF_Debiteur::lireMessageAdmin(int row, bool lue)
{
    Dataset& n = *Debiteur_Message_Admin;
    // Only the file's agent reads its notes ("admin" included), and a read
    // note stays read.
    if (!lue || Data1->currentUser() != Data1->Debiteur.value(u"utilisateur"_s).toString())
        return;
    // The tick may fall on another row than the current one, so the dataset is moved there first;
    // otherwise the wrong note would be marked. A note already read is left alone, without a new
    // post.
    if (!n.moveTo(row) || n.value(u"Lue"_s).toBool())
        return;
    n.edit();
    try {
        n[u"Lue"_s] = true;
        n.post();
    } catch (...) {
        if (n.isEditing())
            n.cancel();
        throw;
    }
}

void TF_Debiteur::supprimerMessageAdmin()
{
    Dataset& n = *Debiteur_Message_Admin;
    // Anyone can press the shortcut on the grid, so the user is tested here. Unlike
    // SauvgarderClick, a refusal is silent.
    if (Data1->currentUser() != Admin || !n.isActive() || n.isEmpty() || n.isEditing())
        return;
    if (!Messages::confirmDeletion(false))
        return;
    n.remove();
}
