/*
 * Decides whether a file carries a valid detached signature from the one configured publisher.
 * VerifierSignature maps the file, works back from its end to find the trailer, the signature and
 * the content, then has OpenSSL check signature and chain. Only after that does it judge the
 * signer's certificate by usage and name, since those fields mean nothing until the chain has
 * vouched for them. Every refusal leaves through refuser.
 */
#include "sys/CodeSignature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace tulm::sys {

QString MessageSignatureInvalide()
{
    return QStringLiteral("La signature du fichier n'est pas valide.");
}

namespace {

template <typename T, void (*F)(T*)>
struct Free {
    void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Free<X509_STORE, X509_STORE_free>>;

// Frees the stack alone: CMS_get0_signers lends the certificates, which still belong to the CMS
// object and would otherwise be freed twice.
void freeSigners(STACK_OF(X509)* s)
{
    sk_X509_free(s);
}
using SignersPtr = std::unique_ptr<STACK_OF(X509), Free<STACK_OF(X509), freeSigners>>;

bool refuser(QString* raison, const QString& why)
{
    if (raison)
        *raison = why;
    // OpenSSL's error queue is per thread, so leftovers would surface in a later, unrelated
    // reason. An opensslError() argument is evaluated before this body runs and has already taken
    // its text.
    ERR_clear_error();
    return false;
}

QString opensslError()
{
    const unsigned long e = ERR_get_error();
    char text[256] = {0};
    if (e)
        ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

bool VerifierSignature(const QString& path, const PolitiqueSignature& politique, QString* raison)
{
    if (politique.editeur.isEmpty())
        return refuser(raison, QStringLiteral("no publisher configured"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuser(raison, QStringLiteral("cannot read the file"));
    const qint64 size = file.size();
    if (size < SignatureTrailerSize)
        return refuser(raison, QStringLiteral("no signature trailer"));
    // The mapping lives as long as `file`, and both the parser and the content BIO read it in
    // place.
    const uchar* bytes = file.map(0, size);
    if (!bytes)
        return refuser(raison, QStringLiteral("cannot map the file"));

    const uchar* trailer = bytes + size - SignatureTrailerSize;
    if (std::memcmp(trailer + 8, SignatureMagic, 8) != 0)
        return refuser(raison, QStringLiteral("no signature trailer"));
    // Byte 7 is the most significant, so the loop runs downwards: trailer bytes 34 12 00 ... (hex)
    // give 0x1234, or 4660.
    quint64 derLength = 0;
    for (int i = 7; i >= 0; --i)
        derLength = (derLength << 8) | trailer[i];
    if (derLength == 0 || derLength > quint64(size - SignatureTrailerSize))
        return refuser(raison, QStringLiteral("truncated signature"));
    // For a 10000-byte file with a 2000-byte signature, the content is bytes 0 to 7983, the
    // signature starts at 7984 and the trailer at 9984.
    const qint64 contentLength = size - SignatureTrailerSize - qint64(derLength);

    const uchar* der = bytes + contentLength;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, long(derLength)));
    // d2i advances `der` past what it parsed. Requiring it to stop exactly at the trailer refuses
    // stray bytes after the signature, which the signature would not cover.
    if (!cms || der != bytes + contentLength + qint64(derLength))
        return refuser(raison, QStringLiteral("unreadable signature: ") + opensslError());
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return refuser(raison, QStringLiteral("not a signed-data signature"));
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    if (!infos || sk_CMS_SignerInfo_num(infos) != 1)
        return refuser(raison, QStringLiteral("not exactly one signer"));

    StorePtr store(X509_STORE_new());
    if (!store)
        return refuser(raison, QStringLiteral("no certificate store"));
    const QByteArray ca = politique.certificats.toLocal8Bit();
    if (!ca.isEmpty() ? X509_STORE_load_file(store.get(), ca.constData()) != 1
                      : X509_STORE_set_default_paths(store.get()) != 1)
        return refuser(raison, QStringLiteral("cannot load the trusted certificates: ") + opensslError());
    // The code-signing usage is checked below; the chain itself is checked
    // for any purpose (the S/MIME default would ask for e-mail protection).
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

    // The BIO takes an int length. The clamp only keeps the cast in range; a content that needed
    // it is refused just below.
    BioPtr content(BIO_new_mem_buf(bytes, int(std::min<qint64>(contentLength, INT_MAX))));
    if (!content || contentLength > INT_MAX)
        return refuser(raison, QStringLiteral("file too large"));
    // No extra certificates are passed, so the signer's must be embedded in the signature.
    // CMS_BINARY prevents line-ending translation, which would change the digest of a program
    // file.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1)
        return refuser(raison, QStringLiteral("signature or chain not valid: ") + opensslError());

    SignersPtr signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return refuser(raison, QStringLiteral("not exactly one signer"));
    X509* signer = sk_X509_value(signers.get(), 0);
    // Without the extension, X509_get_extended_key_usage returns all bits set, so the flag test is
    // what refuses a certificate that states no usage.
    if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE)
        || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        return refuser(raison, QStringLiteral("the certificate does not allow code signing"));

    X509_NAME* subject = X509_get_subject_name(signer);
    // The search starts after the given index: -1 covers the whole subject, and `at` looks for a
    // second common name, which would make the comparison ambiguous.
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0)
        return refuser(raison, QStringLiteral("not exactly one common name"));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (n < 0)
        return refuser(raison, QStringLiteral("unreadable common name"));
    // The explicit length keeps an embedded NUL in the string, so a name cannot match by being cut
    // short there.
    const QString cn = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    if (cn != politique.editeur)
        return refuser(raison, QStringLiteral("signed by \"%1\", not by the publisher").arg(cn));
    if (raison)
        raison->clear();
    return true;
}

} // namespace tulm::sys
