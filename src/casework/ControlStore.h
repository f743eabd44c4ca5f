#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tulm::db {
class Connection;
class Dataset;
}

// The verification requests (Client_Control): the pending ones, all of
// them, and recording a result.
namespace tulm::casework::ControlStore {

inline const QString EnCours = QStringLiteral("En Cours");
// The results offered, in order, the first one meaning "not decided".
const QStringList& resultats();

// Every column of the pending requests with the requesting client's NN
// (Num_Code), Nom_Client, Prenom_Client and Societe_Client; written back by
// Num (the observation).
void enAttente(db::Dataset& q);
// Every request whatever its state, with NN.
void toutes(db::Dataset& q);

// Records `resultat` for request `num` only while it is still pending: a
// request decided meanwhile on another workstation keeps its result. True
// when this call decided it.
bool decider(db::Connection& c, const QVariant& num, const QString& resultat);

} // namespace tulm::casework::ControlStore
