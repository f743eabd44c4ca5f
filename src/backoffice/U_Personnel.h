#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QDate>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;

class TF_Personnel;
extern TF_Personnel* F_Personnel;

// The staff register: one record per employee and, on its pages, the
// employee's leave, absences, lateness, warnings, payslips, loans and
// advances, each added or changed through a small dialog. Closing it leaves
// the current employee as the transfer-order beneficiary.
class TF_Personnel : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Personnel(QWidget* owner = nullptr);

    QLabel* Image;           // the employee's photo
    QLineEdit* Conge_Aquis;  // "Congé Aquis : "
    QLineEdit* Conge_Pris;   // "Congé Pris : "
    QLineEdit* Conge_Restant;
    QLineEdit* Reste_Pret;   // "Reste" of the current loan
    QComboBox* utilisateur;  // the program user this employee is
    QMenu* MenuRecherche;
    QAction* Imprimer;

    QString cheminPhoto() const;

    void Conge_AjoutterClick();
    void Conge_ModifierClick();
    void Pointage_AjoutterClick();
    void Pointage_ModifierClick();
    void Retard_AjoutterClick();
    void Retard_ModifierClick();
    void Avertissement_AjoutterClick();
    void Avertissement_ModifierClick();
    void Ajouter_PretClick();
    void Ajouter_AcompteClick();
    // Computes and adds the payslip of a month (nothing for an inactive employee).
    void Salaire_AjoutterClick();
    void Salaire_SupprimerClick();
    void B_Stat_PaieClick(); // the payroll listing
    void Personnel_ImageClick();
    void ImprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void addRecord() override;
    void validateRecord() override;
    void cancelRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    // A page of an HR record: its grid and the commands <prefixe>_Ajoutter,
    // _Modifier and _Supprimer, on the record page or on `onglets`.
    tulm::widgets::DetailTab ongletRH(QTabWidget* onglets, const QString& titre, tulm::db::Dataset& d,
                                      const QString& grille, const QList<std::pair<QString, QString>>& colonnes,
                                      const QString& prefixe, void (TF_Personnel::*ajouter)(),
                                      void (TF_Personnel::*modifier)());
    void afficherPhoto();
    void afficherConges();
    void afficherReste();
    bool employeActif() const;
    // Runs the dialog on the row appended or put in edit; OK posts (a
    // refused post gives the row up without a word), anything else cancels.
    void saisir(tulm::db::Dataset& d, QDialog& dialogue, const std::function<bool()>& avantPost = {});
    template <typename Dialogue>
    void ajouterLigne(tulm::db::Dataset& d, bool stamp, const std::function<bool()>& avantPost = {});
    template <typename Dialogue>
    void modifierLigne(tulm::db::Dataset& d, bool signe, const std::function<bool()>& avantPost = {});

    tulm::widgets::SingleInstance<TF_Personnel> m_instance{this, F_Personnel};
};

// The penalty points of an absence by weekday, edited in place.
class TF_Jour_Justification : public QDialog {
    Q_OBJECT
public:
    explicit TF_Jour_Justification(QWidget* owner = nullptr);
    ~TF_Jour_Justification() override;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};
