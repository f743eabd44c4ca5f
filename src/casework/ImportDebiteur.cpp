/*
 * Turns the cells of a debtor workbook into checked text and words the messages around the import.
 * Colonnes is the central table: its order is the template's column order, and its titles, field
 * names and synonyms let ColonnesClasseur find columns by heading. PresentsClasseur tells which of
 * them lie within the sheet, TexteCelluleImport makes text of a cell by its kind, and
 * VerifierLigne checks a row and rewrites its amounts and dates in one fixed form. Nothing is kept
 * between calls; the last functions build French sentences from the counts they are given.
 */
#include "casework/ImportDebiteur.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tulm::casework {

namespace {

// The template's first example is a person, the second a company.
const std::array<ColonneImport, NbColonnesImport> Colonnes{{
    {u"Nom", u"Nom", u"Oui *", u"Nom de famille du débiteur (personne)", u"nomdebiteur|nomdefamille", u'T',
     u"BENALI", u""},
    {u"Prénom", u"Prenom", u"Non", u"Prénom du débiteur", u"prenomdebiteur", u'T', u"Karim", u""},
    {u"Société", u"Societe", u"Oui *", u"Raison sociale si le débiteur est une entreprise",
     u"raisonsociale|entreprise|societedebiteur", u'T', u"", u"SARL EL BARAKA"},
    {u"Activité", u"activite", u"Non", u"Activité ou profession", u"profession", u'T', u"Commerçant",
     u"Import-export"},
    {u"Adresse", u"adresse", u"Non", u"Adresse complète", u"adr|adressecomplete", u'T',
     u"12 rue Larbi Ben M'hidi", u"Zone industrielle, lot 45"},
    {u"Wilaya", u"Wilaya", u"Non", u"Wilaya", u"wilayadebiteur|ville", u'T', u"ORAN", u"ALGER"},
    {u"Région", u"region", u"Non", u"Région", u"regiondebiteur", u'T', u"Es Senia", u"Rouiba"},
    {u"Téléphone", u"tel1", u"Non", u"Téléphone fixe", u"tel|tel1|telephonefixe|fixe|telepone|telephone1", u'P',
     u"041234567", u"023456789"},
    {u"Téléphone 2", u"tel2", u"Non", u"Deuxième téléphone", u"tel2|telephone2", u'P', u"", u"023456790"},
    {u"Mobile", u"mobile", u"Non", u"Téléphone mobile", u"portable|gsm|telmobile|mobile1", u'P', u"0551234567",
     u"0661234567"},
    {u"Fax", u"fax", u"Non", u"Fax", u"telecopie", u'P', u"", u"023456791"},
    {u"Email", u"email", u"Non", u"Adresse e-mail", u"mail|courriel|emaildebiteur|adressemail", u'T',
     u"k.benali@exemple.dz", u"contact@elbaraka.dz"},
    {u"N° RC", u"n_rc", u"Non", u"Numéro du registre de commerce",
     u"rc|registrecommerce|numerorc|nrc|registredecommerce", u'T', u"", u"16/00-1234567B12"},
    {u"Identifiant fiscal", u"Id_fiscal", u"Non", u"Identifiant fiscal", u"idfiscal|identifiantfiscal|idf", u'T',
     u"", u"001216123456789"},
    {u"NIS", u"nis", u"Non", u"Numéro d'identification statistique", u"numerois", u'T', u"", u"098716012345678"},
    {u"NIF", u"NIF", u"Non", u"Numéro d'identification fiscale", u"nifdebiteur|numeronif", u'T', u"",
     u"001216098765432"},
    {u"Article d'imposition", u"article_a_imposition", u"Non", u"Article d'imposition",
     u"articleimposition|articleaimposition|ai", u'T', u"", u"16011234567"},
    {u"RIB", u"rib", u"Non", u"Relevé d'identité bancaire (20 chiffres)", u"ribbancaire|numerorib", u'T',
     u"00799999001234567890", u"00400123401234567891"},
    {u"Compte bancaire", u"compte_Bancaire", u"Non", u"Numéro de compte bancaire",
     u"compte|comptebancaire|numerocompte|banque|ncompte", u'T', u"", u"0123456789"},
    {u"N° compte CCP", u"n_compte_ccp", u"Non", u"Numéro du compte CCP (chiffres seulement)",
     u"ccp|comptesccp|numeroccp|nccp|ncompteccp|compteccp", u'T', u"1234567", u""},
    {u"Clé CCP", u"cle_ccp", u"Non", u"Clé du compte CCP (2 chiffres)", u"cleccp|clecompteccp|cle", u'T', u"89",
     u""},
    {u"N° CN / permis", u"N_CN_PC", u"Non", u"Numéro de la carte nationale ou du permis",
     u"carte|cartenationale|cn|permis|ncnpc|cnpc|ncn|ncnpermis", u'T', u"109870123456789", u""},
    {u"Date de naissance", u"Data_Naissance", u"Non", u"Date de naissance : jj/mm/aaaa",
     u"naissance|datenaissance|datanaissance|nele|datedenaissance", u'D', u"15/03/1980", u""},
    {u"Nature de la créance", u"Nature_Creance", u"Non", u"Type de créance (vide = « Facture Impayé »)",
     u"nature|naturecreance|naturedelacreance|type", u'T', u"Facture Impayé", u"Chèque impayé"},
    {u"Montant de la créance", u"Montant_Creance", u"OUI",
     u"Montant dû, en chiffres, supérieur à 0 (les honoraires se calculent seuls)",
     u"montant|creance|montantcreance|montantdelacreance|montantdu|dette", u'N', u"150000.00", u"2450000.50"},
    {u"Frais de dépôt HT", u"Frais_Depot_Dossier_HT", u"Non", u"Frais de dépôt du dossier hors taxe (vide = 0)",
     u"frais|fraisdepot|fraisdedepot|fraisdepotdossier|fraisdepothht", u'N', u"2000", u""},
    {u"Date du contrat", u"Date_Contrat", u"Non", u"Date du contrat : jj/mm/aaaa (vide = aujourd'hui)",
     u"date|datecontrat|datedecontrat|contrat", u'D', u"01/02/2024", u"10/01/2024"},
    {u"Libellé de la créance", u"Libelle_Creance", u"Non", u"Description de la créance (n° de facture, objet...)",
     u"libelle|libellecreance|designation|objet|libelledelacreance", u'T', u"Facture n° 2024-015",
     u"Chèque n° 4512 rejeté"},
    {u"Observation", u"Observation", u"Non", u"Remarque libre",
     u"remarque|remarques|commentaire|observations|note", u'T', u"Client fidèle", u""},
    {u"Nom (arabe)", u"Nom_AR", u"Non", u"Nom en arabe", u"nomar|nomarabe", u'T', u"بن علي", u""},
    {u"Prénom (arabe)", u"Prenom_AR", u"Non", u"Prénom en arabe", u"prenomar|prenomarabe", u'T', u"كريم", u""},
    {u"Société (arabe)", u"societe_AR", u"Non", u"Société en arabe", u"societear|societearabe", u'T', u"",
     u"شركة البركة"},
    {u"Wilaya (arabe)", u"Wilaya_AR", u"Non", u"Wilaya en arabe", u"wilayaar|wilayaarabe", u'T', u"وهران",
     u"الجزائر"},
    {u"Adresse (arabe)", u"Adresse_AR", u"Non", u"Adresse en arabe", u"adressear|adressearabe", u'T',
     u"12 شارع العربي بن مهيدي", u""},
    {u"Mandataire - Nom", u"Mondataire_Nom", u"Non", u"Nom du mandataire (représentant du débiteur)",
     u"mandataire|nommandataire", u'T', u"", u"HAMIDI"},
    {u"Mandataire - Prénom", u"Mondataire_Prenom", u"Non", u"Prénom du mandataire", u"prenommandataire", u'T', u"",
     u"Nadia"},
    {u"Mandataire - Téléphone", u"Mondataire_Tel", u"Non", u"Téléphone du mandataire",
     u"telmandataire|telephonemandataire", u'P', u"", u"0770123456"},
    {u"Mandataire - Email", u"Mondataie_email", u"Non", u"E-mail du mandataire", u"emailmandataire|mailmandataire",
     u'T', u"", u"n.hamidi@elbaraka.dz"},
    {u"Mandataire - N° CN / permis", u"Mondataie_N_CN_PC", u"Non", u"Carte nationale ou permis du mandataire",
     u"cnmandataire|cartemandataire", u'T', u"", u"109870654321987"},
    {u"Mode de règlement", u"Mode_reglement", u"Non", u"Mode de règlement convenu (espèces, chèque, virement...)",
     u"reglement|modereglement|modedepaiement|paiement", u'T', u"Espèces", u"Virement"},
    {u"Observation frais de dossier", u"OBS_Fras_Dossier", u"Non", u"Remarque sur les frais de dossier",
     u"obsfraisdossier|observationfrais|remarquefrais", u'T', u"", u"Frais offerts"},
}};

// The two strings are read in step: a letter's place in Accents gives its plain form in
// SansAccents, so é, at index 6, becomes the e at index 6. The build checks the lengths alone; a
// letter added to one needs its counterpart at the same place in the other.
constexpr QStringView Accents = u"àâäáãçéèêëíìîïñóòôöõúùûüýÿÀÂÄÁÃÇÉÈÊËÍÌÎÏÑÓÒÔÖÕÚÙÛÜÝ";
constexpr QStringView SansAccents = u"aaaaaceeeeiiiinooooouuuuyyAAAAACEEEEIIIINOOOOOUUUUY";
static_assert(Accents.size() == SansAccents.size());

// Excel's day 0 (the 1900 system, as the spreadsheet engine counts).
const QDate Serial0(1899, 12, 30);

// The one written form of a day in these texts. LireDateImport reads it back to the same day, so a
// row that was already checked can be checked again unchanged.
QString texteDate(const QDate& d)
{
    return d.toString(u"dd/MM/yyyy"_s);
}

// Day, month and year as d/m/yyyy: one or two digits, four for the year.
std::optional<QDate> jourMoisAnnee(QStringView t)
{
    const auto parts = t.split(u'/');
    if (parts.size() != 3)
        return std::nullopt;
    // Gives -1 for a part of the wrong length or with anything but ASCII digits, so signs and
    // blanks are refused. A zero gets through here and is turned down by the QDate check, as
    // 31/02/2024 is.
    const auto chiffres = [](QStringView p, qsizetype min, qsizetype max) {
        if (p.size() < min || p.size() > max)
            return -1;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return -1;
        return p.toInt();
    };
    const int j = chiffres(parts[0], 1, 2), m = chiffres(parts[1], 1, 2), a = chiffres(parts[2], 4, 4);
    if (j < 0 || m < 0 || a < 0)
        return std::nullopt;
    const QDate d(a, m, j);
    return d.isValid() ? std::optional(d) : std::nullopt;
}

// A plain number with "." as decimal mark (digits, one dot, a sign).
std::optional<double> nombre(QStringView t)
{
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'+')
            return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? std::optional(v) : std::nullopt;
}

