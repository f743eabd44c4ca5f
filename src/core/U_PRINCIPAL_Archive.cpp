// The main window's archive commands: backup of the live database, opening
// an archive as the archive database, and the way back to the live one.

#include "core/Archives.h"
#include "core/U_Data1.h"
#include "core/U_Liste_Archive.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Sauvgarder_Archive.h"
#include "db/Archive.h"
#include "widgets/Abort.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"
#include "widgets/Ribbon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;

namespace {

TData1& donnees()
{
    if (!Data1)
        throw std::logic_error("the main window needs the data module");
    return *Data1;
}

// The loading splash for the time of a scope.
class Chargement {
public:
    explicit Chargement(const QString& text) { tulm::widgets::AfficherChargement(true, text); }
    ~Chargement() { hide(); }
    void hide() { tulm::widgets::AfficherChargement(false); }
};

// The connection C1 is configured for, on another database of its server.
tulm::db::ConnectionParams surBase(const QString& database)
{
    tulm::db::ConnectionParams p = donnees().C1.params();
    p.database = database;
    return p;
}

// Ends the program after a message: no step of the command runs after it.
[[noreturn]] void terminer(TF_PRINCIPAL& window, const QString& text)
{
    Messages::critical(text);
    donnees().Terminer = true;
    QCoreApplication::quit();
    window.close();
    throw tulm::widgets::Abort{};
}

void laisserPeindre(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

} // namespace

void TF_PRINCIPAL::B_SauvgarderClick()
{
    TF_Sauvgarder_Archive dialog(this);
    if (ModalRunner::run(dialog) != QDialog::Accepted)
        return;
    const QString name = tulm::core::cleanArchiveName(dialog.A1->text());
    if (name.isEmpty()) {
        Messages::warning(u"Le nom de l'archive est vide ou n'est pas valable."_s);
        throw tulm::widgets::Abort{};
    }
    ARCHIVER_sql_server(QDir(tulm::core::backupFolder(donnees().BASE)).filePath(name));
}

void TF_PRINCIPAL::ARCHIVER_sql_server(const QString& Filename1)
{
    laisserPeindre(*this);
    Chargement splash(u"Save TULM DUDAREDUDIDO as.."_s);
    const QFileInfo typed(Filename1);
    const QString file =
        QDir(typed.path()).filePath(tulm::core::archiveFileName(typed.fileName(), QDateTime::currentDateTime()));
    // Always the live database, also while an archive is open.
    tulm::db::backupDatabase(surBase(donnees().BASE), file);
}

void TF_PRINCIPAL::B_Ouvrir_un_ArchiveClick()
{
    TData1& data = donnees();
    TF_Liste_Archive dialog(this);
    dialog.Edit1->setText(tulm::core::archiveFolder(data.BASE));
    if (ModalRunner::run(dialog) != QDialog::Accepted)
        return;
    const QString chosen = dialog.selection();
    if (chosen.isEmpty()) {
        Messages::warning(u"Aucune archive n'est choisie."_s);
        throw tulm::widgets::Abort{};
    }
    const QString file = QDir(dialog.Edit1->text()).filePath(chosen + tulm::core::ArchiveExtension);
    laisserPeindre(*this);
    const tulm::db::ConnectionParams archive = surBase(tulm::core::ArchiveDatabaseName());
    {
        Chargement splash(u"Waiting..."_s);
        try {
            // The archive database is made again: a connection to it ends first.
            if (data.C1.params().database == archive.database)
                data.C1.close();
            tulm::db::restoreDatabase(archive, file);
            data.connectTo(archive);
        } catch (const std::exception& e) {
            splash.hide();
            // Never left without a database: back to the live one when the
            // connection was given up.
            const bool perdue = !data.C1.isOpen();
            if (perdue) {
                reconnecterBaseVivante();
                basculerBase(false, {});
            }
            Messages::critical(QString::fromStdString(e.what()));
            if (perdue) {
                data.Login_Fait = false;
                FormShow();
            }
            throw tulm::widgets::Abort{};
        }
    }
    basculerBase(true, file);
    tulm::widgets::AfficherChargement(true, u"Restoration OK"_s);
    tulm::widgets::AfficherChargement(false);
    data.Login_Fait = false;
    FormShow();
}

void TF_PRINCIPAL::B_Fermer_larchiveClick()
{
    if (Panel_ARCHIVE->isHidden())
        return;
    reconnecterBaseVivante();
    basculerBase(false, {});
    donnees().Login_Fait = false;
    FormShow();
}

void TF_PRINCIPAL::reconnecterBaseVivante()
{
    TData1& data = donnees();
    tulm::db::ConnectionParams live = surBase(data.BASE);
    try {
        data.connectTo(live);
    } catch (const tulm::db::Error&) {
        data.Server_tulm = u"localhost"_s;
        live.host = data.Server_tulm;
        try {
            data.connectTo(live);
        } catch (const tulm::db::Error&) {
            terminer(*this, u"Pas de Server."_s);
        }
    }
    try {
        data.GetDateHeureServer();
    } catch (const std::exception&) {
        terminer(*this, u"Reconnecter"_s);
    }
}

void TF_PRINCIPAL::basculerBase(bool archive, const QString& file)
{
    if (archive) {
        Panel_ARCHIVE->setText(tulm::core::archiveBanner(file));
        Panel_ARCHIVE->show();
    } else {
        Panel_ARCHIVE->hide();
        Panel_ARCHIVE->setText(u" BASE "_s);
    }
    // The login that follows applies the rights of the database now in use.
    if (QToolButton* b = dxRibbon1->button(u"B_Sauvgarder"_s))
        b->setEnabled(!archive);
}
