// The pictures of the main window and the about box, drawn with QPainter so
// that the program ships no image files: the command pictures of the
// ribbon, the picture in the centre and the program's logo.
#include "core/U_PRINCIPAL.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tulm::core {

namespace {

// Paints pictures in code at whatever size the caller asks for. A command picture starts from the
// command's name: pictoDe turns it into a Picto, ImageCommande paints a coloured tile, and
// dessiner draws the white pictogram on it. The logo and the centre picture take another path and
// share dessinerEmbleme. Each public function scales its painter first, so the coordinates below
// belong to a fixed design grid (32 x 32, 100 x 100 or 960 x 600) and not to pixels. Nothing is
// cached except the name table, so each call paints afresh.
enum class Picto {
    Porte, Immeuble, Utilisateurs, Personne, Archive, Disquette, Etoile, Engrenage, Liste, Document,
    Balance, Graphique, Pieces, Banque, Cloche, Enveloppe, Cle, Calendrier, Info, Telechargement, Coche,
    Corbeille, Restaurer, Pourcentage, Loupe, Bulle, Fleches, Cheque, Interdit, Horloge, Oeil,
};

// Looks the name up exactly, case included, so "B_Reparer_Base_" and "B_Reparer_BASE" need an
// entry each. An unknown name is no error: it falls through to a default pictogram.
Picto pictoDe(const QString& name)
{
    // Built on the first call and kept for the rest of the run; later calls only read it.
    static const QHash<QString, Picto> byName{
        {u"B_Quitter"_s, Picto::Porte},
        {u"B_Societe"_s, Picto::Immeuble},
        {u"B_Changer_Utulisateur"_s, Picto::Utilisateurs},
        {u"B_Ouvrir_un_Archive"_s, Picto::Archive},
        {u"B_Fermer_larchive"_s, Picto::Archive},
        {u"B_Sauvgarder"_s, Picto::Disquette},
        {u"B_Utilisateur"_s, Picto::Utilisateurs},
        {u"B_Assistant"_s, Picto::Etoile},
        {u"B_Parametre"_s, Picto::Engrenage},
        {u"B_Client"_s, Picto::Personne},
        {u"B_Liste_Debiteur"_s, Picto::Liste},
        {u"B_Avocat"_s, Picto::Balance},
        {u"B_Rapport"_s, Picto::Document},
        {u"B_Personnel"_s, Picto::Utilisateurs},
        {u"B_Reclamation"_s, Picto::Bulle},
        {u"B_Procedure"_s, Picto::Document},
        {u"B_Taux_Taxe"_s, Picto::Pourcentage},
        {u"B_Paiement_utilisateur"_s, Picto::Pieces},
        {u"B_Prospection"_s, Picto::Loupe},
        {u"B_Client_List_Noir"_s, Picto::Interdit},
        {u"B_Debiteur_Banque"_s, Picto::Banque},
        {u"B_Jour_Justification"_s, Picto::Calendrier},
        {u"B_Message_SMS"_s, Picto::Enveloppe},
        {u"B_Compte"_s, Picto::Banque},
        {u"B_Order_Virement"_s, Picto::Fleches},
        {u"B_Reparer_Base_"_s, Picto::Cle},
        {u"B_Taux_Dudaredudido_user"_s, Picto::Pourcentage},
        {u"B_Rappel"_s, Picto::Cloche},
        {u"B_Rappel_Banque"_s, Picto::Cloche},
        {u"B_Control"_s, Picto::Oeil},
        {u"B_Message_Admin"_s, Picto::Bulle},
        {u"B_Etat_Avocat"_s, Picto::Document},
        {u"B_REMISE_DE_CHEQUE_NATIXIS"_s, Picto::Cheque},
        {u"B_Les_Comptes"_s, Picto::Pieces},
        {u"B_Decaissement"_s, Picto::Fleches},
        {u"B_Versement_Client_Local"_s, Picto::Pieces},
        {u"B_Telecharger_Mise_a_Jour"_s, Picto::Telechargement},
        {u"B_Apropos"_s, Picto::Info},
        {u"B_Tache"_s, Picto::Coche},
        {u"B_Option"_s, Picto::Engrenage},
        {u"B_Vider_Tous_Les_Tables"_s, Picto::Corbeille},
        {u"B_Restore_La_BASE_Principal"_s, Picto::Restaurer},
        {u"B_Reparer_BASE"_s, Picto::Cle},
        {u"B_Send_Message"_s, Picto::Enveloppe},
        {u"RDV3"_s, Picto::Calendrier},
        {u"B1_Retard_Paiement"_s, Picto::Horloge},
    };
    if (const auto it = byName.constFind(name); it != byName.constEnd())
        return *it;
    // Statistics commands need no entry of their own: a name such as "B_Stat_X" gets the chart by
    // its prefix. The table is searched first, so an entry there would win over the prefix. Other
    // names get the document.
    return name.startsWith(u"B_Stat"_s) ? Picto::Graphique : Picto::Document;
}

// Draws a pictogram in white on a 32 x 32 grid (the painter is scaled).
void dessiner(QPainter& p, Picto picto, const QColor& fond)
{
    // The painter arrives with the tile's pen and gradient brush still set. Pen and brush are
    // replaced here, so each case below starts in outline mode: white 2.2 stroke, no fill.
    const QColor ink(Qt::white);
    QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Switches to solid white shapes without an outline. The mode stays until trait or a direct
    // setPen or setBrush changes it, so the order of calls inside a case matters.
    const auto plein = [&p, &ink] {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    };
    // Back to outline mode, for cases that draw lines after filled shapes. With the pen left at
    // NoPen those lines would not appear.
    const auto trait = [&p, &pen] {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    // A circle given by centre and radius, painted in the current mode: a filled disc after plein,
    // a ring otherwise.
    const auto tete = [&](qreal x, qreal y, qreal r) { p.drawEllipse(QPointF(x, y), r, r); };

    // There is no default branch: a new Picto value needs its own case here, or its tile stays
    // empty.
    switch (picto) {
    case Picto::Porte:
        p.drawRect(QRectF(8, 6, 12, 20));
        p.drawLine(QPointF(16, 16), QPointF(27, 16));
        p.drawLine(QPointF(23, 12), QPointF(27, 16));
        p.drawLine(QPointF(23, 20), QPointF(27, 16));
        break;
    case Picto::Immeuble:
        p.drawRect(QRectF(9, 6, 14, 20));
        plein();
        // Windows at x 12 and 17, y 9, 14 and 19. The last row ends at 22, exactly where the door
        // below begins.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                p.drawRect(QRectF(12 + c * 5, 9 + r * 5, 3, 3));
        p.drawRect(QRectF(14.5, 22, 3, 4));
        break;
    case Picto::Utilisateurs:
        plein();
        tete(12, 11, 4);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. From 0
        // over 180 * 16 is therefore the upper half of the ellipse: shoulders from y 16 to 23,
        // flat at the bottom.
        p.drawChord(QRectF(4, 16, 16, 14), 0, 180 * 16);
        // A light grey for the second figure, which overlaps the first one's shoulders; in the
        // same white the two would merge.
        p.setBrush(ink.darker(115));
        tete(21, 10, 3.5);
        p.drawChord(QRectF(14.5, 15, 13, 12), 0, 180 * 16);
        break;
    case Picto::Personne:
        plein();
        tete(16, 11, 5);
        p.drawChord(QRectF(7, 17, 18, 16), 0, 180 * 16);
        break;
    case Picto::Archive:
        p.drawRect(QRectF(6, 8, 20, 6));
        p.drawRect(QRectF(8, 14, 16, 12));
        p.drawLine(QPointF(13, 18), QPointF(19, 18));
        break;
    case Picto::Disquette:
        p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
        plein();
        p.drawRect(QRectF(11, 7, 10, 6));
        p.drawRect(QRectF(10, 17, 12, 8));
        break;
    case Picto::Etoile: {
        plein();
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between the outer radius 10.5 and the inner 4.5.
        // Subtracting a quarter turn puts the first at the top, since y grows downwards: i = 0
        // gives (16, 6).
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.5 : 10.5;
            const qreal a = M_PI / 5 * i - M_PI / 2;
            const QPointF pt(16 + r * std::cos(a), 16.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        break;
    }
    case Picto::Engrenage: {
        plein();
        QPainterPath gear;
        // Eight teeth: four points per tooth and gap, two out and two in.
        for (int i = 0; i < 32; ++i) {
            // The integer division pairs the points: i = 0 and 1 lie on the outer radius, 2 and 3
            // on the inner, 4 and 5 on the outer again. Thus 32 points make 32 / 4 = 8 teeth.
            const qreal r = (i / 2) % 2 ? 8.5 : 11.5;
            const qreal a = 2 * M_PI / 32 * (i + 0.5);
            const QPointF pt(16 + r * std::cos(a), 16 + r * std::sin(a));
            i ? gear.lineTo(pt) : gear.moveTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(16, 16), 3.5, 3.5);
        // The hub is cut out of the path, not painted over, so the tile's gradient shows through
        // it.
        p.drawPath(gear.subtracted(hole));
        break;
    }
    case Picto::Liste:
        // Each row needs both modes, a filled bullet and then a stroked line, hence the switch
        // back and forth inside the loop. Rows lie at y 9, 14, 19 and 24.
        for (int i = 0; i < 4; ++i) {
            plein();
            tete(9, 9 + i * 5, 1.6);
            trait();
            p.drawLine(QPointF(13, 9 + i * 5), QPointF(25, 9 + i * 5));
        }
        break;
    case Picto::Document: {
        QPainterPath page;
        page.moveTo(9, 5);
        page.lineTo(19, 5);
        page.lineTo(24, 10);
        page.lineTo(24, 27);
        page.lineTo(9, 27);
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(QPointF(12, 14), QPointF(21, 14));
        p.drawLine(QPointF(12, 18), QPointF(21, 18));
        p.drawLine(QPointF(12, 22), QPointF(18, 22));
        break;
    }
    case Picto::Balance:
        p.drawLine(QPointF(16, 6), QPointF(16, 25));
        p.drawLine(QPointF(7, 10), QPointF(25, 10));
        p.drawLine(QPointF(11, 26), QPointF(21, 26));
        p.drawLine(QPointF(7, 10), QPointF(4.5, 18));
        p.drawLine(QPointF(7, 10), QPointF(9.5, 18));
        p.drawLine(QPointF(25, 10), QPointF(22.5, 18));
        p.drawLine(QPointF(25, 10), QPointF(27.5, 18));
        plein();
        // Starting at 180 degrees gives the lower half of the ellipse: a pan with its flat edge at
        // y 17.5, where the strings, ending at y 18, meet it.
        p.drawChord(QRectF(3.5, 14, 7, 7), 180 * 16, 180 * 16);
        p.drawChord(QRectF(21.5, 14, 7, 7), 180 * 16, 180 * 16);
        break;
    case Picto::Graphique:
        p.drawLine(QPointF(6, 26), QPointF(26, 26));
        plein();
        // In each bar the top and height add up to 25, so all three stand on the base line. Keep
        // that sum when changing a height.
        p.drawRect(QRectF(8, 18, 4, 7));
        p.drawRect(QRectF(14, 12, 4, 13));
        p.drawRect(QRectF(20, 7, 4, 18));
        break;
    case Picto::Pieces:
        for (int i = 0; i < 3; ++i) {
            // The fill has to be opaque: the coins are painted from the bottom up, at y 19, 14 and
            // 9, and each is 7 high, so it must hide the top of the one below. The white outline
            // comes from the starting mode.
            p.setBrush(fond.lighter(115));
            p.drawEllipse(QRectF(7, 19 - i * 5, 18, 7));
        }
        break;
    case Picto::Banque:
        plein();
        {
            QPainterPath roof;
            roof.moveTo(5, 12);
            roof.lineTo(16, 5);
            roof.lineTo(27, 12);
            roof.closeSubpath();
            p.drawPath(roof);
        }
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(7.5 + i * 5, 14, 2.5, 9));
        p.drawRect(QRectF(5, 24, 22, 3));
        break;
    case Picto::Cloche: {
        plein();
        QPainterPath bell;
        bell.moveTo(8, 22);
        bell.cubicTo(10, 20, 9, 8, 16, 7);
        bell.cubicTo(23, 8, 22, 20, 24, 22);
        bell.closeSubpath();
        p.drawPath(bell);
        tete(16, 25, 2.3);
        tete(16, 6, 1.5);
        break;
    }
    case Picto::Enveloppe:
        p.drawRect(QRectF(5, 9, 22, 15));
        p.drawLine(QPointF(5, 9), QPointF(16, 18));
        p.drawLine(QPointF(27, 9), QPointF(16, 18));
        break;
    case Picto::Cle: {
        plein();
        QPainterPath wrench;
        wrench.addEllipse(QPointF(11, 11), 6, 6);
        QPainterPath bite;
        bite.addRect(QRectF(9, 4, 4, 6));
        // Removes a notch from the top of the disc, which leaves the open jaw of a wrench.
        wrench = wrench.subtracted(bite);
        p.drawPath(wrench);
        trait();
        QPen thick(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap);
        // A wider pen than the usual one makes the handle. It starts at (14, 14), inside the disc
        // of radius 6 round (11, 11), so no gap shows between head and handle.
        p.setPen(thick);
        p.drawLine(QPointF(14, 14), QPointF(25, 25));
        break;
    }
    case Picto::Calendrier:
        p.drawRoundedRect(QRectF(6, 8, 20, 18), 2, 2);
        plein();
        p.drawRect(QRectF(6, 8, 20, 5));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(9 + c * 5.5, 15.5 + r * 4.5, 3, 3));
        trait();
        p.drawLine(QPointF(11, 5), QPointF(11, 9));
        p.drawLine(QPointF(21, 5), QPointF(21, 9));
        break;
    case Picto::Info:
        p.drawEllipse(QPointF(16, 16), 11, 11);
        plein();
        tete(16, 10.5, 1.8);
        p.drawRect(QRectF(14.6, 14, 2.8, 9));
        break;
    case Picto::Telechargement:
        p.drawLine(QPointF(16, 5), QPointF(16, 20));
        p.drawLine(QPointF(10, 14), QPointF(16, 20));
        p.drawLine(QPointF(22, 14), QPointF(16, 20));
        p.drawLine(QPointF(7, 26), QPointF(25, 26));
        break;
    case Picto::Coche:
        p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
        p.drawLine(QPointF(10, 16), QPointF(14.5, 21));
        p.drawLine(QPointF(14.5, 21), QPointF(22.5, 11));
        break;
    case Picto::Corbeille:
        p.drawLine(QPointF(7, 9), QPointF(25, 9));
        p.drawLine(QPointF(13, 9), QPointF(14, 6));
        p.drawLine(QPointF(14, 6), QPointF(18, 6));
        p.drawLine(QPointF(18, 6), QPointF(19, 9));
        p.drawRect(QRectF(9, 11, 14, 15));
        p.drawLine(QPointF(13.5, 14), QPointF(13.5, 23));
        p.drawLine(QPointF(18.5, 14), QPointF(18.5, 23));
        break;
    case Picto::Restaurer:
        // From twelve o'clock counter-clockwise over 270 degrees, which leaves the upper right
        // quarter open. The two lines that follow put the arrowhead at the arc's start, (16, 7),
        // pointing into that gap.
        p.drawArc(QRectF(7, 7, 18, 18), 90 * 16, 270 * 16);
        p.drawLine(QPointF(16, 7), QPointF(12, 4));
        p.drawLine(QPointF(16, 7), QPointF(12, 10));
        break;
    case Picto::Pourcentage:
        p.drawEllipse(QPointF(11, 11), 3.5, 3.5);
        p.drawEllipse(QPointF(21, 21), 3.5, 3.5);
        p.drawLine(QPointF(23, 7), QPointF(9, 25));
        break;
    case Picto::Loupe:
        p.drawEllipse(QPointF(14, 14), 7, 7);
        p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19.5, 19.5), QPointF(26, 26));
        break;
    case Picto::Bulle: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(5, 6, 22, 15), 4, 4);
        QPainterPath tail;
        tail.moveTo(10, 20);
        tail.lineTo(9, 27);
        tail.lineTo(16, 20.5);
        // Body and tail are united into one path, so they fill as a single shape.
        plein();
        p.drawPath(bubble.united(tail));
        // The dots are painted in the command's base colour, not cut out, so they stay uniform
        // while the tile behind is a gradient.
        p.setBrush(fond);
        tete(11, 13.5, 1.6);
        tete(16, 13.5, 1.6);
        tete(21, 13.5, 1.6);
        break;
    }
    case Picto::Fleches:
        p.drawLine(QPointF(6, 11), QPointF(24, 11));
        p.drawLine(QPointF(20, 7), QPointF(24, 11));
        p.drawLine(QPointF(20, 15), QPointF(24, 11));
        p.drawLine(QPointF(26, 21), QPointF(8, 21));
        p.drawLine(QPointF(12, 17), QPointF(8, 21));
        p.drawLine(QPointF(12, 25), QPointF(8, 21));
        break;
    case Picto::Cheque:
        p.drawRoundedRect(QRectF(4, 9, 24, 14), 2, 2);
        p.drawLine(QPointF(8, 14), QPointF(18, 14));
        p.drawLine(QPointF(8, 18.5), QPointF(14, 18.5));
        p.drawLine(QPointF(18, 19.5), QPointF(24, 17));
        break;
    case Picto::Interdit:
        plein();
        tete(13, 11, 4.5);
        p.drawChord(QRectF(5, 16.5, 16, 15), 0, 180 * 16);
        trait();
        p.drawEllipse(QPointF(22.5, 21.5), 5, 5);
        p.drawLine(QPointF(19, 25), QPointF(26, 18));
        break;
    case Picto::Horloge:
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.drawLine(QPointF(16, 16), QPointF(16, 9));
        p.drawLine(QPointF(16, 16), QPointF(21, 19));
        break;
    case Picto::Oeil: {
        QPainterPath eye;
        // A quadratic curve reaches only halfway to its control point: the lids pass through y 10
        // and 22, not 4 and 28. The pupil, from y 12 to 20, fits between them.
        eye.moveTo(4, 16);
        eye.quadTo(16, 4, 28, 16);
        eye.quadTo(16, 28, 4, 16);
        p.drawPath(eye);
        plein();
        tete(16, 16, 4);
        break;
    }
    }
}

} // namespace