QString texteNombre(double v)
{
    // The shortest digits that give the same double back, without an exponent: 1234567.0 becomes
    // "1234567" and 0.5 stays "0.5". Negative zero would come out as "-0".
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (s == u"-0")
        s = u"0"_s;
    return s;
}

} // namespace

// Gives the table itself, by reference. An entry's index is also its index in a LigneExcel, in
// Presents and in ColonnesLues::source, so moving an entry means bringing the Col... constants and
// EnMajusculesImport into line.
const std::array<ColonneImport, NbColonnesImport>& colonnesImport()
{
    return Colonnes;
}

// The bounds are places in Colonnes: a column inserted among the first seven shifts them. An index
// of -1, for a heading not found, gives false.
bool EnMajusculesImport(int colonne)
{
    // Nom, Prénom, Société, Activité, Adresse, Wilaya, Région.
    return colonne >= 0 && colonne <= 6;
}

// Spreadsheet letters of a zero-based index. They count from 1 and have no zero digit, hence n + 1
// at the start and i - 1 at each step: 0 gives A and 25 gives Z. For 26, i is 27 and yields A,
// then 1 yields another A, making AA.
QString LettreColonne(int n)
{
    QString out;
    for (int i = n + 1; i > 0; i = (i - 1) / 26)
        out.prepend(QChar(u'A' + (i - 1) % 26));
    return out;
}

