#pragma once

namespace hv {

// Plays one event of the desktop's sound theme by its name. play() returns at once and never
// fails: a player without a sound device stays silent.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const char* eventId) = 0;
};

// The sound theme's events for a pass's report.
inline constexpr const char* kSoundLost = "dialog-warning";
inline constexpr const char* kSoundAppeared = "complete";

// The one event a pass's report plays under [View] Sound (0 off, 1 on lost, 2 on lost and
// appeared), or null for none. One sound per pass: a lost host wins over appeared ones.
const char* soundEventFor(int sound, bool anyLost, bool anyAppeared);

}  // namespace hv
