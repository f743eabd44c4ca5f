#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

// The report picker: lists the templates of the template folder (see
// ReportFolders) in one column; "OK" accepts the selected one, "Annuler"
// gives up. The caller owns it, runs it modally and on OK loads
// cheminChoisi().
class TF_Appel_Rapport : public QDialog {
    Q_OBJECT
public:
    explicit TF_Appel_Rapport(QWidget* owner = nullptr);

    QListWidget* ListBox;
    QPushButton* OK;       // usable once a template is selected
    QPushButton* Annuler;

    // Re-reads the folder (also done when the window is shown).
    void lister();
    // The folder listed.
    QString dossier() const { return m_dossier; }
    // The full path of the selected template after OK; empty after
    // "Annuler", without a selection, or for a name that would lead out of
    // the folder.
    QString cheminChoisi() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_dossier;
};