// Reduces a heading to what is compared: accents dropped, ASCII letters in lower case, blanks and
// ASCII punctuation removed. "Prénom (arabe)" becomes "prenomarabe".
QString NormaliserTitre(const QString& titre)
{
    QString out;
    out.reserve(titre.size());
    for (QChar c : titre) {
        const qsizetype accent = Accents.indexOf(c);
        if (accent >= 0)
            c = SansAccents[accent];
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        // Characters above 127 that Accents does not list are kept; without this an Arabic heading
        // would come out empty. The degree sign stays for the same reason, so "N° RC" becomes
        // "n°rc".
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || c.unicode() > 127)
            out += c;
    }
    return out;
}

int IndexColonneImport(const QString& titre)
{
    const QString t = NormaliserTitre(titre);
    if (t.isEmpty())
        return -1;
    // Titles and field names of the whole table are tried before any synonym, so an exact name
    // wins over the synonym of an earlier column.
    for (int i = 0; i < NbColonnesImport; ++i)
        if (t == NormaliserTitre(QString::fromUtf16(Colonnes[i].titre))
            || t == NormaliserTitre(QString::fromUtf16(Colonnes[i].champ)))
            return i;
    // Synonyms are compared as written in the table, so they must already have the form
    // NormaliserTitre gives. Whole entries count, not parts: "tel" finds the landline column,
    // "telbureau" finds none and gives -1.
    for (int i = 0; i < NbColonnesImport; ++i)
        if (QStringView(Colonnes[i].synonymes).split(u'|').contains(QStringView(t)))
            return i;
    return -1;
}

