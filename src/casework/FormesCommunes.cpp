/*
 * Gathers helpers for register windows: suggestion lists, one-column queries, locks on widgets,
 * and the naming of commands and field groups. The queries without a connection argument go
 * through Data1, as does the check of rights, so Data1 must exist first. The locks work by an
 * event filter that reacts whenever a widget is enabled again. nommerCommandes ties a form's
 * commands to the user's rights through droitUtilisateur.
 */
#include "casework/FormesCommunes.h"

#include "core/U_Data1.h"
#include "widgets/RecordForm.h"
#include "widgets/UpperCaseValidator.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tulm::casework {

ListeSuggestions::ListeSuggestions(const QString& field, std::function<QStringList()> source)
    : m_source(std::move(source))
{
    setObjectName(field);
    setProperty("dataField", field);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ListeSuggestions::focusInEvent(QFocusEvent* event)
{
    // Re-filling must neither change the text shown nor look like typing.
    const QString text = currentText();
    {
        const QSignalBlocker block(this);
        clear();
        addItems(m_source());
        // Adding items to an empty combo box makes the first one current. Index -1 undoes that
        // before the saved text goes back, so a text that is not among the suggestions survives.
        setCurrentIndex(-1);
        setEditText(text);
    }
    QComboBox::focusInEvent(event);
}

QStringList colonne(const QString& sql)
{
    return colonne(Data1->C1, sql);
}

QStringList colonne(tulm::db::Connection& c, const QString& sql)
{
    tulm::db::Query q(c, sql);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    q.sql().finish();
    return out;
}

tulm::db::Money montantConfiguration(const QString& column)
{
    tulm::db::Query q(Data1->C1, Data1->C1.dialect().limit(u"select "_s + column + u" from t_configuration"_s, 1));
    q.exec();
    tulm::db::Money m;
    if (q.next()) {
        const QVariant v = q.value(0, tulm::db::Type::Money);
        if (v.isValid())
            m = v.value<tulm::db::Money>();
    }
    q.sql().finish();
    return m;
}

QStringList valeursDistinctes(const QString& table, const QString& column)
{
    // The grouping removes the duplicates. Names are joined into the statement as they are, since
    // a table or column cannot be a bound value.
    return colonne(u"select "_s + column + u" from "_s + table + u" where "_s + column + u" is not null group by "_s
                   + column + u" order by "_s + column);
}

namespace {

// Watches one widget and disables it again when it becomes enabled while the condition holds. The
// condition is asked at each such change, not remembered.
class Verrou : public QObject {
public:
    Verrou(QObject* parent, std::function<bool()> desactive) : QObject(parent), m_desactive(std::move(desactive)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            auto* w = static_cast<QWidget*>(watched);
            // Disabling sends another EnabledChange, but isEnabled() is then false, so this does
            // not loop.
            if (w->isEnabled() && m_desactive())
                w->setEnabled(false);
        }
        // The event goes on to the widget, which still needs it to redraw itself.
        return false;
    }

private:
    std::function<bool()> m_desactive;
};

} // namespace

void tenirDesactive(QWidget* widget, const QString& raison)
{
    if (!widget)
        return;
    widget->setEnabled(false);
    widget->setToolTip(raison);
    // The property marks a widget that already has its lock: a second call changes the tooltip
    // without stacking another filter.
    if (!widget->property("tulmVerrou").toBool()) {
        tenirDesactiveSi(widget, [] { return true; });
        widget->setProperty("tulmVerrou", true);
    }
}

void tenirDesactiveSi(QWidget* widget, std::function<bool()> desactive)
{
    if (!widget)
        return;
    // The filter sees later changes only, so the present state is settled here. A condition that
    // turns true afterwards takes effect at the next enabling, not at once.
    if (widget->isEnabled() && desactive())
        widget->setEnabled(false);
    widget->installEventFilter(new Verrou(widget, std::move(desactive)));
}

bool droitUtilisateur(const QString& right)
{
    const bool* granted = Data1->right(right);
    if (!granted)
        throw std::logic_error("no user right named " + right.toStdString());
    return *granted;
}

void nommerCommandes(tulm::widgets::RecordForm& form, const QString& prefixe, const QString& prefixeDroits)
{
    const QString droits = prefixeDroits.isEmpty() ? prefixe : prefixeDroits;
    for (const QString& standard : {u"Ajoutter"_s, u"Modifier"_s, u"Supprimer"_s}) {
        const QString nom = prefixe + u'_' + standard;
        // The rename comes first because the right is attached under the new name. With prefixes
        // "A" and "B", "Modifier" becomes "A_Modifier" and asks for the right "B_Modifier".
        form.renameCommand(standard, nom);
        form.setCommandRight(nom, droits + u'_' + standard);
    }
    form.renameCommand(u"Fermer"_s, u"Quitter"_s);
    form.setRights(droitUtilisateur);
}

QLabel* etiquette(const QString& objectName, const QString& field)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setProperty("dataField", field);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The validator belongs to the line edit and goes with it. A combo box that is not editable has no
// line edit and is left as it is, like other kinds of widget.
void majuscules(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new tulm::widgets::UpperCaseValidator(line));
    else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->setValidator(new tulm::widgets::UpperCaseValidator(combo->lineEdit()));
}

// Relies on the group's page sitting directly in its box; with another parent nothing is named and
// null is returned.
QGroupBox* boite(tulm::widgets::RecordPage* group, const QString& objectName)
{
    auto* box = qobject_cast<QGroupBox*>(group->parentWidget());
    if (box)
        box->setObjectName(objectName);
    return box;
}

QGroupBox* groupeChamps(tulm::widgets::RecordPage* page, const QString& titre, const QString& objectName,
                        const Champs& champs)
{
    tulm::widgets::RecordPage* groupe = page->group(titre);
    for (const auto& [champ, libelle] : champs)
        groupe->field(champ, libelle);
    return boite(groupe, objectName);
}

const Champs& champsFiscaux()
{
    // Built at the first call and shared from then on, so the reference stays valid for the
    // callers.
    static const Champs champs{{u"n_rc"_s, u"N° RC"_s},
                               {u"Id_fiscal"_s, u"Id Fiscal"_s},
                               {u"nis"_s, u"NIS"_s},
                               {u"rib"_s, u"RIB"_s},
                               {u"article_a_imposition"_s, u"Article d'Imposition"_s},
                               {u"NIF"_s, u"NIF"_s}};
    return champs;
}

} // namespace tulm::casework
