/*
 * Runs the update window and the periodic background check that opens it. Checks and downloads run
 * on threads started by lancerTravail and post their results through surInterface, since widgets
 * may be touched only on the interface thread. Appliquer receives a plan from Verifier or Montrer,
 * shows it and starts the download if it has an origin; AfficherProgression follows that download
 * and Terminer hands the file to the installer. FOccupe keeps the window open and refuses another
 * plan meanwhile. ArreterMiseAJour raises the stop flag and joins the threads when the application
 * quits.
 */
#include "update/U_MiseAJour.h"

#include "core/ProgrammePrincipal.h"
#include "core/U_PRINCIPAL.h"
#include "sys/VersionStamp.h"
#include "widgets/ModalRunner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tulm::update;

// The open window, or null. It does not own it: FenetreVerification and Montrer set it and the
// destructor clears it.
TFicheMiseAJour* FicheMiseAJour = nullptr;
QString ServeurMiseAJour;
bool MiseAJourAutoDemarree = false;

const QColor TFicheMiseAJour::Vert = QColor(0, 128, 0);
const QColor TFicheMiseAJour::Rouge = QColor(255, 0, 0);
const QColor TFicheMiseAJour::Gris = QColor(128, 128, 128);

namespace {

// The background threads of the update, joined at program exit.
std::mutex s_travauxMutex;
std::vector<std::thread> s_travaux;
bool s_arretBranche = false;

void lancerTravail(std::function<void()> travail)
{
    std::lock_guard lock(s_travauxMutex);
    // Connected once, at the first call made while the application object exists; a call before
    // that still starts its thread.
    if (!s_arretBranche && QCoreApplication::instance()) {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { ArreterMiseAJour(); });
        s_arretBranche = true;
    }
    s_travaux.emplace_back(std::move(travail));
}

// Runs f on the user-interface thread.
void surInterface(std::function<void()> f)
{
    // Always queued, even from the interface thread, so f runs later and must not count on objects
    // that may be gone by then.
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

QFont police(const QString& famille, int points, bool gras = false)
{
    QFont f(famille);
    f.setPointSize(points);
    f.setBold(gras);
    return f;
}

QLabel* legende(const QString& texte, QWidget* parent, int points = 8)
{
    auto* l = new QLabel(texte, parent);
    l->setFont(police(u"Segoe UI"_s, points));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, TFicheMiseAJour::Gris);
    l->setPalette(p);
    return l;
}

QLineEdit* champVersion(QWidget* parent, const QString& nom)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(nom);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(164);
    QFont f(u"Arial"_s);
    f.setPixelSize(14);
    f.setBold(true);
    e->setFont(f);
    return e;
}

void colorer(QWidget* w, const QColor& couleur)
{
    // QLineEdit draws its text with the Text role and QLabel with WindowText, so both are set.
    QPalette p = w->palette();
    p.setColor(QPalette::Text, couleur);
    p.setColor(QPalette::WindowText, couleur);
    w->setPalette(p);
}

} // namespace

// --- the window ---------------------------------------------------------------------

