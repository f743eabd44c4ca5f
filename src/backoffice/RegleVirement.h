#pragma once

#include <QString>

// The rules of the transfer orders.
namespace tulm::backoffice {

// The beneficiary's bank as the account identifies it: empty when the
// account is not 20 characters long, its key does not match, its bank code
// is unknown, or it holds anything but digits (no error: the order window
// only fills the bank when it can).
QString banqueBeneficiaire(const QString& compte);

} // namespace tulm::backoffice
