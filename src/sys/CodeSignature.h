#pragma once

#include <QString>

namespace tulm::sys {

// A signed program file is the program file followed by a detached CMS
// signature (DER) of every byte before it and a 16-byte trailer: the
// signature's length (64-bit, little endian) and "TULMSIG1". The file stays
// one runnable file (the loader ignores what follows the ELF image).
// scripts/sign-update writes it.

inline constexpr char SignatureMagic[] = "TULMSIG1";
inline constexpr int SignatureTrailerSize = 16;

// The user's message for a file refused by VerifierSignature.
QString MessageSignatureInvalide();

struct PolitiqueSignature {
    QString certificats; // PEM file of the trusted authorities; empty: the system's store
    QString editeur;     // the signer's common name; empty: every file is refused
};

// True when the file carries exactly one signer whose signature over the
// file's content is valid, whose chain ends at a trusted authority, whose
// certificate allows code signing and whose subject's common name is exactly
// the publisher. Otherwise false, with the reason (for the log) in `raison`.
bool VerifierSignature(const QString& path, const PolitiqueSignature& politique, QString* raison = nullptr);

} // namespace tulm::sys
