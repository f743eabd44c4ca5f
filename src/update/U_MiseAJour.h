#pragma once

#include "update/Installation.h"

#include <QColor>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The update window: the versions of the plan, the download with one bar per
// range, the status line. Closing it is refused while it fetches or installs.
class TFicheMiseAJour : public QDialog {
    Q_OBJECT
public:
    explicit TFicheMiseAJour(QWidget* parent = nullptr); // Creer
    ~TFicheMiseAJour() override;

    // Shows a plan and, when an update applies, starts fetching it.
    void Appliquer(const tulm::update::TPlan& plan);
    void AfficherPlan(const tulm::update::TPlan& plan);
    void AfficherVersion(QLineEdit* edit, const QString& version, const tulm::update::TPlan& plan);
    void AfficherEtat(const QString& texte, const QColor& couleur);
    void AfficherProgression(const QList<int>& pourcents, qint64 taille, qint64 recu);
    void Terminer(bool succes, const QString& erreur, const tulm::update::TPlan& plan);
    void Installer(const QString& nouveau);
    // The check of the window's own (Montrer without a plan).
    void Verifier();

    QLineEdit* FLogiciel;
    QLineEdit* FApplication;
    QLineEdit* FUpdates;
    QLineEdit* FServeur;
    QLineEdit* FSite;
    QLineEdit* FDateSite;
    QFrame* FCorps;
    QLabel* FVitesse;
    QLabel* FTelecharge;
    QLabel* FTaille;
    QLabel* FNbFils;
    QLabel* FEtat;
    QScrollArea* FZone;
    QList<QProgressBar*> FBarres;
    QProgressBar* FBarre;
    bool FOccupe = false;
    qint64 FDebut = 0;
    qint64 FDernier = 0;
    qint64 FDernierRecu = 0;

    // The clock of the speed display (ms); tests set their own.
    std::function<qint64()> Horloge;

    static const QColor Vert;
    static const QColor Rouge;
    static const QColor Gris;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* m_zoneBarres;
    QVBoxLayout* m_lignesBarres;
};

extern TFicheMiseAJour* FicheMiseAJour;
extern QString ServeurMiseAJour;
extern bool MiseAJourAutoDemarree;

namespace tulm::update {

// The settings and the installer's actions in use (the program's own until
// a test changes them).
Config& ConfigMiseAJour();
ActionsInstallation& ActionsMiseAJour();

// Starts the automatic check once per process: at once, then every ten
// minutes, showing the window as soon as a newer version applies.
void DemarrerMiseAJourAuto(const QString& serveur);
// The main window's update command.
void VerifierMiseAJour();
// Shows the window (made when absent) with a plan to apply, or checking.
void Montrer(const TPlan& plan, bool appliquer);
// The window made for a check of its own; nullptr (with the open window
// brought to the front) when one is already open.
std::unique_ptr<TFicheMiseAJour> FenetreVerification();

// At program exit: every wait and transfer ends, every thread is joined.
void ArreterMiseAJour();

// Registers the update command's window and the automatic check with the
// main window and the start-up.
void InscrireMiseAJour();

} // namespace tulm::update
