#include "sound/CanberraSoundPlayer.h"

#include <canberra.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace hv {

namespace {

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA, when libcanberra's driver brought it in, writes every failure to stderr itself (a
// machine without a sound card would get lines at every report): its handler is replaced by
// one that says nothing, and the player tells the failure once. The program uses ALSA for
// nothing else.
void quietenAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silentAlsaError);
    dlclose(alsa);  // only the reference NOLOAD took
}

class CanberraBackend : public SoundBackend {
public:
    ~CanberraBackend() override {
        if (m_context) ca_context_destroy(m_context);
    }

    bool open(std::string& error) override {
        if (m_context) return true;
        ca_context* c = nullptr;
        int rc = ca_context_create(&c);
        if (rc == CA_SUCCESS) {
            ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Hostvane", CA_PROP_APPLICATION_ID,
                                    "org.example.Hostvane", CA_PROP_APPLICATION_ICON_NAME,
                                    "org.example.Hostvane", nullptr);
            rc = ca_context_open(c);
        }
        quietenAlsa();
        if (rc != CA_SUCCESS) {
            if (c) ca_context_destroy(c);
            error = std::string("cannot open the sound system: ") + ca_strerror(rc);
            return false;
        }
        m_context = c;
        return true;
    }

    bool play(const std::string& eventId, std::string& error) override {
        const int rc = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventId.c_str(), nullptr);
        if (rc == CA_SUCCESS) return true;
        error = "cannot play the sound theme's event \"" + eventId + "\": " + ca_strerror(rc);
        return false;
    }

private:
    ca_context* m_context = nullptr;
};

}  // namespace

std::unique_ptr<SoundBackend> makeCanberraBackend() { return std::make_unique<CanberraBackend>(); }

// Shared with the worker, which may outlive the player when a sound server holds it up.
struct AsyncSoundPlayer::State {
    explicit State(std::unique_ptr<SoundBackend> b) : backend(std::move(b)) {}

    std::mutex lock;
    std::condition_variable changed;
    std::string pending;  // the next event; empty: none
    bool started = false;
    bool busy = false;  // the worker has taken an event and not yet done with it
    bool stop = false;
    bool finished = false;
    bool failed = false;
    bool told = false;                      // the one stderr line has been written
    std::unique_ptr<SoundBackend> backend;  // the worker's alone once started

    void run();
};

void AsyncSoundPlayer::State::run() {
    for (;;) {
        std::string event;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [this] { return stop || !pending.empty(); });
            if (stop) break;
            event.swap(pending);
            busy = true;
        }
        std::string error;
        const bool played = backend->open(error) && backend->play(event, error);
        std::lock_guard guard(lock);
        failed = !played;
        if (!played && !std::exchange(told, true))
            std::fprintf(stderr, "hostvane: no sound (%s); the reports stay silent\n",
                         error.c_str());
        busy = false;
        changed.notify_all();
    }
    backend.reset();
    std::lock_guard guard(lock);
    finished = true;
    changed.notify_all();
}

AsyncSoundPlayer::AsyncSoundPlayer(std::unique_ptr<SoundBackend> backend)
    : m_state(std::make_shared<State>(std::move(backend))) {}

AsyncSoundPlayer::~AsyncSoundPlayer() {
    std::unique_lock guard(m_state->lock);
    if (!m_state->started) return;
    m_state->stop = true;
    m_state->changed.notify_all();
    m_state->changed.wait_for(guard, std::chrono::milliseconds(kStopWaitMs),
                              [this] { return m_state->finished; });
}

void AsyncSoundPlayer::play(const char* eventId) {
    if (!eventId || !*eventId) return;
    std::lock_guard guard(m_state->lock);
    m_state->pending = eventId;
    if (!m_state->started) {
        // Detached: the quit must not wait for a sound server; the state outlives the player.
        try {
            std::thread([state = m_state] { state->run(); }).detach();
            m_state->started = true;
        } catch (const std::system_error&) {
            m_state->pending.clear();  // no thread to be had now: this report stays silent
            return;
        }
    }
    m_state->changed.notify_all();
}

bool AsyncSoundPlayer::waitIdle(int timeoutMs) const {
    std::unique_lock guard(m_state->lock);
    return m_state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
        return m_state->finished || (m_state->pending.empty() && !m_state->busy);
    });
}

bool AsyncSoundPlayer::failed() const {
    std::lock_guard guard(m_state->lock);
    return m_state->failed;
}

}  // namespace hv