// Cuts characters up to code 32 (blanks, tabs, line ends) at both ends and keeps those inside. A
// no-break space has code 160 and stays, which is why LireMontantImport removes it itself.
QString RognerImport(const QString& texte)
{
    qsizetype debut = 0, fin = texte.size();
    while (debut < fin && texte[debut].unicode() <= 32)
        ++debut;
    while (fin > debut && texte[fin - 1].unicode() <= 32)
        --fin;
    return texte.mid(debut, fin - debut);
}

// The kind matters for numeric cells: 'D' may turn the number into a day and 'P' may put back a
// leading zero, while other kinds keep the plain digits. An empty cell gives an empty text.
QString TexteCelluleImport(const QVariant& cellule, char16_t genre)
{
    if (!cellule.isValid() || cellule.isNull())
        return {};
    switch (cellule.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double v = cellule.toDouble();
        // A date can arrive as a bare count of days: 45323 gives 01/02/2024, and floor drops a
        // time held in the fraction. Outside these limits the digits are kept, so 20240201 is not
        // taken for a day count and LireDateImport refuses it later.
        if (genre == u'D' && v > 1 && v < 100000)
            return texteDate(Serial0.addDays(qint64(std::floor(v))));
        QString s = texteNombre(v);
        // A phone number stored as a number has lost its leading zero: 0551234567 arrives as
        // 551234567, nine digits, and gets it back here. One stored as text takes the default
        // branch and is merely trimmed.
        if (genre == u'P' && s.size() == 9 && s[0] >= u'2' && s[0] <= u'9')
            s.prepend(u'0');
        return s;
    }
    case QMetaType::QDate:
        return texteDate(cellule.toDate());
    case QMetaType::QDateTime:
        return texteDate(cellule.toDateTime().date());
    // A time alone has no day of its own, so it gets day 0, written 30/12/1899.
    case QMetaType::QTime:
        return texteDate(Serial0);
    case QMetaType::Bool:
        return cellule.toBool() ? u"VRAI"_s : u"FAUX"_s;
    default:
        return RognerImport(cellule.toString());
    }
}

