#pragma once

#include "report/ReportData.h"
#include "report/ReportLayout.h"

#include <QString>

#include <vector>

class QWidget;

namespace tulm::casework {

// Prints a fixed report: the template `nom` (the office's own version, else
// the one shipped in BASE beside the program) laid out over `donnees` and
// the agency's details (B_societe, without what a template must never see),
// shown in the preview. A missing or faulty template is said as an error and
// nothing is shown.
void imprimerModele(QWidget* owner, const QString& nom, report::ReportDataRegistry donnees);

// The same for the template file `chemin` (a path the report picker gave).
// True when the preview was shown (and has been closed).
bool imprimerChemin(QWidget* owner, const QString& chemin, report::ReportDataRegistry donnees);

// The pages of the template file `chemin` over `donnees` and the agency's
// details, read from the data module's societe as it stands (open it
// first); pictures of the template are read in its own folder. A file
// holding the same bytes as when last read is not parsed again. Throws
// report::ReportError with the engine's message on any fault.
std::vector<report::LaidOutPage> mettreEnPage(const QString& chemin, report::ReportDataRegistry donnees);

} // namespace tulm::casework
