#pragma once

#include <memory>
#include <string>

#include "platform/SoundPlayer.h"

namespace hv {

// What actually makes a sound; used on the player's worker thread only, and may block there.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Readies the sound system; false with a reason when there is none. Tried again at the next
    // event after a failure (a sound server may start later).
    virtual bool open(std::string& error) = 0;
    // Starts the event's sound; false with a reason when it cannot be played.
    virtual bool play(const std::string& eventId, std::string& error) = 0;
};

// libcanberra, which picks the theme's file and honours the desktop's sound settings.
std::unique_ptr<SoundBackend> makeCanberraBackend();

// Everything that may wait on a sound server (opening the sound system, starting a sound) runs
// on a worker thread of its own, started by the first play(); play() only leaves the event for
// it. A request still waiting when a newer one comes is replaced: a late sound tells nothing.
// Without a sound device the player stays silent; the first failure is one line on stderr,
// later ones say nothing.
class AsyncSoundPlayer : public SoundPlayer {
public:
    explicit AsyncSoundPlayer(std::unique_ptr<SoundBackend> backend);
    // Waits at most kStopWaitMs for the worker; one stuck in a sound server is left behind and
    // ends on its own.
    ~AsyncSoundPlayer() override;
    AsyncSoundPlayer(const AsyncSoundPlayer&) = delete;
    AsyncSoundPlayer& operator=(const AsyncSoundPlayer&) = delete;

    void play(const char* eventId) override;

    // For tests: true once every event asked for so far has been handed to the backend or given
    // up, false when that takes longer than timeoutMs.
    bool waitIdle(int timeoutMs) const;
    // The last event could not be played (no sound system, or the event failed).
    bool failed() const;

    static constexpr int kStopWaitMs = 1000;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The tray program's player: libcanberra on the worker.
class CanberraSoundPlayer : public AsyncSoundPlayer {
public:
    CanberraSoundPlayer() : AsyncSoundPlayer(makeCanberraBackend()) {}
};

}  // namespace hv
