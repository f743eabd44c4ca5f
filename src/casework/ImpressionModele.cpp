/*
 * Turns a template file and a registry of datasets into laid-out pages and shows them in a modal
 * preview. A template name is first resolved to a path; the path then goes to the printing step,
 * which opens the agency dataset, asks for the pages and runs the preview. The layout step reads
 * the template through a cache shared by the whole process under a mutex, and adds the agency
 * dataset to the registry just before the layout. That step opens nothing itself, so the agency
 * dataset must be open when it is called.
 */
#include "casework/ImpressionModele.h"

#include "core/ReportFolders.h"
#include "core/U_Data1.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <memory>

using namespace Qt::StringLiterals;

namespace tulm::casework {

void imprimerModele(QWidget* owner, const QString& nom, report::ReportDataRegistry donnees)
{
    using tulm::core::ReportFolders;
    const QString chemin = ReportFolders::fixedTemplatePath(nom);
    if (!QFileInfo::exists(chemin)) {
        widgets::Messages::critical(u"Le modèle « %1 » est introuvable."_s.arg(nom));
        return;
    }
    imprimerChemin(owner, chemin, std::move(donnees));
}

namespace {

// The templates already read, by file with the bytes they were read from: a
// file read again that holds the same bytes is not parsed and checked again
// (a workstation prints the same receipt all day long); any change of it is.
// A file that cannot be opened or is too large goes to the engine, which
// says why.
std::shared_ptr<const report::ReportTemplate> lireModele(const QString& chemin,
                                                         const report::ReportTemplate::Options& options)
{
    using report::ReportTemplate;
    struct Lu {
        QByteArray xml;
        std::shared_ptr<const ReportTemplate> modele;
    };
    static QMutex verrou;
    static QHash<QString, Lu> lus;
    // When the map is full it is emptied whole. A template still in use outlives that, as its user
    // holds a shared pointer to it.
    constexpr int MaxLus = 16;

    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly) || f.size() > ReportTemplate::MaxFileBytes)
        return std::make_shared<const ReportTemplate>(ReportTemplate::load(chemin, options));
    // The read stays bounded even if the file grows after the size test; the extra byte leaves
    // such a file longer than the limit instead of cut to exactly it.
    const QByteArray xml = f.read(ReportTemplate::MaxFileBytes + 1);
    {
        // The lock covers the lookup, not the parsing, so a slow template does not hold up other
        // threads. Two threads may then parse the same file at once: the later insert replaces the
        // earlier and both results stay usable. The options are not part of the key, because the
        // caller derives them from the path itself.
        const QMutexLocker l(&verrou);
        const auto it = lus.constFind(chemin);
        if (it != lus.cend() && it->xml == xml)
            return it->modele;
    }
    auto modele = std::make_shared<const ReportTemplate>(ReportTemplate::fromXml(xml, options));
    const QMutexLocker l(&verrou);
    if (lus.size() >= MaxLus)
        lus.clear();
    lus.insert(chemin, {xml, modele});
    return modele;
}

} // namespace

std::vector<report::LaidOutPage> mettreEnPage(const QString& chemin, report::ReportDataRegistry donnees)
{
    const db::Dataset& societe = Data1->societe;
    const QString dossier = QFileInfo(chemin).absolutePath();
    report::ReportTemplate::Options options;
    options.pictureFolder = dossier;
    const auto modele = lireModele(chemin, options);
    // The list names what may be shown, not what is hidden: a column added to the table stays out
    // of the reports until it is listed there.
    const QStringList offerts = Data1->reportDatasetFields(u"B_societe"_s);
    QStringList caches;
    for (const auto& f : societe.fields())
        if (!offerts.contains(f.name, Qt::CaseInsensitive))
            caches << f.name;
    donnees.add(report::ReportDataset::fromDataset(u"B_societe"_s, societe, report::RowRange::AllRows, caches));
    report::LayoutOptions layout;
    layout.pictureFolder = dossier;
    return report::ReportLayout::layout(*modele, donnees, layout);
}

bool imprimerChemin(QWidget* owner, const QString& chemin, report::ReportDataRegistry donnees)
{
    const QString nom = QFileInfo(chemin).completeBaseName();
    db::Dataset& societe = Data1->societe;
    // The dataset belongs to the data module and may be in use elsewhere, so it is closed at the
    // end only if it was closed on entry. The guard does this on each way out, the error return
    // and a foreign exception included.
    const bool ouverte = societe.isActive();
    societe.open();
    struct Fermeture {
        db::Dataset& d;
        bool garder;
        ~Fermeture()
        {
            if (!garder)
                d.close();
        }
    } fermeture{societe, ouverte};

    std::vector<report::LaidOutPage> pages;
    try {
        pages = mettreEnPage(chemin, std::move(donnees));
    } catch (const report::ReportError& e) {
        widgets::Messages::critical(e.message());
        return false;
    }
    report::ReportPreview apercu(std::move(pages), nom, owner);
    widgets::ModalRunner::run(apercu);
    return true;
}

} // namespace tulm::casework
