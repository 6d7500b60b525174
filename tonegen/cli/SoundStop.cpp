/*
 * Stops the player's sound by passing it no sound and no flags.
 */
#include "SoundStop.h"

#include "MMSystem.h"

namespace ToneGenCli {

void StopSound() {
    PlaySoundA(nullptr, nullptr, 0);
}

} // namespace ToneGenCli
