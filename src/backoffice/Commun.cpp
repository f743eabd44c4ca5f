/*
 * Helpers shared by the back-office windows: period bars, rate columns and editors, picture files
 * and printing. Printing follows one path: imprimerParChoix lets the user pick a template, apercu
 * loads it from its file, and apercuModele lays it out and shows the preview modally. A window
 * with its own template enters at apercuModele. Rights, bank accounts and agency details come from
 * the global Data1, which has to exist before those helpers run.
 */
#include "backoffice/Commun.h"

#include "core/ReportFolders.h"
#include "sys/Settings.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_Data1.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Money.h"
#include "report/ReportData.h"
#include "report/ReportExpression.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <stdexcept>
#include <tuple>

using namespace Qt::StringLiterals;
using tulm::core::ReportFolders;
using tulm::db::Dataset;

namespace tulm::backoffice {

bool droit(const QString& nom)
{
    // right() gives a null pointer for a name it does not know, so a misspelt right stops with an
    // exception instead of passing for a refused one.
    const bool* r = Data1->right(nom);
    if (!r)
        throw std::logic_error("unknown right " + nom.toStdString());
    return *r;
}

// The SQL runs as it stands with nothing bound, so it must not carry values typed by a user. No
// rows give an empty list, and a NULL keeps its place as an empty string.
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

void ajouterPeriode(QWidget* owner, QHBoxLayout* barre, tulm::widgets::DateEdit*& D1, const QString& du, tulm::widgets::DateEdit*& D2,
                    const QString& au)
{
    // The tuples hold the addresses of the caller's pointers, so the loop fills D1 and D2
    // themselves. Both are valid once this returns.
    for (auto [edit, name, caption, initiale] : {std::tuple{&D1, u"D1"_s, du, QDate(2000, 1, 1)},
                                                 std::tuple{&D2, u"D2"_s, au, QDate(3000, 1, 1)}}) {
        *edit = new tulm::widgets::DateEdit(initiale, owner);
        (*edit)->setObjectName(name);
        barre->addWidget(new QLabel(caption, owner));
        barre->addWidget(*edit);
    }
}

QHBoxLayout* barrePeriode(QWidget* owner, tulm::widgets::DateEdit*& D1, tulm::widgets::DateEdit*& D2, std::function<void()> filtrer)
{
    auto* barre = new QHBoxLayout;
    ajouterPeriode(owner, barre, D1, u"Date Debut"_s, D2, u"Date Fin"_s);
    auto* bouton = new QPushButton(u"Filtrer"_s, owner);
    bouton->setObjectName(u"B_Filter"_s);
    // Without this, Enter in a field of a dialog could press the button.
    bouton->setAutoDefault(false);
    QObject::connect(bouton, &QPushButton::clicked, owner,
                     [filtrer = std::move(filtrer)] { tulm::widgets::runGuarded(filtrer); });
    barre->addWidget(bouton);
    barre->addStretch(1);
    // The bar has no parent yet: the caller must add it to a layout, which then owns it.
    return barre;
}

void relirePeriode(Dataset& d, const std::function<void()>& parametres)
{
    tulm::widgets::AfficherChargement(true, u"Chargement.."_s);
    // Closed before the parameters change, so the open below runs with the new ones and the old
    // rows are gone even when it fails.
    d.close();
    parametres();
    try {
        d.open();
    } catch (...) {
        // The list stays empty.
    }
    tulm::widgets::AfficherChargement(false);
}

QComboBox* listeMois()
{
    auto* mois = new QComboBox;
    for (int m = 1; m <= 12; ++m)
        mois->addItem(QString::number(m), m);
    // A combo box selects the first item added to it, so the choice is cleared after the loop.
    // Until the user picks a month, currentData() is an invalid QVariant.
    mois->setCurrentIndex(-1);
    return mois;
}

void remplirComptes(QComboBox* liste)
{
    // Clearing and refilling would otherwise signal index changes to the window as if the user had
    // chosen an account. The rows are those Compte already holds; it is not read again here.
    const QSignalBlocker b(liste);
    liste->clear();
    const Dataset& c = Data1->Compte;
    const int i = c.fieldIndex(u"LIBELE_COMPTE");
    for (int row = 0; row < c.recordCount(); ++row)
        liste->addItem(c.value(row, i).toString());
}

QString cheminImage(const QString& sousDossier, qint64 num)
{
    // The office's share when one is set, else the data folder: never the
    // program's own folder, which may be read-only and is replaced by an update.
    QString base = ReportFolders::sharedFolder();
    if (base.isEmpty())
        base = sys::Settings().value(sys::keys::Data_Folder);
    // With the subfolder "photos" and the number 12 this gives "photos/12.jpg" under the base. The
    // file need not exist.
    return QDir(base).filePath(sousDossier + u'/' + QString::number(num) + u".jpg"_s);
}

bool copierImage(const QString& source, const QString& destination)
{
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return false;
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // A copy beside the target first: the old picture stays when the copy fails.
    const QString provisoire = destination + u".part"_s;
    // QFile::copy refuses to overwrite, so a partial file left by an earlier attempt would block
    // each later copy.
    QFile::remove(provisoire);
    if (!QFile::copy(source, provisoire))
        return false;
    // QFile::rename does not overwrite either, so the old picture goes first, once the new one is
    // complete beside it. This order also allows the destination itself to be chosen as the
    // source.
    QFile::remove(destination);
    return QFile::rename(provisoire, destination);
}

namespace {
Ouvreur& ouvreur()
{
    // Created at first use and then kept for the whole run; the returned reference is what lets
    // setOuvreur replace it.
    static Ouvreur o = [](const QString& chemin) { return QDesktopServices::openUrl(QUrl::fromLocalFile(chemin)); };
    return o;
}
} // namespace

void setOuvreur(Ouvreur o)
{
    // An empty function must not be passed: the next ouvrirFichier would throw
    // std::bad_function_call.
    ouvreur() = std::move(o);
}

bool ouvrirFichier(const QString& chemin)
{
    return ouvreur()(chemin);
}

namespace {

// The agency's details, open for the time of a print when they were not.
struct SocieteOuverte {
    Dataset& d = Data1->societe;
    // Read before the constructor opens d, so it must stay ahead of that call. When
    // imprimerParChoix already holds a guard, the one in apercuModele finds the dataset active and
    // leaves the closing to the outer one.
    bool garder = d.isActive();
    SocieteOuverte() { d.open(); }
    ~SocieteOuverte()
    {
        if (!garder)
            d.close();
    }
};

} // namespace

void apercu(QWidget* owner, const QString& chemin, const QString& dossierImages, const Donnees& donnees,
            const QMap<QString, QImage>& images)
{
    tulm::report::ReportTemplate modele;
    try {
        tulm::report::ReportTemplate::Options options;
        options.pictureFolder = dossierImages;
        modele = tulm::report::ReportTemplate::load(chemin, options);
    } catch (const tulm::report::ReportError& e) {
        tulm::widgets::Messages::critical(e.message());
        return;
    }
    // The preview is titled after the file without its last suffix: "recu.v2.ext" becomes
    // "recu.v2".
    apercuModele(owner, modele, QFileInfo(chemin).completeBaseName(), dossierImages, donnees, images);
}

void apercuModele(QWidget* owner, const tulm::report::ReportTemplate& modele, const QString& titre,
                  const QString& dossierImages, const Donnees& donnees, const QMap<QString, QImage>& images)
{
    const SocieteOuverte ouverte;
    Dataset& societe = ouverte.d;
    std::vector<tulm::report::LaidOutPage> pages;
    try {
        tulm::report::ReportDataRegistry registre;
        for (const auto& d : donnees)
            registre.add(d);
        // Fields that reportDatasetFields does not list are hidden from the template. Working from
        // the permitted names means a column added to the table stays hidden until it is listed
        // there.
        QStringList caches;
        const QStringList offerts = Data1->reportDatasetFields(u"B_societe"_s);
        for (const auto& f : societe.fields())
            if (!offerts.contains(f.name, Qt::CaseInsensitive))
                caches << f.name;
        registre.add(tulm::report::ReportDataset::fromDataset(u"B_societe"_s, societe,
                                                               tulm::report::RowRange::AllRows, caches));
        tulm::report::LayoutOptions layout;
        layout.pictureFolder = dossierImages;
        layout.pictures = images;
        pages = tulm::report::ReportLayout::layout(modele, registre, layout);
    } catch (const tulm::report::ReportError& e) {
        tulm::widgets::Messages::critical(e.message());
        return;
    }
    // The pages are complete before the preview is built, so a layout error never leaves a
    // half-filled window open.
    tulm::report::ReportPreview preview(std::move(pages), titre, owner);
    tulm::widgets::ModalRunner::run(preview);
}

void imprimerParChoix(QWidget* owner, const std::function<Donnees()>& donnees,
                      const std::function<QMap<QString, QImage>()>& images)
{
    const SocieteOuverte ouverte;
    TF_Appel_Rapport picker(owner);
    if (tulm::widgets::ModalRunner::run(picker) != QDialog::Accepted)
        return;
    const QString chemin = picker.cheminChoisi();
    if (chemin.isEmpty())
        return;
    // The callbacks run after the choice, so cancelling reads no data. They may run in either
    // order, so neither may depend on the other.
    apercu(owner, chemin, picker.dossier(), donnees(), images ? images() : QMap<QString, QImage>());
}

QString texteTaux(const QVariant& taux, const QString& format)
{
    if (taux.isNull())
        return {};
    return tulm::report::formatValue(taux, format);
}

void colonneTaux(tulm::widgets::DataGrid* grille, const QString& champ, const QString& format)
{
    // The format is captured by value because the grid calls the function long after this one has
    // returned.
    grille->setColumnFormat(champ, [format](const QVariant& taux) { return texteTaux(taux, format); });
}

namespace {

// Keeps a rate's editor in its display form while it has not the focus:
// whatever puts the plain value in it (the field binder at every move or
// re-read) is followed by the display form, and the focus brings back
// the plain value to type over.
class AffichageTaux final : public QObject {
public:
    // The editor is the parent and so deletes this object with itself.
    AffichageTaux(QLineEdit* editeur, const QString& format) : QObject(editeur), m_editeur(editeur), m_format(format)
    {
        editeur->installEventFilter(this);
        // textChanged catches values set by code, editingFinished the moment the user leaves the
        // field.
        connect(editeur, &QLineEdit::textChanged, this, [this] { formater(); });
        connect(editeur, &QLineEdit::editingFinished, this, [this] { formater(); });
        formater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The plain value comes back only if the display form is still shown; other text is left
        // alone. The event then goes on to the editor as usual.
        if (watched == m_editeur && event->type() == QEvent::FocusIn && !m_affiche.isEmpty()
            && m_editeur->text() == m_affiche) {
            m_affiche.clear();
            m_editeur->setText(m_brut);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void formater()
    {
        const QString texte = m_editeur->text();
        // The last test ends the recursion: the setText below fires textChanged, which calls this
        // again with the display form. So m_affiche must be set before setText.
        if (m_editeur->hasFocus() || texte.isEmpty() || texte == m_affiche)
            return;
        const auto taux = tulm::db::Money::parse(texte);
        // Text that is not a number stays as it was typed.
        if (!taux)
            return;
        // With "###.00%", the text "19" is kept in m_brut while the editor shows "19.00%".
        m_brut = texte;
        m_affiche = texteTaux(QVariant::fromValue(*taux), m_format);
        m_editeur->setText(m_affiche);
    }

    QLineEdit* m_editeur;
    QString m_format;
    QString m_brut;    // the plain value the display form stands for
    QString m_affiche; // the display form shown, empty when none
};

} // namespace

void editeurTaux(QLineEdit* editeur, const QString& format)
{
    new AffichageTaux(editeur, format);
}

} // namespace tulm::backoffice
