#pragma once

#include "report/ReportData.h"

#include <QString>

class QWidget;

namespace tulm::casework {

// Prints a fixed report: the template `nom` (the office's own version, else
// the one shipped in BASE beside the program) laid out over `donnees` and
// the agency's details (B_societe, without what a template must never see),
// shown in the preview. A missing or faulty template is said as an error and
// nothing is shown.
void imprimerModele(QWidget* owner, const QString& nom, report::ReportDataRegistry donnees);

// The same for the template file `chemin` (a path the report picker gave).
void imprimerChemin(QWidget* owner, const QString& chemin, report::ReportDataRegistry donnees);

} // namespace tulm::casework
