/*
 * Finds the newest version of the program among the installed file, its Updates folder, the
 * server's share and the site. CalculerPlan fills the plan source by source, then ChoisirVersion
 * compares what was found, so that step has to come last. A version left empty compares as 0 and
 * cannot win over the installed one. TailleDistante stays outside the plan and asks a web server
 * for a file's size.
 */
#include "update/Versions.h"

#include "sys/VersionStamp.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>

namespace tulm::update {

namespace {

int partie(const QStringList& parts, qsizetype i)
{
    if (i >= parts.size())
        return 0;
    bool ok = false;
    // The whole part must be a number: "3b" gives 0, not 3, and so does a value too large for an
    // int.
    const int n = parts.at(i).toInt(&ok);
    return ok ? n : 0;
}

QString decoder(const QByteArray& texte)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result becomes a QString, so hasError() means something only
    // after this line.
    const QString s = utf8.decode(texte);
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(texte);
}

} // namespace

bool EstPlusRecente(const QString& a, const QString& b)
{
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    // Parts compare as numbers: "1.10" is newer than "1.9" because 10 > 9, where a text comparison
    // would say the opposite.
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = partie(pa, i);
        const int y = partie(pb, i);
        if (x != y)
            return x > y;
    }
    return false;
}

bool MemeVersion(const QString& a, const QString& b)
{
    return !EstPlusRecente(a, b) && !EstPlusRecente(b, a);
}

QString HoteServeur(const QString& serveur)
{
    // "SRV\BASE,1500" is cut at index 3 and gives "SRV".
    const qsizetype cut = serveur.indexOf(QRegularExpression(QStringLiteral("[\\\\,]")));
    return cut < 0 ? serveur : serveur.left(cut);
}

QString CheminServeur(const QString& serveur, const Config& config)
{
    // The host goes into a path: only a plain host name or address is used.
    // Windows host names may hold "_" (SRV_01).
    static const QRegularExpression nomHote(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.:-]*[A-Za-z0-9_])?$"));
    const QString hote = HoteServeur(serveur);
    // The pattern allows dots inside a name, so "a..b" needs its own test.
    if (config.partage.isEmpty() || hote == u"." || !nomHote.match(hote).hasMatch() || hote.contains(u".."))
        return {};
    const QFileInfo programme(config.programme);
    // Both values are put in by a single arg() call, so a "%1" inside the program's name is not
    // replaced in turn.
    return QDir::cleanPath(config.partage.arg(hote, programme.completeBaseName())) + u'/' + programme.fileName();
}

std::optional<LigneVersion> LireLigneVersion(const QByteArray& texte, const QString& programme)
{
    // The blank keeps a longer name, such as "Prog.exe2" for "Prog.exe", from matching.
    const QString debut = programme + u' ';
    const QStringList lignes = decoder(texte).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& ligne : lignes) {
        const QString t = ligne.trimmed();
        if (!t.startsWith(debut, Qt::CaseInsensitive))
            continue;
        // Fields are separated by blanks; a tab belongs to its field.
        const QStringList champs = t.split(u' ', Qt::SkipEmptyParts);
        if (champs.size() < 3)
            return std::nullopt;
        return LigneVersion{champs.at(1), champs.at(2)};
    }
    return std::nullopt;
}

qint64 TailleDistante(const QString& url, const net::HttpOptions& http, bool* plagesAcceptees)
{
    *plagesAcceptees = false;
    // Only the headers count: a server that ignores the range, or sends more
    // than asked, is cut short.
    net::HttpOptions options = http;
    options.maxBodyBytes = 1 << 16;
    // Only the status and headers are read below, not curlCode, so a transfer stopped on purpose
    // still gives its size.
    const net::HttpResponse r = net::HttpClient(options).get(
        url, {QByteArrayLiteral("Range: bytes=0-0")}, [](int status, const char*, qsizetype) { return status == 206; });
    bool ok = false;
    if (r.status == 200) {
        // With 200 the server ignored the range: the length is that of the whole file, and
        // plagesAcceptees stays false.
        const qint64 n = r.header("content-length").toLongLong(&ok);
        return ok ? n : -1;
    }
    if (r.status == 206) {
        const QByteArray range = r.header("content-range");
        const qsizetype slash = range.indexOf('/');
        // "bytes 0-0/5000" gives 5000; an unknown size, written "*", fails to convert and ends as
        // -1.
        const qint64 n = slash < 0 ? -1 : range.mid(slash + 1).trimmed().toLongLong(&ok);
        if (!ok)
            return -1;
        *plagesAcceptees = n > 0;
        return n;
    }
    return -1;
}

void LireVersionSite(TPlan& plan, const Config& config)
{
    if (config.site.isEmpty())
        return;
    QByteArray body;
    net::HttpOptions options = config.http;
    options.totalTimeoutMs = config.dureeMaxMs;
    const net::HttpResponse r =
        net::HttpClient(options).get(UrlLogiciel(config.site, QStringLiteral("Version.txt")), &body);
    // A 200 can still come with a transfer broken midway, whose cut text could hold a shortened
    // version.
    if (r.status != 200 || r.curlCode != 0)
        return;
    if (const auto ligne = LireLigneVersion(body, QFileInfo(config.programme).fileName())) {
        plan.DateSite = ligne->date;
        plan.Site = ligne->version;
    }
}

void ChoisirVersion(TPlan& plan)
{
    plan.Applicable = plan.Locale;
    for (const QString* v : {&plan.Updates, &plan.Serveur, &plan.Site}) {
        // Only a strictly newer version replaces the choice, so on a tie the earlier source stays.
        if (EstPlusRecente(*v, plan.Applicable))
            plan.Applicable = *v;
    }
    if (!EstPlusRecente(plan.Applicable, plan.Locale))
        plan.Origine = TOrigine::oAucune;
    else if (plan.Updates == plan.Applicable)
        plan.Origine = TOrigine::oUpdates;
    else if (plan.Serveur != plan.Applicable)
        plan.Origine = TOrigine::oSite;
    else
        plan.Origine = TOrigine::oServeur;
}

TPlan CalculerPlan(const QString& serveur, const Config& config)
{
    TPlan plan;
    const QFileInfo programme(config.programme);
    plan.Locale = sys::VersionFichier(config.programme);
    plan.CheminUpdates = programme.absolutePath() + u"/Updates/" + programme.fileName();
    plan.Updates = sys::VersionFichier(plan.CheminUpdates);
    plan.CheminServeur = CheminServeur(serveur, config);
    if (!plan.CheminServeur.isEmpty())
        plan.Serveur = sys::VersionFichier(plan.CheminServeur);
    LireVersionSite(plan, config);
    ChoisirVersion(plan);
    return plan;
}

} // namespace tulm::update