// Tries day first, then year first, then a day count, and gives nothing when none fits. A year of
// two digits is refused, not completed.
std::optional<QDate> LireDateImport(const QString& texte)
{
    QString t = RognerImport(texte);
    // What follows the first blank or capital T is a time and is dropped: "2024-02-01T10:30:00"
    // leaves "2024-02-01".
    const qsizetype blanc = t.indexOf(u' ');
    if (blanc >= 0)
        t.truncate(blanc);
    const qsizetype heure = t.indexOf(u'T');
    if (heure >= 0)
        t.truncate(heure);
    if (auto d = jourMoisAnnee(t))
        return d;
    QString barres = t;
    // Dots and dashes count as slashes, so 15.03.1980 and 15-03-1980 read like 15/03/1980.
    barres.replace(u'.', u'/').replace(u'-', u'/');
    if (auto d = jourMoisAnnee(barres))
        return d;
    // Year first, as in 2024/02/01. The day-first reading has already refused it because its first
    // part has four digits, so the two forms cannot be confused.
    if (barres.size() == 10 && barres[4] == u'/' && barres[7] == u'/') {
        bool a = false, m = false, j = false;
        const QDate d(barres.left(4).toInt(&a), barres.mid(5, 2).toInt(&m), barres.mid(8, 2).toInt(&j));
        if (a && m && j && d.isValid())
            return d;
    }
    // A day count that arrived as text, held to the same limits as in TexteCelluleImport. It is
    // read from `t`, since in `barres` the decimal point has become a slash: "45323.75" gives
    // 01/02/2024.
    if (const auto v = nombre(t); v && *v > 1 && *v < 100000)
        return Serial0.addDays(qint64(std::floor(*v)));
    return std::nullopt;
}

std::optional<Money> LireMontantImport(const QString& texte)
{
    QString t = RognerImport(texte);
    // Spaces between thousands, ordinary or no-break, and the currency mark go wherever they
    // stand: "150 000,00 DA" becomes "150000,00".
    t.remove(u' ').remove(QChar(0x00A0)).remove(u"DA"_s, Qt::CaseInsensitive);
    // With both marks present the dots are taken as thousands separators and the comma as the
    // decimal mark: "1.234.567,89" ends as "1234567.89".
    if (t.contains(u',') && t.contains(u'.'))
        t.remove(u'.');
    t.replace(u',', u'.');
    // The double serves as a check and is thrown away; the amount is parsed from the text, so it
    // does not pass through binary rounding. Several commas without a dot, as in "1,234,567",
    // leave several dots here and are refused.
    if (!nombre(t))
        return std::nullopt;
    return Money::parse(t);
}

