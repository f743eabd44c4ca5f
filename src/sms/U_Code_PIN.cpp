/*
 * A modal prompt for the SIM's PIN that ends in acceptance only with a well-formed code the card
 * has not just refused. The field limits what can be typed, and accept() makes the final checks,
 * keeping the dialog open after a warning. The caller reads code() once the dialog has ended and
 * before it is destroyed, since the destructor clears the field.
 */
#include "U_Code_PIN.h"

#include "Pdu.h"
#include "widgets/Messages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Code_PIN::TF_Code_PIN(bool refuse, const QString& pinRefuse, QWidget* owner)
    : QDialog(owner), m_pinRefuse(pinRefuse)
{
    setObjectName(u"F_Code_PIN"_s);
    setWindowTitle(u"Code PIN de la carte SIM"_s);
    Message = new QLabel(refuse ? u"La carte SIM a refusé le code PIN. Saisissez le bon code PIN :"_s
                                : u"La carte SIM demande son code PIN. Saisissez le code PIN :"_s);
    Message->setObjectName(u"Message"_s);
    Code_PIN = new QLineEdit;
    Code_PIN->setObjectName(u"Code_PIN"_s);
    Code_PIN->setEchoMode(QLineEdit::Password);
    Code_PIN->setMaxLength(8);
    // The pattern allows 0 to 8 digits because it also judges a half-typed code; the minimum of 4
    // is left to accept().
    Code_PIN->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), Code_PIN));
    auto* boutons = new QDialogButtonBox;
    Valider = boutons->addButton(u"Valider"_s, QDialogButtonBox::AcceptRole);
    Valider->setObjectName(u"Valider"_s);
    Annuler = boutons->addButton(u"Annuler"_s, QDialogButtonBox::RejectRole);
    Annuler->setObjectName(u"Annuler"_s);
    // Goes to the class's own accept(), so the button cannot get round the checks.
    connect(boutons, &QDialogButtonBox::accepted, this, &TF_Code_PIN::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Message);
    layout->addWidget(Code_PIN);
    layout->addWidget(boutons);
}

TF_Code_PIN::~TF_Code_PIN()
{
    // The PIN leaves no copy behind in the field.
    Code_PIN->clear();
}

QString TF_Code_PIN::code() const
{
    return Code_PIN->text();
}

void TF_Code_PIN::accept()
{
    // "123" stops at the length check and "1234" passes it; the dialog stays open either way until
    // the base accept() is reached.
    const QString pin = code();
    if (!tulm::sms::isValidPin(pin)) {
        tulm::widgets::Messages::warning(u"Le code PIN doit compter de 4 à 8 chiffres."_s);
        Code_PIN->setFocus();
        return;
    }
    // A third wrong PIN would lock the SIM: the refused one is not sent again.
    if (!m_pinRefuse.isEmpty() && pin == m_pinRefuse) {
        tulm::widgets::Messages::warning(u"Ce code PIN a déjà été refusé par la carte SIM."_s);
        Code_PIN->selectAll();
        Code_PIN->setFocus();
        return;
    }
    QDialog::accept();
}
