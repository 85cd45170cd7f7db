#include "platform/SoundPlayer.h"

namespace hv {

const char* soundEventFor(int sound, bool anyLost, bool anyAppeared) {
    if (sound >= 1 && anyLost) return kSoundLost;
    if (sound >= 2 && anyAppeared) return kSoundAppeared;
    return nullptr;
}

}  // namespace hv