// Starts from four decimals and strips the zeros at the end. The dot stops the loop, so the zeros
// of a whole amount survive: "150000.0000" gives "150000", and "2450000.5000" gives "2450000.5".
QString TexteMontantImport(Money m)
{
    QString s = m.toString(4);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

// The first data row, counted from 1. A text that is no number, or is empty, gives 2, which leaves
// row 1 for the headings; zero and negative numbers are raised to 1.
int Depart(const QString& texte)
{
    bool ok = false;
    const int n = texte.trimmed().toInt(&ok);
    return ok ? std::max(n, 1) : 2;
}

// Finds for each known column its zero-based place in the sheet, -1 when it has none. Headings are
// looked at only when the data starts at row 2 or below, since from row 1 there is no line above
// to hold them.
ColonnesLues ColonnesClasseur(const QStringList& titres, int depart)
{
    ColonnesLues out;
    out.source.fill(-1);
    int reconnues = 0;
    if (depart >= 2) {
        for (int c = 0; c < titres.size(); ++c) {
            const int i = IndexColonneImport(titres[c]);
            // The first column with a given heading wins; a later duplicate does not replace it
            // and ends up among the ignored ones.
            if (i >= 0 && out.source[i] < 0) {
                out.source[i] = c;
                ++reconnues;
            }
        }
    }
    // A single recognised heading is not enough: its place is overwritten too and the whole sheet
    // is read in template order. The places may then lie beyond the sheet's last column, which
    // PresentsClasseur sorts out.
    if (reconnues < 2) {
        out.ordreModele = true;
        for (int i = 0; i < NbColonnesImport; ++i)
            out.source[i] = i;
    }
    return out;
}

// `derniereColonne` is a zero-based index and is included. In template order, a sheet whose last
// column is 5 has columns 0 to 5 present and the others absent, even though they all have a place
// in `source`.
Presents PresentsClasseur(const ColonnesLues& colonnes, int derniereColonne)
{
    Presents p;
    for (int i = 0; i < NbColonnesImport; ++i)
        p[i] = colonnes.source[i] >= 0 && colonnes.source[i] <= derniereColonne;
    return p;
}

QStringList MessagesColonnes(const ColonnesLues& colonnes, const QStringList& titres, int derniereColonne)
{
    QStringList out;
    const Presents presents = PresentsClasseur(colonnes, derniereColonne);
    if (colonnes.ordreModele) {
        out << u"Aucun titre de colonne reconnu : l'ordre du modèle est utilisé (colonne A = Nom, B = Prénom...)."_s;
    } else {
        QString s = u"Colonnes reconnues par leur titre : "_s;
        for (int i = 0; i < NbColonnesImport; ++i)
            if (presents[i])
                s += LettreColonne(colonnes.source[i]) + u" = "_s + QString::fromUtf16(Colonnes[i].titre) + u" ;  "_s;
        out << s;
    }
    // One flag for each column of the sheet. Indexing by `source` stays within the list because a
    // present column has a place between 0 and `derniereColonne`.
    QList<bool> utilisee(derniereColonne + 1, false);
    for (int i = 0; i < NbColonnesImport; ++i)
        if (presents[i])
            utilisee[colonnes.source[i]] = true;
    QString ignorees;
    for (int c = 0; c <= derniereColonne; ++c) {
        if (utilisee[c])
            continue;
        const QString titre = c < titres.size() ? titres[c] : QString();
        // In template order an extra column without a heading is passed over in silence. When
        // headings were recognised, such a column is listed by its letter alone.
        if (colonnes.ordreModele && titre.isEmpty())
            continue;
        ignorees += LettreColonne(c);
        if (!titre.isEmpty())
            ignorees += u" ("_s + titre + u")"_s;
        ignorees += u" ;  "_s;
    }
    if (!ignorees.isEmpty())
        out << u"Colonnes ignorées (titre inconnu) : "_s + ignorees;
    return out;
}

// Returns the first fault found, or an empty text when the row can be imported. The row is changed
// along the way, so one refused for its dates may already have its amounts rewritten.
QString VerifierLigne(LigneExcel& l, const Presents& presents)
{
    if (l[ColNom].isEmpty() && l[ColSociete].isEmpty())
        return u"Nom ou Société manquant"_s;
    // Tells a sheet without the amount column from a row whose amount cell is empty; both would
    // otherwise give the same message.
    if (!presents[ColMontant])
        return u"Colonne « Montant de la créance » absente du fichier"_s;
    if (l[ColMontant].isEmpty())
        return u"Montant de la créance manquant"_s;
    const auto montant = LireMontantImport(l[ColMontant]);
    if (!montant)
        return u"Montant invalide : « "_s + l[ColMontant] + u" »"_s;
    if (*montant <= Money())
        return u"Le montant de la créance doit être supérieur à 0"_s;
    // From here on the cell holds the plain form: "150 000,00 DA" has become "150000".
    l[ColMontant] = TexteMontantImport(*montant);
    // Fees may be left empty and then stay so. Unlike the claim, they may be zero; a negative
    // value is refused.
    if (!l[ColFrais].isEmpty()) {
        const auto frais = LireMontantImport(l[ColFrais]);
        if (!frais || frais->isNegative())
            return u"Frais de dépôt invalides : « "_s + l[ColFrais] + u" »"_s;
        l[ColFrais] = TexteMontantImport(*frais);
    }
    // Both dates are optional. Their titles for the message come from Colonnes at the same index,
    // so these constants must match the table's order.
    for (int i : {int(ColNaissance), int(ColContrat)}) {
        if (l[i].isEmpty())
            continue;
        const auto d = LireDateImport(l[i]);
        if (!d)
            return QString::fromUtf16(Colonnes[i].titre) + u" invalide : « "_s + l[i] + u" » (format jj/mm/aaaa)"_s;
        l[i] = texteDate(*d);
    }
    return {};
}

QString EtatApresControle(const QString& nomFichier, int correctes, int erreurs)
{
    QString s = nomFichier + u" : "_s + QString::number(correctes) + u" ligne(s) correcte(s) à importer"_s;
    if (erreurs > 0)
        s += u", "_s + QString::number(erreurs) + u" ligne(s) en erreur (ignorées)"_s;
    return s + u"."_s;
}

// For a row refused by the check; EchecLigneImport words a row that failed during the import
// itself.
QString ErreurLigne(int numero, const QString& erreur)
{
    return u"Ligne "_s + QString::number(numero) + u" : "_s + erreur + u" — ligne ignorée"_s;
}

QString AucuneLigne(int depart)
{
    return u"Aucune ligne de données trouvée à partir de la ligne "_s + QString::number(depart)
        + u". Vérifiez que les données sont dans la 1re feuille du classeur."_s;
}

QString QuestionImport(int lignes)
{
    return u"Importer "_s + QString::number(lignes) + u" débiteur(s) pour le client affiché ?"_s + u"\r\n"_s
        + u"Les lignes en erreur sont ignorées."_s;
}

// Words the same counts twice: `etat` on one line, `message` over several with advice. Counts of
// zero are left out, save the number imported. With 10 imported, 2 failed and 3 left, `etat` reads
// "10 débiteur(s) importé(s), 2 en échec, 3 restant(s) : importation interrompue."
Bilan BilanImport(int importes, int echecs, int deja, int restantes)
{
    Bilan b;
    b.etat = QString::number(importes) + u" débiteur(s) importé(s)"_s;
    if (deja > 0)
        b.etat += u", "_s + QString::number(deja) + u" déjà importé(s) avant"_s;
    if (echecs > 0)
        b.etat += u", "_s + QString::number(echecs) + u" en échec"_s;
    if (restantes > 0)
        b.etat += u", "_s + QString::number(restantes) + u" restant(s) : importation interrompue"_s;
    b.etat += u"."_s;
    b.message = QString::number(importes) + u" débiteur(s) importé(s)."_s;
    if (deja > 0)
        b.message += u"\r\n"_s + QString::number(deja)
            + u" ligne(s) de ce fichier étaient déjà importées pour ce client : elles ne sont pas ajoutées une "
              "seconde fois."_s;
    if (echecs > 0)
        b.message += u"\r\n"_s + QString::number(echecs) + u" ligne(s) en échec : voir la liste en bas de la fenêtre."_s;
    if (restantes > 0)
        b.message += u"\r\n"_s + u"Importation interrompue : "_s + QString::number(restantes)
            + u" ligne(s) restent à importer. Cliquez « 3) Importer » pour les ajouter : les lignes déjà importées "
              "ne le seront pas deux fois."_s;
    return b;
}

// Empty when no row was imported before, so the caller can tell that there is nothing to announce.
QString DejaImportees(int deja, int correctes)
{
    if (deja <= 0)
        return {};
    // Once this case is taken out, at least one row remains for the sentence below: 3 already
    // there out of 10 announces 7 others.
    if (deja >= correctes)
        return RienAImporter(correctes);
    return u"Ce fichier a déjà été importé en partie pour ce client : "_s + QString::number(deja) + u" ligne(s) sur "_s
        + QString::number(correctes) + u" sont déjà enregistrées. « 3) Importer » ajoute seulement les "_s
        + QString::number(correctes - deja) + u" autre(s)."_s;
}

QString RienAImporter(int correctes)
{
    return u"Ce fichier a déjà été importé pour ce client : ses "_s + QString::number(correctes)
        + u" ligne(s) correcte(s) sont déjà enregistrées, il n'y a rien à importer."_s;
}

QString EchecLigneImport(int numero, const QString& erreur)
{
    return u"Ligne "_s + QString::number(numero) + u" : importation impossible ("_s + erreur + u")"_s;
}

} // namespace tulm::casework
