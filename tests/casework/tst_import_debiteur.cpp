// The rules of the debtor import from a spreadsheet, as tables: column
// letters, title recognition, cell texts, dates, amounts, row checks and the
// window's texts; and the template read back by openpyxl.
#include "casework/ImportDebiteur.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tulm::casework;

// Lets a whole row travel through QVariant, which addColumn and QFETCH need. It must stand outside
// any namespace and before the first use of the type in a table.
Q_DECLARE_METATYPE(LigneExcel)

namespace {

// Builds a spreadsheet row from pairs of template column index and text. Columns not named stay
// empty, which is how the tables below express a missing cell.
LigneExcel ligne(std::initializer_list<std::pair<int, QString>> cellules)
{
    LigneExcel l;
    for (const auto& [i, t] : cellules)
        l[i] = t;
    return l;
}

// Marks all template columns as present in the file, except the amount column when montant is
// false. This separates a column the file lacks from a cell left empty.
Presents tous(bool montant = true)
{
    Presents p;
    p.fill(true);
    p[ColMontant] = montant;
    return p;
}

} // namespace

class TestImportDebiteur : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Indexes start at 0, and the letters count without a zero digit: 26 names have one letter and
    // 676 have two, so 701 is ZZ and 702 starts AAA. XFD is 24 × 676 + 6 × 26 + 4 = 16384, hence
    // index 16383.
    void lettreColonne_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("lettre");
        QTest::newRow("A") << 0 << u"A"_s;
        QTest::newRow("Z") << 25 << u"Z"_s;
        QTest::newRow("AA") << 26 << u"AA"_s;
        QTest::newRow("AO, la dernière du modèle") << 40 << u"AO"_s;
        QTest::newRow("AZ") << 51 << u"AZ"_s;
        QTest::newRow("BA") << 52 << u"BA"_s;
        QTest::newRow("ZZ") << 701 << u"ZZ"_s;
        QTest::newRow("au-delà de ZZ") << 702 << u"AAA"_s;
        QTest::newRow("XFD, la dernière d'Excel") << 16383 << u"XFD"_s;
    }
    void lettreColonne()
    {
        QFETCH(int, n);
        QFETCH(QString, lettre);
        QCOMPARE(LettreColonne(n), lettre);
    }

    // Titles are compared in a reduced form: lower case, Latin accents removed, ASCII blanks and
    // punctuation dropped, characters above 127 otherwise kept.
    void normaliserTitre_data()
    {
        QTest::addColumn<QString>("titre");
        QTest::addColumn<QString>("normal");
        QTest::newRow("accents et blancs") << u"Date de naissance"_s << u"datedenaissance"_s;
        // The degree sign lies above 127 and stays, so "N° RC" and "NRC" reduce to different
        // texts; the second is recognised further down through a synonym.
        QTest::newRow("degré gardé") << u"N° RC"_s << u"n°rc"_s;
        QTest::newRow("majuscules accentuées") << u"ÉTÉ À ÇA"_s << u"eteaca"_s;
        QTest::newRow("ponctuation retirée") << u"Mandataire - N° CN / permis"_s << u"mandatairen°cnpermis"_s;
        QTest::newRow("arabe gardé") << u"الاسم 1"_s << u"الاسم1"_s;
        QTest::newRow("blanc insécable gardé (au-dessus de 127)") << u"Nom\u00a0"_s << u"nom\u00a0"_s;
        // A title made of punctuation alone reduces to nothing, and must then match no column.
        QTest::newRow("rien à garder") << u" - : "_s << QString();
    }
    void normaliserTitre()
    {
        QFETCH(QString, titre);
        QFETCH(QString, normal);
        QCOMPARE(NormaliserTitre(titre), normal);
    }

    // The result is the index in the template, or -1 when nothing matches. Titles, database column
    // names and synonyms are all accepted, after the reduction tested above.
    void indexColonne_data()
    {
        QTest::addColumn<QString>("titre");
        QTest::addColumn<int>("index");
        QTest::newRow("NOM") << u"NOM"_s << 0;
        QTest::newRow("nom ") << u"nom "_s << 0;
        QTest::newRow("Nom:") << u"Nom:"_s << 0;
        QTest::newRow("Téléphone") << u"Téléphone"_s << 7;
        QTest::newRow("telephone1") << u"telephone1"_s << 7;
        QTest::newRow("Tel par synonyme") << u"Tel"_s << 7;
        QTest::newRow("nom de colonne de la table") << u"Montant_Creance"_s << 24;
        // Files may carry this spelling, so the synonym has to stay in the list as it is.
        QTest::newRow("synonyme mal orthographié gardé") << u"Telepone"_s << 7;
        // Titles are searched before synonyms, so "Date" goes to column 26; reversing the two
        // searches could send it elsewhere.
        QTest::newRow("le titre passe avant le synonyme") << u"Date"_s << 26;
        QTest::newRow("N° RC par son titre") << u"N° RC"_s << 12;
        QTest::newRow("NRC par synonyme") << u"NRC"_s << 12;
        QTest::newRow("mandataire reconnu") << u"Mandataire - Email"_s << 37;
        QTest::newRow("dernière colonne") << u"Observation frais de dossier"_s << 40;
        QTest::newRow("inconnu") << u"Couleur préférée"_s << -1;
        QTest::newRow("vide") << u" "_s << -1;
    }
    void indexColonne()
    {
        QFETCH(QString, titre);
        QFETCH(int, index);
        QCOMPARE(IndexColonneImport(titre), index);
    }

    // Every template title and column name is recognised as its own column.
    void modeleReconnuParLuiMeme()
    {
        // Guards the column table against a title or field name that an earlier column would
        // capture. A clash shows as the wrong index for that column.
        const auto& colonnes = colonnesImport();
        QString genres;
        for (int i = 0; i < NbColonnesImport; ++i) {
            QCOMPARE(IndexColonneImport(QString::fromUtf16(colonnes[i].titre)), i);
            QCOMPARE(IndexColonneImport(QString::fromUtf16(colonnes[i].champ)), i);
            genres += QChar(colonnes[i].genre);
        }
        // One letter per column in template order: T text, P telephone, D date, N amount. The
        // amounts are at 24 and 25, the dates at 22 and 26, the telephones at 7 to 10 and 36.
        // Inserting or moving a column changes this string and the indexes used elsewhere in these
        // tests.
        QCOMPARE(genres, u"TTTTTTTPPPPTTTTTTTTTTTDTNNDTTTTTTTTTPTTTT"_s);
    }

    // The text depends on both the type of the cell and the kind of its column, so the same number
    // can come out in different ways.
    void texteCellule_data()
    {
        QTest::addColumn<QVariant>("cellule");
        QTest::addColumn<QChar>("genre");
        QTest::addColumn<QString>("texte");
        QTest::newRow("vide") << QVariant() << QChar(u'T') << QString();
        // QString::trimmed would remove the no-break space too; here ordinary blanks and tabs go
        // and it stays.
        QTest::newRow("texte rogné, insécable gardé") << QVariant(u"\t Béjaïa\u00a0 "_s) << QChar(u'T')
                                                      << u"Béjaïa\u00a0"_s;
        QTest::newRow("nombre en colonne texte") << QVariant(45000.0) << QChar(u'T') << u"45000"_s;
        QTest::newRow("nombre décimal") << QVariant(1234.5) << QChar(u'N') << u"1234.5"_s;
        // The default number format would give an exponent and lose digits, which would ruin long
        // identifiers.
        QTest::newRow("grand nombre sans exposant") << QVariant(12345678901234.0) << QChar(u'T')
                                                    << u"12345678901234"_s;
        // A number in a date column is taken as a day count: 45351 is 29 February 2024, and 45360,
        // nine days later, is the 9 March used below.
        QTest::newRow("nombre en colonne date") << QVariant(45351.0) << QChar(u'D') << u"29/02/2024"_s;
        QTest::newRow("série 1 en colonne date reste un nombre") << QVariant(1.0) << QChar(u'D') << u"1"_s;
        // A telephone stored as a number has lost its leading zero. It is put back for nine digits
        // starting with 5 in a telephone column; the next two rows show that another first digit
        // or another kind of column leaves the number alone.
        QTest::newRow("téléphone de 9 chiffres commençant par 5") << QVariant(551234567.0) << QChar(u'P')
                                                                 << u"0551234567"_s;
        QTest::newRow("9 chiffres commençant par 1") << QVariant(151234567.0) << QChar(u'P') << u"151234567"_s;
        QTest::newRow("9 chiffres hors colonne téléphone") << QVariant(551234567.0) << QChar(u'T')
                                                           << u"551234567"_s;
        QTest::newRow("date") << QVariant(QDate(2024, 3, 9)) << QChar(u'T') << u"09/03/2024"_s;
        // The time of day is dropped, and dates come out as dd/mm/yyyy whatever the kind of
        // column.
        QTest::newRow("date et heure") << QVariant(QDateTime(QDate(2024, 3, 9), QTime(14, 5))) << QChar(u'D')
                                       << u"09/03/2024"_s;
    }
    void texteCellule()
    {
        QFETCH(QVariant, cellule);
        QFETCH(QChar, genre);
        QFETCH(QString, texte);
        QCOMPARE(TexteCelluleImport(cellule, genre.unicode()), texte);
    }

    // Day first or year first, with slashes, dots or dashes; a year needs four digits. What
    // follows a T or a blank after the date is ignored.
    void lireDate_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QDate>("date"); // invalid: not a date
        QTest::newRow("jj/mm/aaaa") << u"09/03/2024"_s << QDate(2024, 3, 9);
        QTest::newRow("j/m/aaaa") << u"9/3/2024"_s << QDate(2024, 3, 9);
        QTest::newRow("points") << u"09.03.2024"_s << QDate(2024, 3, 9);
        QTest::newRow("tirets") << u"9-3-2024"_s << QDate(2024, 3, 9);
        QTest::newRow("année d'abord, tirets et heure après T") << u"2024-03-09T14:05:00"_s << QDate(2024, 3, 9);
        QTest::newRow("année d'abord, barres") << u"2024/03/09"_s << QDate(2024, 3, 9);
        QTest::newRow("heure après un blanc") << u" 09/03/2024 14:05"_s << QDate(2024, 3, 9);
        QTest::newRow("numéro de série") << u"45360"_s << QDate(2024, 3, 9);
        // The fraction is the time of day, here 18:00, and doesn't move the date.
        QTest::newRow("numéro de série décimal") << u"45360.75"_s << QDate(2024, 3, 9);
        QTest::newRow("année à deux chiffres refusée") << u"09/03/24"_s << QDate();
        QTest::newRow("30 février") << u"30/02/2024"_s << QDate();
        // Small serial numbers are refused, in line with the cell conversion above, which leaves 1
        // as a plain number.
        QTest::newRow("série 1 refusée") << u"1"_s << QDate();
        QTest::newRow("série trop grande") << u"100000"_s << QDate();
        QTest::newRow("texte") << u"demain"_s << QDate();
        QTest::newRow("vide") << QString() << QDate();
    }
    void lireDate()
    {
        QFETCH(QString, texte);
        QFETCH(QDate, date);
        // A refusal becomes an invalid QDate, which equals the invalid date given in the table.
        QCOMPARE(LireDateImport(texte).value_or(QDate()), date);
    }

    // A comma is the decimal sign, and dots beside it separate thousands. Without a comma a single
    // dot is the decimal sign, so 1.234.567 is ambiguous and refused.
    void lireMontant_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("montant"); // empty: not an amount
        QTest::newRow("entier") << u"150000"_s << u"150000"_s;
        QTest::newRow("blancs, virgule et DA") << u"1 234 567,89 DA"_s << u"1234567.89"_s;
        QTest::newRow("points de milliers et virgule") << u"1.234.567,89 da"_s << u"1234567.89"_s;
        QTest::newRow("blancs insécables") << u"12\u00a0500,5"_s << u"12500.5"_s;
        QTest::newRow("point décimal") << u"2450000.50"_s << u"2450000.5"_s;
        // Reading an amount sets no lower bound: negative and zero values are read here and judged
        // later by the row check.
        QTest::newRow("négatif") << u"-5"_s << u"-5"_s;
        QTest::newRow("zéro") << u"0"_s << u"0"_s;
        QTest::newRow("deux points sans virgule") << u"1.234.567"_s << QString();
        QTest::newRow("lettres") << u"mille"_s << QString();
        QTest::newRow("DA seul") << u"DA"_s << QString();
    }
    void lireMontant()
    {
        QFETCH(QString, texte);
        QFETCH(QString, montant);
        const auto m = LireMontantImport(texte);
        // Written back as text so that the table shows the normal form, 2450000.50 becoming
        // 2450000.5. An empty text stands for a refusal.
        QCOMPARE(m ? TexteMontantImport(*m) : QString(), montant);
    }

    // The first data row typed by the user. Text that isn't a number falls back to 2, just under
    // the titles, while a number below 1 is raised to 1.
    void depart_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("depart");
        QTest::newRow("2") << u"2"_s << 2;
        QTest::newRow("5") << u" 5 "_s << 5;
        QTest::newRow("pas un nombre") << u"deux"_s << 2;
        QTest::newRow("vide") << QString() << 2;
        QTest::newRow("0 relevé à 1") << u"0"_s << 1;
        QTest::newRow("négatif relevé à 1") << u"-3"_s << 1;
    }
    void depart()
    {
        QFETCH(QString, texte);
        QFETCH(int, depart);
        QCOMPARE(Depart(texte), depart);
    }

    void colonnesClasseur()
    {
        // Titles in any order, an unknown one, a repeated one (the first wins).
        const QStringList titres{u"Montant"_s, u"Couleur"_s, u"Nom"_s, QString(), u"NOM"_s, u"Société"_s};
        // The second argument is the first data row; at 2 there is a title row above it to read.
        const ColonnesLues c = ColonnesClasseur(titres, 2);
        QVERIFY(!c.ordreModele);
        QCOMPARE(c.source[ColMontant], 0);
        // For each template column, source gives the sheet column that feeds it, or -1. Nom comes
        // from C, index 2, and not from the repeated title in E, index 4.
        QCOMPARE(c.source[ColNom], 2);
        QCOMPARE(c.source[ColSociete], 5);
        QCOMPARE(c.source[1], -1);
        // The last argument is the index of the last used column: 6 is G, which has no title in
        // the list and is still reported. Recognised columns are listed in template order, not in
        // sheet order.
        QCOMPARE(MessagesColonnes(c, titres, 6),
                 (QStringList{u"Colonnes reconnues par leur titre : C = Nom ;  F = Société ;  A = Montant de la "
                              "créance ;  "_s,
                              u"Colonnes ignorées (titre inconnu) : B (Couleur) ;  D ;  E (NOM) ;  G ;  "_s}));

        // One recognised title only: the template's order.
        const ColonnesLues un = ColonnesClasseur({u"Nom"_s, u"x"_s}, 2);
        // A single match isn't enough to trust the titles, so the amount is read from its template
        // position even though only Nom was recognised.
        QVERIFY(un.ordreModele);
        QCOMPARE(un.source[ColMontant], ColMontant);
        // Start row 1: always the template's order.
        QVERIFY(ColonnesClasseur(titres, 1).ordreModele);
        // In the template's order, columns beyond it are listed only with a title.
        QStringList larges(45);
        // Index 42 is AQ, two places after AO, the template's last column. The untitled columns
        // around it must not appear in the message.
        larges[42] = u"Extra"_s;
        QCOMPARE(MessagesColonnes(un, larges, 44),
                 (QStringList{u"Aucun titre de colonne reconnu : l'ordre du modèle est utilisé (colonne A = Nom, "
                              "B = Prénom...)."_s,
                              u"Colonnes ignorées (titre inconnu) : AQ (Extra) ;  "_s}));
        // Columns beyond the last used one are not in the file.
        const Presents p = PresentsClasseur(un, 10);
        // The limit is inclusive: with 10 as the last used column, column 10 is present and the
        // amount, at 24, is not.
        QVERIFY(p[10]);
        QVERIFY(!p[ColMontant]);
    }

    // An empty error means the row is accepted. Otherwise the first failing check gives the
    // message: name or company, amount column, amount, costs, then the two dates.
    void verifierLigne_data()
    {
        QTest::addColumn<LigneExcel>("ligne");
        QTest::addColumn<bool>("montantPresent");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("société et montant suffisent") << ligne({{ColSociete, u"SARL X"_s}, {ColMontant, u"100"_s}})
                                                      << true << QString();
        QTest::newRow("prénom seul") << ligne({{1, u"Karim"_s}, {ColMontant, u"100"_s}}) << true
                                     << u"Nom ou Société manquant"_s;
        // A missing column and an empty cell have different messages, because the first concerns
        // the whole file and the second one row.
        QTest::newRow("colonne montant absente") << ligne({{ColNom, u"A"_s}}) << false
                                                 << u"Colonne « Montant de la créance » absente du fichier"_s;
        QTest::newRow("nom manquant passe avant colonne absente") << ligne({{1, u"B"_s}}) << false
                                                                  << u"Nom ou Société manquant"_s;
        QTest::newRow("montant vide") << ligne({{ColNom, u"A"_s}}) << true << u"Montant de la créance manquant"_s;
        QTest::newRow("montant illisible") << ligne({{ColNom, u"A"_s}, {ColMontant, u"cent"_s}}) << true
                                           << u"Montant invalide : « cent »"_s;
        // "0,00" can be read as an amount but a debt must be above zero; costs, in the next row,
        // may be zero.
        QTest::newRow("montant nul") << ligne({{ColNom, u"A"_s}, {ColMontant, u"0,00"_s}}) << true
                                     << u"Le montant de la créance doit être supérieur à 0"_s;
        QTest::newRow("frais à zéro acceptés")
            << ligne({{ColNom, u"A"_s}, {ColMontant, u"10"_s}, {ColFrais, u"0"_s}}) << true << QString();
        QTest::newRow("frais négatifs")
            << ligne({{ColNom, u"A"_s}, {ColMontant, u"10"_s}, {ColFrais, u"-1"_s}}) << true
            << u"Frais de dépôt invalides : « -1 »"_s;
        // Both dates are wrong, and the message names the first one checked.
        QTest::newRow("deux dates fausses : seule la naissance")
            << ligne({{ColNom, u"A"_s}, {ColMontant, u"10"_s}, {ColNaissance, u"hier"_s}, {ColContrat, u"x"_s}})
            << true << u"Date de naissance invalide : « hier » (format jj/mm/aaaa)"_s;
        QTest::newRow("date du contrat fausse")
            << ligne({{ColNom, u"A"_s}, {ColMontant, u"10"_s}, {ColContrat, u"31/04/2024"_s}}) << true
            << u"Date du contrat invalide : « 31/04/2024 » (format jj/mm/aaaa)"_s;
    }
    void verifierLigne()
    {
        // This local variable hides the helper of the same name. It is a copy of the table's row,
        // so the check may rewrite it freely.
        QFETCH(LigneExcel, ligne);
        QFETCH(bool, montantPresent);
        QFETCH(QString, erreur);
        QCOMPARE(VerifierLigne(ligne, tous(montantPresent)), erreur);
    }

    // Accepted values are written back in one form for the import.
    void verifierLigneReecrit()
    {
        // The check takes the row by reference and replaces accepted amounts and dates with their
        // normal form, so later steps need not parse the many accepted spellings again. The cells
        // are deliberately written in different styles: a currency suffix, dots for thousands,
        // year first, and a serial number.
        LigneExcel l = ligne({{ColNom, u"A"_s}, {ColMontant, u"1 234,50 DA"_s}, {ColFrais, u"2.000,00"_s},
                              {ColNaissance, u"1980-03-05"_s}, {ColContrat, u"45360"_s}});
        QCOMPARE(VerifierLigne(l, tous()), QString());
        QCOMPARE(l[ColMontant], u"1234.5"_s);
        QCOMPARE(l[ColFrais], u"2000"_s);
        QCOMPARE(l[ColNaissance], u"05/03/1980"_s);
        QCOMPARE(l[ColContrat], u"09/03/2024"_s);
    }

    // Whole texts are compared, including the \r\n line breaks and the parts that appear only when
    // there are errors or failures.
    void textes()
    {
        QCOMPARE(EtatApresControle(u"dettes.xlsx"_s, 3, 0), u"dettes.xlsx : 3 ligne(s) correcte(s) à importer."_s);
        QCOMPARE(EtatApresControle(u"dettes.xlsx"_s, 3, 2),
                 u"dettes.xlsx : 3 ligne(s) correcte(s) à importer, 2 ligne(s) en erreur (ignorées)."_s);
        QCOMPARE(ErreurLigne(7, u"Montant de la créance manquant"_s),
                 u"Ligne 7 : Montant de la créance manquant \u2014 ligne ignorée"_s);
        QCOMPARE(QuestionImport(12),
                 u"Importer 12 débiteur(s) pour le client affiché ?\r\nLes lignes en erreur sont ignorées."_s);
        QCOMPARE(BilanImport(5, 0).etat, u"5 débiteur(s) importé(s)."_s);
        QCOMPARE(BilanImport(5, 0).message, u"5 débiteur(s) importé(s)."_s);
        // The status text stays on one line, while the message puts the failures on a second line.
        QCOMPARE(BilanImport(5, 2).etat, u"5 débiteur(s) importé(s), 2 en échec."_s);
        QCOMPARE(BilanImport(5, 2).message,
                 u"5 débiteur(s) importé(s).\r\n2 ligne(s) en échec : voir la liste en bas de la fenêtre."_s);
        QCOMPARE(EchecLigneImport(9, u"erreur"_s), u"Ligne 9 : importation impossible (erreur)"_s);
        QCOMPARE(AucuneLigne(3), u"Aucune ligne de données trouvée à partir de la ligne 3. Vérifiez que les données "
                                 "sont dans la 1re feuille du classeur."_s);
    }

    void modeleRelu()
    {
        // The folder and the workbook in it are deleted when this object goes out of scope, so it
        // must outlive the reading process.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Modele_import_debiteurs.xlsx"_s);
        EcrireModeleImport(path);
        QProcess p;
        p.start(u"/usr/bin/python3"_s, {QFINDTESTDATA("read_template.py"), path});
        // False as well when the interpreter can't be started, so a machine without Python at this
        // path fails here.
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QCOMPARE(o["sheets"].toArray(), (QJsonArray{u"Débiteurs"_s, u"Mode d'emploi"_s}));
        QCOMPARE(o["active"].toString(), u"Débiteurs"_s);
        const QJsonArray titres = o["titles"].toArray();
        // Same count as the column table, so no title may be missing or added at the end.
        QCOMPARE(titres.size(), NbColonnesImport);
        QCOMPARE(titres[0].toString(), u"Nom"_s);
        QCOMPARE(titres[40].toString(), u"Observation frais de dossier"_s);
        QVERIFY(o["bold"].toBool());
        QCOMPARE(o["color"].toString(), u"FFFFFFFF"_s);
        QCOMPARE(o["fill"].toString(), u"FF000080"_s);
        // Examples are text, leading zeros kept.
        QCOMPARE(o["types2"].toArray(), QJsonArray{u"s"_s});
        QCOMPARE(o["row2"].toArray()[9].toString(), u"0551234567"_s);
        QVERIFY(o["widthE"].toDouble() > o["widthA"].toDouble());
        QCOMPARE(o["guide1"].toArray(),
                 (QJsonArray{u"Colonne"_s, u"Titre"_s, u"Obligatoire"_s, u"Ce qu'il faut mettre"_s}));
        QVERIFY(o["guideBold"].toBool());
        // Row 42 of the guide is its heading plus the 41 template columns, so it describes the
        // last one, AO.
        QCOMPARE(o["guide42"].toArray(), (QJsonArray{u"AO"_s, u"Observation frais de dossier"_s, u"Non"_s,
                                                     u"Remarque sur les frais de dossier"_s}));
        QVERIFY(o["note"].toString().startsWith(u"Remplir la feuille « Débiteurs »"_s));
        QVERIFY(o["widthD"].toDouble() > 50);
        // The examples pass the row checks, read back as the import reads them.
        const auto& colonnes = colonnesImport();
        // Runs through the two example fields by pointer to member, applying the same check to
        // both template rows.
        for (const auto exemple : {&ColonneImport::exemple1, &ColonneImport::exemple2}) {
            // A fresh row for each example, since the check rewrites the one it is given.
            LigneExcel l;
            for (int i = 0; i < NbColonnesImport; ++i)
                l[i] = QString::fromUtf16(colonnes[i].*exemple);
            QCOMPARE(VerifierLigne(l, tous()), QString());
        }
    }
};

// Starts a QCoreApplication without any window system, which is enough for rules that use no
// widgets.
QTEST_GUILESS_MAIN(TestImportDebiteur)
#include "tst_import_debiteur.moc"
