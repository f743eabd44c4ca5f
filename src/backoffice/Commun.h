#pragma once

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QHBoxLayout;
class QPushButton;

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db
namespace tulm::report {
class ReportDataset;
class ReportDataRegistry;
class ReportTemplate;
} // namespace tulm::report

// Pieces the back-office windows share.
namespace tulm::backoffice {

// The current user's right of that name. A name that is not a right is a
// fault of the window's code: std::logic_error.
bool droit(const QString& nom);

// The first column of every row of a query of the program's own, as text.
QStringList colonne(tulm::db::Connection& c, const QString& sql);

// The bar of a period over a list: "Date Debut" D1 (01/01/2000), "Date Fin"
// D2 (01/01/3000) and "Filtrer" (B_Filter), which runs `filtrer`.
QHBoxLayout* barrePeriode(QWidget* owner, QDateEdit*& D1, QDateEdit*& D2, std::function<void()> filtrer);
// Reads a period's rows again behind the loading splash: closes the
// dataset, lets `parametres` set the period, opens it; a failing open leaves
// the list empty, without a message.
void relirePeriode(tulm::db::Dataset& d, const std::function<void()>& parametres);
// The list of the months 1 to 12 (each item's data its number), none chosen.
QComboBox* listeMois();
// The labels of the agency's bank accounts (the data module's Compte).
void remplirComptes(QComboBox* liste);

// Scanned receipts and staff photos: "<sousDossier>/<num>.jpg" under the
// office's shared folder (the setting of the shared template folder), else
// under the local BASE folder beside the program. Always these plain names,
// whatever document folder another window opened last.
QString cheminImage(const QString& sousDossier, qint64 num);
// Copies the chosen picture over the file of `destination` (its folder made
// when missing); false when it could not.
bool copierImage(const QString& source, const QString& destination);
// Hands a file to the desktop's program for it. Tests replace the opener.
using Ouvreur = std::function<bool(const QString& chemin)>;
void setOuvreur(Ouvreur ouvreur);
bool ouvrirFichier(const QString& chemin);

// Datasets a printed template reads: the window's own, then the agency's
// details (never the mail password) added by apercu().
using Donnees = std::vector<std::shared_ptr<tulm::report::ReportDataset>>;

// Lays out the template of `chemin` over the datasets and the agency's
// details and shows the preview; pictures named in `images` go to the
// template's picture objects of those names. A template that cannot be
// read is said (Messages) and nothing is shown.
void apercu(QWidget* owner, const QString& chemin, const QString& dossierImages, const Donnees& donnees,
            const QMap<QString, QImage>& images = {});
// The same for a template built by the window itself; `titre` names the preview.
void apercuModele(QWidget* owner, const tulm::report::ReportTemplate& modele, const QString& titre,
                  const QString& dossierImages, const Donnees& donnees, const QMap<QString, QImage>& images = {});
// Print through the report picker: the agency's details are opened for the
// time of the print; nothing happens when the picker is cancelled.
void imprimerParChoix(QWidget* owner, const std::function<Donnees()>& donnees,
                      const std::function<QMap<QString, QImage>()>& images = {});

// The small entry dialogs of the back office: captioned fields one under the
// other, "Valider" (OK) and "Annuler" (Cancel), Enter moving to the next
// field except inside a multi-line note, Escape pressing "Annuler".
class DialogueBureau : public QDialog {
    Q_OBJECT
public:
    QPushButton* Valider;
    QPushButton* Annuler;

protected:
    DialogueBureau(QWidget* owner, const QString& objectName, const QString& caption);
    // Adds a captioned row; the widget is named `name` and, with a field,
    // bound to that field of the dataset given to lier().
    QWidget* ajouter(const QString& caption, QWidget* widget, const QString& name, const QString& field = {});
    // An editor suited to the field's type, bound to it.
    QWidget* ajouterChamp(const QString& caption, const tulm::db::Dataset& dataset, const QString& field);
    void lier(tulm::db::Dataset& dataset);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFormLayout* m_champs;
};

} // namespace tulm::backoffice
