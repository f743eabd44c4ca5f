// The software update against its floors, in the same run:
// - 64 MiB over loopback HTTPS in ranges vs one bare libcurl GET of the file;
// - the join of the part files vs a bare copy of the same bytes;
// - the signature check of a 30 MiB program file vs a bare SHA-256 of it.
#include "support/UpdateTestSite.h"
#include "sys/CodeSignature.h"
#include "update/Telechargement.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <filesystem>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1048576;

// Test data shared by the benchmarks below, built once so that none of its set-up is timed. Member
// order matters: members are destroyed in reverse, so the site goes before the folder and the
// certificates it was constructed from.
struct Monde {
    tulm::test::UpdateCertificates certs;
    QTemporaryDir racine;
    QTemporaryDir travail;
    std::unique_ptr<tulm::test::HttpsTestSite> site;
    QString gros;      // 64 MiB on the site
    QString programme; // 30 MiB signed
    QStringList parties;

    Monde()
    {
        QDir(racine.path()).mkpath(u"LOGICIEL"_s);
        gros = racine.filePath(u"LOGICIEL/gros.bin"_s);
        // The part files in the loop below add up to the same size as this file: 8 x 8 MiB = 64
        // MiB. The join and the bare copy therefore move equal amounts and their rates can be
        // compared.
        ecrire(gros, 64 * MiB);
        for (int i = 0; i < 8; ++i) {
            parties.append(travail.filePath(u"partie%1"_s.arg(i)));
            ecrire(parties.last(), 8 * MiB);
        }
        programme = travail.filePath(u"programme"_s);
        tulm::test::writeWithVersion(QStringLiteral(TULM_UPDATE_FIXTURE), programme, u"1.0.0.7"_s);
        QFile p(programme);
        p.open(QIODevice::Append);
        // Pads the stamped fixture to exactly 30 MiB, the size the two hashing benchmarks report:
        // a 2 MiB fixture gets 28 MiB of filler. The fixture must stay below 30 MiB. Padding comes
        // before signing, so that the signature is made on the padded file.
        p.write(QByteArray(30 * MiB - p.size(), 'x'));
        p.close();
        tulm::test::signFile(certs, u"editeur", programme);
        site = std::make_unique<tulm::test::HttpsTestSite>(certs, racine.path());
    }
    // Fills the file with pseudo-random 32-bit words. The fixed seed gives the same bytes on each
    // run. The size must be a multiple of 4, since the buffer starts uninitialized and only whole
    // words are filled: 8 MiB makes 2097152 words.
    static void ecrire(const QString& chemin, qint64 taille)
    {
        QByteArray b(taille, Qt::Uninitialized);
        auto* mots = reinterpret_cast<quint32*>(b.data());
        QRandomGenerator(7).fillRange(mots, b.size() / 4);
        QFile f(chemin);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
    QString url() const { return site->url() + u"/LOGICIEL/gros.bin"_s; }
};

// Points to a local of main, which sets it before running the benchmarks; they use it without a
// null check.
Monde* monde = nullptr;

void BM_TelechargementEnPlages(benchmark::State& state)
{
    tulm::update::Config c;
    c.http.caFile = monde->certs.ca();
    const QString cible = monde->travail.filePath(u"recu.bin"_s);
    for (auto _ : state) {
        QString erreur;
        if (!tulm::update::TelechargerFichier(monde->url(), cible, {}, &erreur, c))
            state.SkipWithError(erreur.toStdString().c_str());
    }
    // Ten iterations count as 640 MiB. The bare GET reports the same amount per iteration, so the
    // two rates compare directly.
    state.SetBytesProcessed(state.iterations() * 64 * MiB);
}

// libcurl expects the number of bytes taken, while fwrite returns a number of items, hence the
// multiplication. A short write, on a full disk for example, returns less than size * n and makes
// libcurl abort the transfer with an error.
size_t versFichier(char* data, size_t size, size_t n, void* f)
{
    return std::fwrite(data, size, n, static_cast<FILE*>(f)) * size;
}

void BM_CurlNu(benchmark::State& state)
{
    const QByteArray url = monde->url().toUtf8();
    const QByteArray ca = monde->certs.ca().toLocal8Bit();
    const QByteArray cible = monde->travail.filePath(u"nu.bin"_s).toLocal8Bit();
    for (auto _ : state) {
        FILE* f = std::fopen(cible.constData(), "wb");
        // A new handle per iteration means that each GET pays for its own connection and TLS
        // handshake.
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, versFichier);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, f);
        if (curl_easy_perform(h) != CURLE_OK)
            state.SkipWithError("bare GET failed");
        curl_easy_cleanup(h);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * 64 * MiB);
}

void BM_Jointure(benchmark::State& state)
{
    const QString cible = monde->travail.filePath(u"joint.bin"_s);
    for (auto _ : state) {
        QString erreur;
        if (!tulm::update::JoindreParties(monde->parties, cible, &erreur))
            state.SkipWithError("join failed");
    }
    state.SetBytesProcessed(state.iterations() * 64 * MiB);
}

void BM_CopieNue(benchmark::State& state)
{
    const std::filesystem::path source = monde->gros.toStdString();
    const std::filesystem::path cible = monde->travail.filePath(u"copie.bin"_s).toStdString();
    // Without overwrite_existing the second iteration would throw, because the first one has
    // already created the target.
    for (auto _ : state)
        std::filesystem::copy_file(source, cible, std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(state.iterations() * 64 * MiB);
}

void BM_Signature(benchmark::State& state)
{
    const tulm::sys::PolitiqueSignature politique{monde->certs.ca(), u"TULM SOFT"_s};
    for (auto _ : state) {
        if (!tulm::sys::VerifierSignature(monde->programme, politique))
            state.SkipWithError("signature refused");
    }
    state.SetBytesProcessed(state.iterations() * 30 * MiB);
}

void BM_Sha256Nu(benchmark::State& state)
{
    for (auto _ : state) {
        QFile f(monde->programme);
        f.open(QIODevice::ReadOnly);
        // Hashes the mapped pages directly, with no copy into a buffer. The mapping ends with f,
        // at the close of each iteration.
        const uchar* p = f.map(0, f.size());
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(p, size_t(f.size()), md, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(state.iterations() * 30 * MiB);
}

// Wall-clock time is used because a transfer or a disk access spends time waiting, which the CPU
// time of this thread would leave out.
BENCHMARK(BM_TelechargementEnPlages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlNu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jointure)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopieNue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Signature)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256Nu)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any transfer, so that libcurl reaches the loopback site directly even when the
    // environment names a proxy.
    qputenv("no_proxy", "127.0.0.1");
    Monde m;
    monde = &m;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
