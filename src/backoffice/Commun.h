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
namespace tulm::widgets {
class DateEdit;
}
class QHBoxLayout;
class QLineEdit;

namespace tulm::db {
class Connection;
class Dataset;
} // namespace tulm::db
namespace tulm::widgets {
class DataGrid;
} // namespace tulm::widgets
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

// Adds the two dates of a period to a bar: caption `du`, D1 (01/01/2000),
// caption `au`, D2 (01/01/3000), "dd/MM/yyyy" with a calendar.
void ajouterPeriode(QWidget* owner, QHBoxLayout* barre, tulm::widgets::DateEdit*& D1, const QString& du, tulm::widgets::DateEdit*& D2,
                    const QString& au);
// The bar of a period over a list: "Date Debut" D1 (01/01/2000), "Date Fin"
// D2 (01/01/3000) and "Filtrer" (B_Filter), which runs `filtrer`.
QHBoxLayout* barrePeriode(QWidget* owner, tulm::widgets::DateEdit*& D1, tulm::widgets::DateEdit*& D2, std::function<void()> filtrer);
// Reads a period's rows again behind the loading splash: closes the
// dataset, lets `parametres` set the period, opens it; a failing open leaves
// the list empty, without a message.
void relirePeriode(tulm::db::Dataset& d, const std::function<void()>& parametres);
// A rate in percent written with `format`, "###.00%" or ".00%" (19 is
// "19.00%", 0.5 is ".50%"); NULL is empty.
QString texteTaux(const QVariant& taux, const QString& format);
// The rates of a grid's column shown that way.
void colonneTaux(tulm::widgets::DataGrid* grille, const QString& champ, const QString& format);
// A rate's editor shows it that way while the user is not typing in it;
// typing starts from the plain number.
void editeurTaux(QLineEdit* editeur, const QString& format);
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

} // namespace tulm::backoffice
