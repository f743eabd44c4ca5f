#pragma once

#include "db/Money.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QGroupBox;
class QLabel;
class QWidget;

namespace tulm::db {
class Connection;
}
namespace tulm::widgets {
class RecordForm;
class RecordPage;
}

// Small pieces the register windows share.
namespace tulm::casework {

// A free-text drop-down bound to a field, whose suggestions are read again
// each time it gets the focus (other users add records meanwhile).
class ListeSuggestions : public QComboBox {
public:
    ListeSuggestions(const QString& field, std::function<QStringList()> source);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    std::function<QStringList()> m_source;
};

// The first column of every row a query returns, as text. The query is the
// program's own, never built from user input.
QStringList colonne(const QString& sql);
// The same on a given connection.
QStringList colonne(tulm::db::Connection& c, const QString& sql);

// An amount of the agency's configuration (the first row of
// t_configuration), zero when none is set. The column is the program's own.
tulm::db::Money montantConfiguration(const QString& column);

// The distinct non-empty values of a column, in order. Table and column are
// the program's own names, never user input.
QStringList valeursDistinctes(const QString& table, const QString& column);

// Keeps a widget disabled, with a tooltip saying why, whatever a command bar
// or a rule later does with its enabled state: its window comes with a later
// version.
void tenirDesactive(QWidget* widget, const QString& raison);

// Keeps a widget disabled whenever `desactive` says so, whatever a command
// bar later does with its enabled state; otherwise its state is left alone.
void tenirDesactiveSi(QWidget* widget, std::function<bool()> desactive);

// The current user's right of that name, as RecordForm::setRights asks it.
// A name that is not one of the rights is a fault of the form's code: it
// throws std::logic_error naming it.
bool droitUtilisateur(const QString& right);

// The commands of a register go by the names of their rights: "Ajoutter",
// "Modifier" and "Supprimer" become <prefixe>_Ajoutter, <prefixe>_Modifier and
// <prefixe>_Supprimer, each allowed by the right <prefixeDroits>_... (the same
// names when prefixeDroits is empty); "Fermer" becomes "Quitter"; the rights
// asked are the current user's.
void nommerCommandes(tulm::widgets::RecordForm& form, const QString& prefixe, const QString& prefixeDroits = {});

// A read-only label showing a field of the bound row.
QLabel* etiquette(const QString& objectName, const QString& field);

// Makes a line edit (or an editable combo box) turn what is typed into capitals.
void majuscules(QWidget* editor);

// The group box of a record page group, named for rules and tests.
QGroupBox* boite(tulm::widgets::RecordPage* group, const QString& objectName);

// A titled group of fields (field name, caption) on a record page; returns
// its box, named objectName.
using Champs = QList<std::pair<QString, QString>>;
QGroupBox* groupeChamps(tulm::widgets::RecordPage* page, const QString& titre, const QString& objectName,
                        const Champs& champs);

// The fiscal identifiers shared by clients and debtors.
const Champs& champsFiscaux();

} // namespace tulm::casework
