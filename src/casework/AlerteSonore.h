#pragma once

#include <QByteArray>

#include <memory>

// The verification queue's alert: a short chime, looped while it plays.
// The watch screen owns one; tests give it a recording one instead.
class AlerteSonore {
public:
    virtual ~AlerteSonore() = default;
    virtual void jouer() = 0;   // starts looping (asynchronously)
    virtual void arreter() = 0; // stops at once; nothing when silent
};

namespace tulm::casework {

// The chime as a WAV file (16-bit mono PCM), made by the program itself.
QByteArray sonAlerteWav();

// The alert played by Qt Multimedia from the chime, looped, never falling
// back to another sound.
std::unique_ptr<AlerteSonore> alerteQt();

} // namespace tulm::casework
