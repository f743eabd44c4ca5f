#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tulm::core {
class ReportRegistry;
}

// The report template manager: lists the templates offered (the office's and
// the shipped ones, see ReportFolders) in two columns, opens the report designer on a new or
// the selected template, previews and deletes templates. While it is shown
// the report datasets of ReportRegistry are offered to the designer and the
// preview.
class TF_Rapport : public QDialog {
    Q_OBJECT
public:
    explicit TF_Rapport(QWidget* owner = nullptr);
    ~TF_Rapport() override;

    QLabel* Titre;               // "Rapport"
    QToolButton* Quitter;        // "Fermer"
    QPushButton* Ajoutter;       // "Ajouter"
    QPushButton* Modifier;       // "Modifier"
    QPushButton* Visualiser;     // "Visualiser"
    QPushButton* Avocat_Supprimer; // "Supprimer"
    QListWidget* Liste;          // the template file names

    // Said when an action needs a template and none is selected.
    static const QString ChoisirModele;

    void lister();
    // The office's template folder (see ReportFolders::officeFolder).
    QString dossier() const { return m_dossier; }
    tulm::core::ReportRegistry& donnees() const { return *m_donnees; }

    void AjoutterClick();
    void ModifierClick();
    void VisualiserClick();
    void Avocat_SupprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construire();
    void ajusterColonnes();
    // The selected name, empty (after saying so) when there is none.
    QString selection();
    // The office's template folder, made when missing; said and aborted when unusable.
    QString dossierEnregistrement();
    void concevoir(const QString& dossier, const QString& chemin);

    QString m_dossier;
    tulm::core::ReportRegistry* m_donnees = nullptr;
};

extern TF_Rapport* F_Rapport;
