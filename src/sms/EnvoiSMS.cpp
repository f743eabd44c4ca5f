/*
 * Checks the phone and text of a record and hands them, with the record's kind and keys, to
 * F_Send_SMS. EnvoyerSMS() stops with a message to the user at the first check that fails;
 * telephoneNormalise() gives the number both for that check and for the hand-over.
 */
#include "EnvoiSMS.h"

#include "Pdu.h"
#include "SmsStore.h"
#include "U_Send_SMS.h"

#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "sys/Settings.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

namespace tulm::sms {

QString telephoneNormalise(const QString& phone)
{
    static const QRegularExpression separators(u"[\\s.\\-/()]"_s);
    return QString(phone).remove(separators);
}

void EnvoyerSMS(const QString& kind, db::Dataset& record, const QString& phoneField, const QString& message,
                const QString& phoneMessage)
{
    // Set before the checks, so the shared Data1 holds this kind even when nothing is sent.
    Data1->rc = kind;
    const QString phone = record.value(phoneField).toString();
    // A "#" would cut the request on the wire; anything but digits would be refused by the gateway.
    if (phone.size() < 10 || !isValidPhone(telephoneNormalise(phone))) {
        Messages::information(phoneMessage);
        return;
    }
    static const QRegularExpression blanks(u"^\\s+|\\s+$"_s);
    // Trimmed for this test only; the text goes out with its own blanks.
    if (QString(message).remove(blanks).isEmpty()) {
        Messages::information(u"Charger le Message"_s);
        return;
    }
    // A kind without a history is still sent; only its history row is left out.
    HandOver h{kind, {}, telephoneNormalise(phone), message};
    if (const auto table = SmsStore::historyTable(kind))
        for (const QString& key : table->keyColumns)
            h.keys << record.value(key);

    const auto gateway = SmsStore::readGateway(Data1->C1);
    const QString lanDefaut = tulm::sys::Settings().value(tulm::sys::keys::Server_LAN_Defaut);
    QString host;
    // A server other than the LAN default wins over the gateway's address, yet the port still
    // comes from the gateway, or is 0 without one.
    if (Data1->Server_tulm != lanDefaut)
        host = Data1->Server_tulm;
    else if (gateway)
        host = gateway->ip;
    const quint16 port = gateway ? quint16(gateway->port) : 0;

    tulm::widgets::AfficherChargement(true, u"Sending SMS.."_s);
    // Lets the splash paint before envoyer() is called.
    QCoreApplication::processEvents();
    if (F_Send_SMS)
        F_Send_SMS->envoyer(host, port, h);
    else
        Messages::warning(u"Pas De Serveur  \"Telephone\""_s);
    tulm::widgets::AfficherChargement(false);
    QCoreApplication::processEvents();
}

} // namespace tulm::sms
