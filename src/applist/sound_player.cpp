#include "applist/sound_player.h"

namespace corvane {

SoundPlayer::SoundPlayer(SoundLoader* loader)
    : quitSound_(loader ? loader->load("quit-sound", "wav") : nullptr)
{
}

void SoundPlayer::playQuitSound()
{
    if (!quitSound_) {
        return;
    }
    quitSound_->stop();
    quitSound_->play();
}

} // namespace corvane