TFicheMiseAJour::TFicheMiseAJour(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FicheMiseAJour"_s);
    setWindowTitle(u"Télécharger Mise a Jour"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont f(u"Arial"_s);
    f.setPixelSize(15);
    f.setBold(true);
    setFont(f);
    setFixedSize(449, 515);
    QElapsedTimer depart;
    depart.start();
    Horloge = [depart] { return depart.elapsed(); };

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The program file's name.
    auto* haut = new QHBoxLayout;
    haut->setContentsMargins(8, 6, 8, 6);
    haut->addWidget(new QLabel(u"Logiciel :"_s, this));
    FLogiciel = new QLineEdit(QFileInfo(ConfigMiseAJour().programme).fileName(), this);
    FLogiciel->setObjectName(u"FLogiciel"_s);
    FLogiciel->setReadOnly(true);
    FLogiciel->setEnabled(false);
    FLogiciel->setAlignment(Qt::AlignCenter);
    FLogiciel->setFixedWidth(249);
    haut->addWidget(FLogiciel);
    haut->addStretch();
    page->addLayout(haut);

    // The versions.
    auto* versions = new QGridLayout;
    versions->setContentsMargins(8, 8, 8, 8);
    versions->setHorizontalSpacing(8);
    const auto ligne = [&](int rang, const QString& texte, const QString& nom) {
        versions->addWidget(new QLabel(texte, this), rang, 0);
        QLineEdit* e = champVersion(this, nom);
        versions->addWidget(e, rang, 1, Qt::AlignLeft);
        return e;
    };
    FApplication = ligne(0, u"Version Application :"_s, u"FApplication"_s);
    FUpdates = ligne(1, u"Version Updates :"_s, u"FUpdates"_s);
    FServeur = ligne(2, u"Version Server :"_s, u"FServeur"_s);
    FSite = ligne(3, u"Version Site :"_s, u"FSite"_s);
    FDateSite = ligne(4, u"Version Site Date :"_s, u"FDateSite"_s);
    versions->setColumnStretch(2, 1);
    page->addLayout(versions);
    FApplication->setText(tulm::sys::VersionFichier(ConfigMiseAJour().programme));

    // The download.
    FCorps = new QFrame(this);
    FCorps->setObjectName(u"FCorps"_s);
    FCorps->setFrameShape(QFrame::StyledPanel);
    auto* corps = new QGridLayout(FCorps);
    corps->setContentsMargins(8, 10, 8, 0);
    corps->addWidget(legende(u"Vitesse"_s, FCorps), 0, 0);
    corps->addWidget(legende(u"Téléchargé"_s, FCorps), 0, 1);
    corps->addWidget(legende(u"Taille Totale"_s, FCorps), 0, 2);
    const auto valeur = [&](const QString& texte, const QString& nom, int colonne) {
        auto* l = new QLabel(texte, FCorps);
        l->setObjectName(nom);
        l->setFont(police(u"Segoe UI"_s, 11));
        corps->addWidget(l, 1, colonne);
        return l;
    };
    FVitesse = valeur(u"0.0 KB/s"_s, u"FVitesse"_s, 0);
    {
        QPalette p = FVitesse->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
        FVitesse->setPalette(p);
    }
    FTelecharge = valeur(u"0 KB"_s, u"FTelecharge"_s, 1);
    FTaille = valeur(u"- -"_s, u"FTaille"_s, 2);
    corps->addWidget(legende(u"Progression Threads"_s, FCorps), 2, 0);
    FNbFils = new QLabel(FCorps);
    FNbFils->setObjectName(u"FNbFils"_s);
    corps->addWidget(FNbFils, 2, 1);
    FZone = new QScrollArea(FCorps);
    FZone->setObjectName(u"FZone"_s);
    FZone->setFrameShape(QFrame::NoFrame);
    FZone->setWidgetResizable(true);
    FZone->setFixedHeight(170);
    m_zoneBarres = new QWidget(FZone);
    m_lignesBarres = new QVBoxLayout(m_zoneBarres);
    m_lignesBarres->setContentsMargins(0, 0, 0, 0);
    m_lignesBarres->setSpacing(6);
    // This stretch must stay the last item: AfficherProgression removes the rows before it and
    // inserts new ones ahead of it.
    m_lignesBarres->addStretch();
    FZone->setWidget(m_zoneBarres);
    corps->addWidget(FZone, 3, 0, 1, 3);
    FEtat = legende(u"Prêt"_s, FCorps, 9);
    FEtat->setObjectName(u"FEtat"_s);
    corps->addWidget(FEtat, 4, 0, 1, 3);
    page->addWidget(FCorps, 1);

    FBarre = new QProgressBar(this);
    FBarre->setObjectName(u"FBarre"_s);
    FBarre->setRange(0, 100);
    FBarre->setValue(0);
    FBarre->setFixedHeight(25);
    FBarre->setAlignment(Qt::AlignCenter);
    QFont fb(u"Arial"_s);
    fb.setPixelSize(12);
    fb.setBold(true);
    FBarre->setFont(fb);
    // 6017037 = 0x5BD08D as a BGR colour value: RGB(0x8D, 0xD0, 0x5B).
    FBarre->setStyleSheet(u"QProgressBar { border: 1px solid #808080; color: black; }"
                          "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                          " stop:0 #8DD05B, stop:1 #4E9A2A); }"_s);
    page->addWidget(FBarre);
}

TFicheMiseAJour::~TFicheMiseAJour()
{
    if (FicheMiseAJour == this)
        FicheMiseAJour = nullptr;
}

// While FOccupe is set the window must stay, because Terminer reports the outcome in it.
void TFicheMiseAJour::closeEvent(QCloseEvent* event)
{
    if (FOccupe)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject without a close event, so it needs the same test.
void TFicheMiseAJour::reject()
{
    if (!FOccupe)
        QDialog::reject();
}

void TFicheMiseAJour::AfficherEtat(const QString& texte, const QColor& couleur)
{
    FEtat->setText(texte);
    colorer(FEtat, couleur);
}

void TFicheMiseAJour::AfficherVersion(QLineEdit* edit, const QString& version, const TPlan& plan)
{
    edit->setText(version);
    colorer(edit, EstPlusRecente(plan.Applicable, version) ? Rouge : Vert);
}

void TFicheMiseAJour::AfficherPlan(const TPlan& plan)
{
    AfficherVersion(FApplication, plan.Locale, plan);
    AfficherVersion(FUpdates, plan.Updates, plan);
    AfficherVersion(FServeur, plan.Serveur, plan);
    AfficherVersion(FSite, plan.Site, plan);
    FDateSite->setText(plan.DateSite);
}

// Shows the plan, then starts the download if it has an origin. A plan that comes while one is
// being downloaded or installed is dropped, so no second download runs from this window.
void TFicheMiseAJour::Appliquer(const TPlan& plan)
{
    if (FOccupe)
        return;
    AfficherPlan(plan);
    if (plan.Origine != TOrigine::oAucune) {
        FOccupe = true;
        FBarre->setValue(0);
        FDebut = FDernier = Horloge();
        FDernierRecu = 0;
        AfficherEtat(u"Téléchargement de la version "_s + plan.Applicable + u"..."_s, Vert);
        // The window may be destroyed before a queued call runs. The pointer is tested only inside
        // surInterface, on the thread that also destroys the window, so it cannot vanish between
        // the test and the call.
        const QPointer<TFicheMiseAJour> fenetre(this);
        // A copy, so the thread does not read the shared object while the interface thread may
        // change it.
        const Config config = ConfigMiseAJour();
        lancerTravail([fenetre, plan, config] {
            const Progression progression = [fenetre](const QList<int>& pourcents, qint64 taille, qint64 recu) {
                surInterface([fenetre, pourcents, taille, recu] {
                    if (fenetre)
                        fenetre->AfficherProgression(pourcents, taille, recu);
                });
            };
            QString erreur;
            bool succes = false;
            // An exception must not leave the thread, and Terminer has to run in either case:
            // until it does, FOccupe keeps the window from closing.
            try {
                succes = PreparerMiseAJour(plan, config, progression, &erreur);
            } catch (const std::exception& e) {
                erreur = QString::fromUtf8(e.what());
            }
            surInterface([fenetre, succes, erreur, plan] {
                if (fenetre)
                    fenetre->Terminer(succes, erreur, plan);
            });
        });
    } else if (!plan.Site.isEmpty()) {
        AfficherEtat(u"Le logiciel est à jour."_s, Vert);
    } else {
        AfficherEtat(u"Impossible de joindre le site TULM SOFT."_s, Rouge);
    }
}

void TFicheMiseAJour::Verifier()
{
    AfficherEtat(u"Vérification..."_s, Gris);
    const QPointer<TFicheMiseAJour> fenetre(this);
    const Config config = ConfigMiseAJour();
    const QString serveur = ServeurMiseAJour;
    // Unlike a download, a check does not set FOccupe, so the window can be closed meanwhile. If
    // CalculerPlan throws, the default plan is still handed to Appliquer, so that the checking
    // text does not stay.
    lancerTravail([fenetre, config, serveur] {
        TPlan plan;
        try {
            plan = CalculerPlan(serveur, config);
        } catch (const std::exception&) {
        }
        surInterface([fenetre, plan] {
            if (fenetre)
                fenetre->Appliquer(plan);
        });
    });
}

void TFicheMiseAJour::AfficherProgression(const QList<int>& pourcents, qint64 taille, qint64 recu)
{
    if (pourcents.size() != FBarres.size()) {
        // Stops at 1 to keep the closing stretch. A layout does not own its widgets, so each label
        // and bar is deleted by hand before its item.
        while (m_lignesBarres->count() > 1) {
            QLayoutItem* item = m_lignesBarres->takeAt(0);
            if (QLayout* l = item->layout()) {
                while (QLayoutItem* w = l->takeAt(0)) {
                    delete w->widget();
                    delete w;
                }
            }
            delete item;
        }
        FBarres.clear();
        for (qsizetype i = 0; i < pourcents.size(); ++i) {
            auto* rang = new QHBoxLayout;
            rang->addWidget(legende(u"#"_s + QString::number(i + 1), m_zoneBarres, 7));
            auto* barre = new QProgressBar(m_zoneBarres);
            barre->setObjectName(u"FBarres"_s + QString::number(i));
            barre->setRange(0, 100);
            barre->setFixedSize(393, 14);
            barre->setTextVisible(false);
            rang->addWidget(barre);
            rang->addStretch();
            m_lignesBarres->insertLayout(int(i), rang);
            FBarres.append(barre);
        }
        FNbFils->setText(QString::asprintf("%d threads", int(pourcents.size())));
    }
    for (qsizetype i = 0; i < pourcents.size(); ++i)
        FBarres[i]->setValue(pourcents[i]);
    FTelecharge->setText(FormaterTaille(recu));
    FTaille->setText(FormaterTaille(taille));
    if (taille > 0)
        FBarre->setValue(int(recu * 100 / taille));
    const qint64 maintenant = Horloge();
    const qint64 ecoule = maintenant - FDernier;
    // The speed is refreshed only after 500 ms; earlier reports leave FDernier alone, so the span
    // keeps growing. 1048576 bytes more in 500 ms gives 2097152 bytes/s, shown as 2.00 MB/s.
    if (ecoule >= 500) {
        const double vitesse = double(recu - FDernierRecu) / (double(ecoule) / 1000.0);
        FVitesse->setText(FormaterTaille(qint64(std::nearbyint(vitesse))) + u"/s"_s);
        FDernier = maintenant;
        FDernierRecu = recu;
    }
}

void TFicheMiseAJour::Terminer(bool succes, const QString& erreur, const TPlan& plan)
{
    if (succes) {
        FBarre->setValue(100);
        AfficherEtat(u"Installation... le programme va redémarrer."_s, Vert);
        // Painted now, because Installer works on this thread and on success ends the process, so
        // a queued repaint would not be shown. FOccupe stays set, so the window cannot be closed
        // meanwhile.
        repaint();
        Installer(plan.CheminUpdates);
    } else {
        FOccupe = false;
        AfficherEtat(erreur, Rouge);
    }
}

void TFicheMiseAJour::Installer(const QString& nouveau)
{
    // The qualified name is required: the member function of the same name would hide the free
    // one.
    const QString echec = tulm::update::Installer(nouveau, ConfigMiseAJour(), ActionsMiseAJour());
    if (echec.isEmpty())
        return; // the process ends (or, in a test, pretends to)
    FOccupe = false;
    AfficherEtat(echec, Rouge);
}

// --- entry points -----------------------------------------------------------------

namespace tulm::update {

// Read from the settings at the first call. It is returned by reference, so a change made through
// it holds for the rest of the run; the background threads work on copies.
Config& ConfigMiseAJour()
{
    static Config config = Config::depuisReglages();
    return config;
}

ActionsInstallation& ActionsMiseAJour()
{
    static ActionsInstallation actions = ActionsInstallation::parDefaut();
    return actions;
}

// Returns a new window that already checks, owned by the caller, or null when one is open, which
// is then brought to the front. Callers must expect null.
std::unique_ptr<TFicheMiseAJour> FenetreVerification()
{
    if (FicheMiseAJour) {
        FicheMiseAJour->raise();
        FicheMiseAJour->activateWindow();
        return nullptr;
    }
    auto fenetre = std::make_unique<TFicheMiseAJour>(F_PRINCIPAL);
    FicheMiseAJour = fenetre.get();
    fenetre->Verifier();
    return fenetre;
}

void Montrer(const TPlan& plan, bool appliquer)
{
    // One window at a time: an open one receives the plan, and this returns at once instead of
    // waiting for it to close.
    if (FicheMiseAJour) {
        if (appliquer)
            FicheMiseAJour->Appliquer(plan);
        FicheMiseAJour->raise();
        FicheMiseAJour->activateWindow();
        return;
    }
    std::unique_ptr<TFicheMiseAJour> fenetre;
    if (appliquer) {
        fenetre = std::make_unique<TFicheMiseAJour>(F_PRINCIPAL);
        FicheMiseAJour = fenetre.get();
        fenetre->Appliquer(plan);
    } else {
        fenetre = FenetreVerification();
    }
    tulm::widgets::ModalRunner::run(*fenetre);
}

void VerifierMiseAJour()
{
    Montrer(TPlan{}, false);
}

void DemarrerMiseAJourAuto(const QString& serveur)
{
    // Set on every call, for later manual checks; the loop below keeps the name from the call that
    // started it.
    ServeurMiseAJour = serveur;
    if (MiseAJourAutoDemarree)
        return;
    MiseAJourAutoDemarree = true;
    const Config config = ConfigMiseAJour();
    // Done before the thread starts, so it cannot take away the temporary files of the automatic
    // download.
    SupprimerAncienProgramme(config.programme);
    lancerTravail([serveur, config] {
        // The first check runs at once; after that Patienter sets the pace, and its false return
        // ends the thread.
        do {
            try {
                const TPlan plan = CalculerPlan(serveur, config);
                if (plan.Origine != TOrigine::oAucune) {
                    // A synchronous call: the next check waits while the window stays open.
                    auto fait = std::make_shared<std::promise<void>>();
                    // The promise is shared because this thread may return on a stop while the
                    // queued call still waits to run and set it.
                    std::future<void> attente = fait->get_future();
                    surInterface([plan, fait] {
                        try {
                            Montrer(plan, true);
                        } catch (...) {
                        }
                        // Reached even when Montrer throws, otherwise the thread would wait until
                        // the program stops.
                        fait->set_value();
                    });
                    // A plain wait would block for ever at exit: ArreterMiseAJour holds the
                    // interface thread in join, so the queued call can no longer run. Looking at
                    // the stop flag every 20 ms breaks that circle.
                    while (attente.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                        if (ArretMiseAJour().load())
                            return;
                    }
                }
            } catch (...) {
                // Tried again at the next check.
            }
        } while (Patienter(config.periodeVerificationMs));
    });
}

void ArreterMiseAJour()
{
    // Raised before the joins, or they would wait for loops that have no reason to end.
    ArretMiseAJour() = true;
    std::vector<std::thread> travaux;
    {
        // The list is emptied under the lock and joined outside it, so lancerTravail is not
        // blocked meanwhile and a second call does not join the same threads again.
        std::lock_guard lock(s_travauxMutex);
        travaux.swap(s_travaux);
    }
    for (std::thread& t : travaux) {
        if (t.joinable())
            t.join();
    }
}

void InscrireMiseAJour()
{
    // The factory returns null when the window is already open, as FenetreVerification has then
    // raised it.
    TF_PRINCIPAL::registerForm(u"TFicheMiseAJour"_s, [](QWidget*) -> std::unique_ptr<QDialog> {
        return FenetreVerification();
    });
    core::InscrireMiseAJourAuto([](const QString& serveur) { DemarrerMiseAJourAuto(serveur); });
}

} // namespace tulm::update
