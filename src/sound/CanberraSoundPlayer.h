#pragma once

#include <memory>

#include "platform/SoundPlayer.h"

namespace hv {

// Plays through libcanberra, which picks the theme's file and honours the desktop's sound
// settings. Everything that may wait on a sound server (creating and opening the context,
// starting a sound) runs on a worker thread of its own, started by the first play(); play()
// only leaves the event for it. A request still waiting when a newer one comes is replaced:
// a late sound tells nothing. Without a sound device the player stays silent; the first failure
// is one line on stderr, later ones say nothing.
class CanberraSoundPlayer : public SoundPlayer {
public:
    CanberraSoundPlayer();
    // Waits at most kStopWaitMs for the worker; one stuck in a sound server is left behind.
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const char* eventId) override;

    // For tests: true once every event asked for so far has been handed to the sound system
    // or given up, false when that takes longer than timeoutMs.
    bool waitIdle(int timeoutMs) const;
    // The worker could not open a context or play its last event.
    bool failed() const;

    static constexpr int kStopWaitMs = 1000;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace hv
