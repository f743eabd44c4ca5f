#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

// The report picker: lists the templates offered (the office's and the
// shipped ones, see ReportFolders) in one column; "OK" accepts the selected one, "Annuler"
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
    // The folder of the chosen template (its pictures are read there); the
    // office's template folder while none is chosen.
    QString dossier() const;
    // The full path of the selected template after OK; empty after
    // "Annuler", without a selection, or for a name that would lead out of
    // the folders.
    QString cheminChoisi() const;

protected:
    void showEvent(QShowEvent* event) override;
};