// Returns a square picture of `size` pixels a side; `size` must be positive. The colour sets the
// tile's gradient and border, while the name only chooses the pictogram.
QPixmap ImageCommande(const QString& command, const QColor& colour, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content; without this fill the corners outside the rounded tile
    // would show it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 32.0 keeps the fraction: a size of 48 scales by 1.5, where integer division
    // would give 1.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, colour.lighter(135));
    tile.setColorAt(1, colour.darker(110));
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    dessiner(p, pictoDe(command), colour);
    return pm;
}

namespace {

// Scales of justice over a file: the program's emblem, on a 100 x 100 grid.
void dessinerEmbleme(QPainter& p, const QColor& metal, const QColor& ombre)
{
    // Leaves its own pen and brush on the painter, so a caller that goes on drawing must save and
    // restore around the call.
    QPen pen(metal, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(50, 18), QPointF(50, 78));
    p.drawLine(QPointF(20, 30), QPointF(80, 30));
    p.setPen(QPen(metal, 2, Qt::SolidLine, Qt::RoundCap));
    for (qreal x : {20.0, 80.0}) {
        p.drawLine(QPointF(x, 30), QPointF(x - 10, 55));
        p.drawLine(QPointF(x, 30), QPointF(x + 10, 55));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    // The pans match the strings above: the ellipse from x 8 to 32 is centred on 20, and its lower
    // half starts at y 55, where the strings end.
    p.drawChord(QRectF(8, 45, 24, 20), 180 * 16, 180 * 16);
    p.drawChord(QRectF(68, 45, 24, 20), 180 * 16, 180 * 16);
    p.drawEllipse(QPointF(50, 16), 5, 5);
    QPainterPath base;
    base.moveTo(36, 86);
    base.lineTo(40, 78);
    base.lineTo(60, 78);
    base.lineTo(64, 86);
    base.closeSubpath();
    p.drawPath(base);
    p.setBrush(ombre);
    p.drawRoundedRect(QRectF(32, 86, 36, 5), 2, 2);
}

} // namespace

QPixmap LogoApplication(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    QLinearGradient bg(0, 0, 0, 100);
    bg.setColorAt(0, QColor(0x2c, 0x5a, 0x96));
    bg.setColorAt(1, QColor(0x14, 0x2f, 0x57));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 18, 18);
    dessinerEmbleme(p, QColor(0xf2, 0xc1, 0x4e), QColor(0xc8, 0x95, 0x2a));
    return pm;
}

