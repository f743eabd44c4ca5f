#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;

class TF_Client_List_Noir;
// The open window, nullptr when none is.
extern TF_Client_List_Noir* F_Client_List_Noir;

// The black list of bad payers: lists and edits it, fills it from every
// debtor, from the verification queue and from a spreadsheet.
class TF_Client_List_Noir : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Client_List_Noir(QWidget* owner = nullptr);

    QMenu* MenuRecherche; // "Menu": the three imports
    QAction* Importer_Excel;
    QAction* Importer_Debiteur;
    QAction* Importer_Control;
    QComboBox* Nature;
    QList<QGroupBox*> groupesEdition; // enabled only with Client_List_Noir_Modifier

    void Importer_ExcelClick();
    void Importer_DebiteurClick();
    void Importer_ControlClick();
    void cxButton3Click();

public Q_SLOTS:
    void done(int result) override;

protected:
    void validateRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    void rouvrir();

    tulm::widgets::SingleInstance<TF_Client_List_Noir> m_instance{this, F_Client_List_Noir};
};
