/*
 * Builds the appointment form in code and guards how it closes. Values go in and come out through
 * the setters, getters and public editors, and nothing is stored here. Whatever closes the dialog
 * ends in done(), which turns down an acceptance without a valid day. The colour list fills the
 * combo box, whose item data, not its text, carries the colour in both directions.
 */
#include "backoffice/RDV_Ajoutter_Rondi_veau.h"

#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QIcon pastille(const QColor& c)
{
    // The outline is 15 wide on a 16-pixel square because drawRect with a one-pixel pen covers one
    // pixel more than the size given: columns and rows 0 to 15.
    QPixmap pix(16, 16);
    pix.fill(c);
    QPainter p(&pix);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 15);
    return QIcon(pix);
}

} // namespace

const QList<std::pair<QString, QColor>>& TF_Ajoutter_Rondi_veau::couleurs()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<std::pair<QString, QColor>> list{
        {u"Jaune"_s, QColor(255, 255, 0)},   {u"Rouge"_s, QColor(255, 0, 0)},
        {u"Vert"_s, QColor(0, 255, 0)},      {u"Bleu"_s, QColor(0, 0, 255)},
        {u"Aqua"_s, QColor(0, 255, 255)},    {u"Fuchsia"_s, QColor(255, 0, 255)},
        {u"Orange"_s, QColor(255, 165, 0)},  {u"Gris"_s, QColor(192, 192, 192)},
        {u"Blanc"_s, QColor(255, 255, 255)}, {u"Olive"_s, QColor(128, 128, 0)},
    };
    return list;
}

TF_Ajoutter_Rondi_veau::TF_Ajoutter_Rondi_veau(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Ajoutter_Rondi_veau"_s);
    setWindowTitle(u"F_Ajoutter_Rondi_veau"_s);
    auto* form = new QFormLayout;

    DATAP = new tulm::widgets::DateEdit(this);
    DATAP->setObjectName(u"DATAP"_s);
    DATAP->setToolTip(u"Sélectionné La Date"_s);
    // The filter lets this dialog see the Delete key before the date editor does; eventFilter()
    // depends on it.
    DATAP->installEventFilter(this);
    Aujourdhui = new QToolButton(this);
    Aujourdhui->setObjectName(u"Aujourdhui"_s);
    Aujourdhui->setText(u"Aujourd'hui"_s);
    connect(Aujourdhui, &QToolButton::clicked, this, [this] { setJour(QDate::currentDate()); });
    auto* jour = new QHBoxLayout;
    jour->addWidget(DATAP, 1);
    jour->addWidget(Aujourdhui);
    form->addRow(u"Jour"_s, jour);

    // Both time boxes start at 08:15, so a caller that wants other hours sets them before running
    // the dialog.
    const auto heure = [this](const QString& name) {
        auto* t = new QTimeEdit(QTime(8, 15), this);
        t->setObjectName(name);
        t->setDisplayFormat(u"HH:mm"_s);
        return t;
    };
    T_debut = heure(u"T_debut"_s);
    T_FIN = heure(u"T_FIN"_s);
    form->addRow(u"Debut"_s, T_debut);
    form->addRow(u"Fin"_s, T_FIN);
    Caption1 = new QLineEdit(this);
    Caption1->setObjectName(u"Caption1"_s);
    form->addRow(u"Objet"_s, Caption1);
    M_message = new QPlainTextEdit(this);
    M_message->setObjectName(u"M_message"_s);
    form->addRow(u"Observation"_s, M_message);
    c_color = new QComboBox(this);
    c_color->setObjectName(u"c_color"_s);
    // The colour is stored as item data beside its icon and name; couleur() reads it back and
    // setCouleur() searches on it.
    for (const auto& [name, color] : couleurs())
        c_color->addItem(pastille(color), name, color);
    form->addRow(QString(), c_color);

    Valider = new QPushButton(u"Valider"_s, this);
    Valider->setObjectName(u"Valider"_s);
    Valider->setDefault(true);
    Annuler = new QPushButton(u"Annuler"_s, this);
    Annuler->setObjectName(u"Annuler"_s);
    // accept() and reject() both call the virtual done(), so the check of the day there also
    // covers this button.
    connect(Valider, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Valider);
    buttons->addWidget(Annuler);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setJour(QDate::currentDate());
}

QDate TF_Ajoutter_Rondi_veau::jour() const
{
    return DATAP->date();
}

void TF_Ajoutter_Rondi_veau::setJour(const QDate& day)
{
    DATAP->setDate(day);
}

QColor TF_Ajoutter_Rondi_veau::couleur() const
{
    return c_color->currentData().value<QColor>();
}

void TF_Ajoutter_Rondi_veau::setCouleur(const QColor& color)
{
    // findData gives -1 for a colour not in the list. A valid one is then appended under its
    // #rrggbb name and selected; an invalid one falls back to index 0, the first colour of the
    // list.
    int i = c_color->findData(color);
    if (i < 0 && color.isValid()) {
        // A colour stored by another program: offered as it is.
        c_color->addItem(pastille(color), color.name(), color);
        i = c_color->count() - 1;
    }
    c_color->setCurrentIndex(std::max(i, 0));
}

// Returning without calling the base method keeps the dialog open with all its input. Cancelling
// is not checked, so an empty day never blocks the way out.
void TF_Ajoutter_Rondi_veau::done(int result)
{
    // An appointment needs its day.
    if (result == QDialog::Accepted && !jour().isValid()) {
        tulm::widgets::Messages::warning(u"Sélectionné La Date"_s);
        DATAP->setFocus();
        return;
    }
    QDialog::done(result);
}

bool TF_Ajoutter_Rondi_veau::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DATAP && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // A null date empties the day, which jour() then reports as invalid. Returning true stops
        // the key here, so the editor does not also act on it.
        setJour(QDate());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