// Designed on a 960 x 600 card. Width and height are scaled separately, so a size of another ratio
// fills the pixmap but stretches the drawing: at 1920 x 600 the disc becomes an ellipse twice as
// wide as high.
QPixmap ImageAccueil(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size.width() / 960.0, size.height() / 600.0);

    // The card.
    QLinearGradient card(0, 0, 0, 600);
    card.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    card.setColorAt(1, QColor(0xe4, 0xeb, 0xf5));
    p.setPen(QPen(QColor(0xc5, 0xd0, 0xde), 2));
    p.setBrush(card);
    p.drawRoundedRect(QRectF(4, 4, 952, 592), 28, 28);

    // A rising curve of recovered amounts in the background.
    QPainterPath curve;
    curve.moveTo(40, 520);
    curve.cubicTo(260, 500, 380, 420, 520, 380);
    // The control points on either side of (520, 380) lie almost on one line through it, so the
    // two pieces join without a visible corner. Move them together.
    curve.cubicTo(680, 335, 780, 240, 920, 150);
    // A copy is closed down to y 560 for the fill; the curve itself stays open, so that its stroke
    // does not run round the area's sides and bottom.
    QPainterPath area = curve;
    area.lineTo(920, 560);
    area.lineTo(40, 560);
    area.closeSubpath();
    QLinearGradient fill(0, 150, 0, 560);
    fill.setColorAt(0, QColor(0x5b, 0x8f, 0xd0, 70));
    fill.setColorAt(1, QColor(0x5b, 0x8f, 0xd0, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(area);
    p.setPen(QPen(QColor(0x5b, 0x8f, 0xd0, 150), 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5b, 0x8f, 0xd0, 60));
    for (int i = 0; i < 9; ++i) {
        // Heights grow from 40 to 40 + 8 * 28 = 264. Taking y as 560 - h keeps every bar's foot on
        // the bottom of the shaded area.
        const qreal h = 40 + i * 28;
        p.drawRoundedRect(QRectF(560 + i * 42, 560 - h, 26, h), 4, 4);
    }

    // The emblem in a disc.
    QRadialGradient disc(QPointF(250, 280), 170);
    disc.setColorAt(0, QColor(0x2f, 0x61, 0xa0));
    disc.setColorAt(1, QColor(0x16, 0x33, 0x5e));
    p.setBrush(disc);
    p.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 6));
    p.drawEllipse(QPointF(250, 280), 165, 165);
    p.save();
    // The emblem's axis at x 50 becomes 50 * 2.2 = 110, so shifting by 250 - 110 centres it in the
    // disc. The shift comes before the scale and therefore counts in card units.
    p.translate(250 - 110, 280 - 115);
    p.scale(2.2, 2.2);
    dessinerEmbleme(p, QColor(0xf2, 0xc1, 0x4e), QColor(0xc8, 0x95, 0x2a));
    // Without this the texts that follow would be enlarged 2.2 times and displaced.
    p.restore();

    // The name and what the program is for.
    QFont title(u"DejaVu Sans"_s);
    title.setPixelSize(54);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(title);
    p.setPen(QColor(0x16, 0x33, 0x5e));
    p.drawText(QRectF(450, 190, 480, 70), Qt::AlignLeft | Qt::AlignVCenter, u"TULM"_s);
    title.setPixelSize(40);
    // The painter holds its own copy of the font, so the new size takes effect only once it is set
    // again. Bold and letter spacing carry over from the first line.
    p.setFont(title);
    p.drawText(QRectF(450, 250, 480, 60), Qt::AlignLeft | Qt::AlignVCenter, u"DUDAREDUDIDO"_s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawRoundedRect(QRectF(452, 318, 120, 6), 3, 3);
    QFont sub(u"DejaVu Sans"_s);
    sub.setPixelSize(24);
    p.setFont(sub);
    // Text is drawn with the pen, which the rule above turned off; it has to be set again for this
    // line to appear.
    p.setPen(QColor(0x42, 0x55, 0x6e));
    p.drawText(QRectF(450, 338, 480, 40), Qt::AlignLeft | Qt::AlignVCenter, u"Recouvrement de créances"_s);
    return pm;
}

} // namespace tulm::core
