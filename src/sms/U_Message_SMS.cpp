/*
 * The window that lists and edits the message templates, built on RecordForm over the shared
 * Message_SMS dataset. The constructor only describes it: command names, list columns, the edit
 * tab and the field that comes first. F_Message_SMS points to the window opened last, and
 * validateRecord() alters how a failed save behaves.
 */
#include "U_Message_SMS.h"

#include "core/U_Data1.h"
#include "db/Error.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;
using tulm::widgets::Summary;

TF_Message_SMS* F_Message_SMS = nullptr;

TF_Message_SMS::TF_Message_SMS(QWidget* owner) : RecordForm(owner, Data1->Message_SMS)
{
    setObjectName(u"F_Message_SMS"_s);
    setWindowTitle(u"Message_SMS"_s);
    setPageCaptions(u"Liste des Clients"_s, u"Message_SMS"_s);
    resize(820, 560);
    renameCommand(u"Ajoutter"_s, u"Client_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Client_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Client_Supprimer"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);

    grid()->setColumns({{u"Message1"_s, u"Message"_s},
                        {u"Message_FR"_s, u"Message_FR"_s},
                        {u"Message_AR"_s, u"Message_AR"_s},
                        {u"Nombre_FR"_s, u"N_FR"_s},
                        {u"Nombre_AR"_s, u"N_AR"_s}});
    grid()->setFooter(u"Message1"_s, Summary::Count);
    grid()->setFindPanelVisible(true);

    addTab(u"Message_SMS"_s)
        ->field(u"Message1"_s, u"Message"_s)
        .field(u"Message_FR"_s, u"Message_FR"_s)
        .field(u"Message_AR"_s, u"Message_AR"_s);
    setFirstField(u"Message1"_s);
    F_Message_SMS = this;
}

TF_Message_SMS::~TF_Message_SMS()
{
    // If a second window has taken over the pointer, closing the first must not clear it.
    if (F_Message_SMS == this)
        F_Message_SMS = nullptr;
}

void TF_Message_SMS::validateRecord()
{
    // Only database errors are swallowed; any other exception still reaches the caller.
    try {
        RecordForm::validateRecord();
    } catch (const tulm::db::Error&) {
        // The template stays in edit, without a word.
    }
}
