#pragma once

#include "update/Config.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tulm::update {

enum class TOrigine { oAucune, oUpdates, oServeur, oSite };

// The update plan: the version each source holds, the one to run and where
// it comes from.
struct TPlan {
    QString Locale;
    QString Updates;
    QString Serveur;
    QString Site;
    QString DateSite;
    QString Applicable;
    TOrigine Origine = TOrigine::oAucune;
    QString CheminUpdates;
    QString CheminServeur;
};

// True when version a is strictly newer than b; missing or non-numeric parts
// count as 0 ("1.0" equals "1.0.0.0").
bool EstPlusRecente(const QString& a, const QString& b);
// Neither newer than the other.
bool MemeVersion(const QString& a, const QString& b);

// The host of an SQL server name: cut before the first "\" or ",".
QString HoteServeur(const QString& serveur);

// The program file on the server's update share for that SQL server name;
// empty when there is no share or the host is not a plain host name or
// address (".", empty, or anything that could leave the share's folder).
QString CheminServeur(const QString& serveur, const Config& config);

// The date and version the site's version file gives for this program file:
// the first line that, trimmed, starts with the name and one blank (case
// ignored); its second and third fields, fields being separated by blanks
// (a tab is not a separator). Nothing when no line starts so, or
// when that first line has fewer than three fields. UTF-8, else Latin-1.
struct LigneVersion {
    QString date;
    QString version;
};
std::optional<LigneVersion> LireLigneVersion(const QByteArray& texte, const QString& programme);

// Size of a remote file by a one-byte range request: -1 when unknown.
qint64 TailleDistante(const QString& url, const net::HttpOptions& http, bool* plagesAcceptees);

// Fills Site and DateSite from the site's Version.txt; leaves them when the
// site cannot be read.
void LireVersionSite(TPlan& plan, const Config& config);

// Applicable and Origine from the versions already in the plan.
void ChoisirVersion(TPlan& plan);

// The whole plan for the given SQL server name.
TPlan CalculerPlan(const QString& serveur, const Config& config);

} // namespace tulm::update
