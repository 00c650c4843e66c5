#pragma once

#include "ports/sound.h"

#include <memory>

namespace corvane {

// Holds the sound played after a successful quit, loaded once.
class SoundPlayer final {
public:
    // A null loader, or one that finds nothing, leaves the player silent.
    explicit SoundPlayer(SoundLoader* loader);

    [[nodiscard]] const std::shared_ptr<Sound>& quitSound() const { return quitSound_; }
    // Restarts the sound from its beginning, even while an earlier play is still sounding.
    void playQuitSound();

private:
    std::shared_ptr<Sound> quitSound_;
};

} // namespace corvane
