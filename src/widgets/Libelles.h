#pragma once

#include <QString>

class QObject;

namespace tulm::db {
class Dataset;
}

namespace tulm::widgets {

// The caption fix-up: every window and the data module show the debtor code
// and the client code with the same wording, whatever was typed into each
// field label and grid column.

// The standard wording of a caption ("Code_Client" -> "Code Client", compared
// without regard to case); any other text comes back unchanged.
QString LibelleStandard(const QString& text);

// Each field's display label (its name when it has none) becomes its
// standard wording.
void AppliquerLibellesChamps(db::Dataset& dataset);

// Relabels one container (a window or a data module) and marks it done with
// a child object named "LibellesFaits":
//  - the fields of every Dataset among its descendants;
//  - the horizontal headers of every QTableView and QTreeView among its
//    descendants. A column whose caption (Qt::DisplayRole header) is empty
//    takes the standard wording of the field it shows; models give that
//    field name as the Qt::UserRole header of the column. Any other caption
//    takes its own standard wording. Captions change through setHeaderData.
void AppliquerLibelles(QObject* container);

// True once the container has been relabelled.
bool LibellesFaits(const QObject* container);

// Installs the fix-up: each top-level window is relabelled once, when the
// event loop is next idle after its first show, and so is each data module
// given to InscrireModuleDonnees (modules first, as they feed the windows).
// A window already done costs one look-up of its marker.
void InitialiserLibelles();
// Removes it (pending relabellings are dropped).
void FinaliserLibelles();

// A container that is not a window (the data module): relabelled once at the
// next idle moment while the fix-up is installed, or at the first idle
// moment after InitialiserLibelles.
void InscrireModuleDonnees(QObject* module);

} // namespace tulm::widgets
