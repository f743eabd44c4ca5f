/*
 * Synthesises a short chime in memory and loops it through Qt. sonAlerteWav computes the samples
 * first, because the WAV header needs their size, then prefixes the header. The player's
 * constructor writes those bytes to a temporary file and gives its path to the sound effect, so
 * jouer and arreter have nothing left to prepare. If the file cannot be opened, no source is set
 * and jouer stays silent.
 */
#include "casework/AlerteSonore.h"

#include <QDataStream>
#include <QDir>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>
#include <numbers>

namespace tulm::casework {

QByteArray sonAlerteWav()
{
    // Two notes (E6 then A6), each fading out: 0.5 s at 22,050 Hz.
    constexpr int Frequence = 22050;
    constexpr int Echantillons = Frequence / 2;
    QByteArray pcm;
    pcm.reserve(Echantillons * 2);
    for (int i = 0; i < Echantillons; ++i) {
        const bool second = i >= Echantillons / 2;
        const double note = second ? 1760.0 : 1318.5;
        const int debut = second ? Echantillons / 2 : 0;
        // Time restarts at 0 for the second note, so it begins at full volume and at a zero of the
        // sine, without a click from the waveform's start.
        const double t = double(i - debut) / Frequence;
        const double enveloppe = std::exp(-6.0 * t);
        const auto v = qint16(std::lround(12000.0 * enveloppe * std::sin(2 * std::numbers::pi * note * t)));
        // Low byte first, as WAV requires, whatever the byte order of the machine.
        pcm.append(char(v & 0xff));
        pcm.append(char((v >> 8) & 0xff));
    }
    QByteArray wav;
    QDataStream s(&wav, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 11,025
    // samples of 2 bytes gives 22,086.
    s << quint32(36 + pcm.size());
    s.writeRawData("WAVEfmt ", 8);
    s << quint32(16) << quint16(1) << quint16(1) << quint32(Frequence) << quint32(Frequence * 2) << quint16(2)
      << quint16(16);
    s.writeRawData("data", 4);
    s << quint32(pcm.size());
    s.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

namespace {

class AlerteQt final : public AlerteSonore {
public:
    AlerteQt()
    {
        // The chime is written once to a private temporary file the player reads.
        m_fichier.setFileTemplate(QDir::tempPath() + QStringLiteral("/tulm_alerte_XXXXXX.wav"));
        if (m_fichier.open()) {
            m_fichier.write(sonAlerteWav());
            // Pushes the buffered bytes to disk before the sound effect opens the file by name.
            m_fichier.flush();
            m_son.setSource(QUrl::fromLocalFile(m_fichier.fileName()));
        }
        m_son.setLoopCount(QSoundEffect::Infinite);
    }
    void jouer() override { m_son.play(); }
    void arreter() override { m_son.stop(); }

private:
    // Declared before m_son and so destroyed after it: the file exists as long as its reader.
    QTemporaryFile m_fichier;
    QSoundEffect m_son;
};

} // namespace

std::unique_ptr<AlerteSonore> alerteQt()
{
    return std::make_unique<AlerteQt>();
}

} // namespace tulm::casework
