#include "sound/CanberraSoundPlayer.h"

#include <canberra.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace hv {

// Shared with the worker, which may outlive the player when a sound server holds it up.
struct CanberraSoundPlayer::State {
    std::mutex lock;
    std::condition_variable changed;
    std::string pending;  // the next event; empty: none
    bool started = false;
    bool busy = false;  // the worker has taken an event and not yet done with it
    bool stop = false;
    bool finished = false;
    bool failed = false;
    bool told = false;  // the one stderr line has been written

    // Worker only.
    ca_context* context = nullptr;

    void run();
    // Worker: false when no context could be had.
    bool open();
    void fail(const char* what, int code);
};

void CanberraSoundPlayer::State::fail(const char* what, int code) {
    std::lock_guard guard(lock);
    failed = true;
    if (told) return;
    told = true;
    std::fprintf(stderr, "hostvane: no sound (%s: %s); the reports stay silent\n", what,
                 ca_strerror(code));
}

namespace {

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA, when libcanberra's driver brought it in, writes every failure to stderr itself (a
// machine without a sound card would get lines at every report): its handler is replaced by
// one that says nothing, our own line tells the failure once. The program uses ALSA for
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

}  // namespace

bool CanberraSoundPlayer::State::open() {
    if (context) return true;
    ca_context* c = nullptr;
    int rc = ca_context_create(&c);
    if (rc == CA_SUCCESS) {
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Hostvane", CA_PROP_APPLICATION_ID,
                                "org.example.Hostvane", CA_PROP_APPLICATION_ICON_NAME,
                                "org.example.Hostvane", nullptr);
        rc = ca_context_open(c);
    }
    if (rc != CA_SUCCESS) {
        if (c) ca_context_destroy(c);
        fail("cannot open the sound system", rc);
        return false;
    }
    quietenAlsa();
    context = c;
    return true;
}

void CanberraSoundPlayer::State::run() {
    for (;;) {
        std::string event;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [this] { return stop || !pending.empty(); });
            if (stop) break;
            event.swap(pending);
            busy = true;
        }
        // A sound server that appears later is found by a later event: opening is tried again.
        if (open()) {
            const int rc = ca_context_play(context, 0, CA_PROP_EVENT_ID, event.c_str(), nullptr);
            if (rc != CA_SUCCESS) {
                fail(("cannot play the sound theme's event \"" + event + '"').c_str(), rc);
            } else {
                std::lock_guard guard(lock);
                failed = false;
            }
        }
        std::lock_guard guard(lock);
        busy = false;
        changed.notify_all();
    }
    if (context) ca_context_destroy(context);
    context = nullptr;
    std::lock_guard guard(lock);
    finished = true;
    changed.notify_all();
}

CanberraSoundPlayer::CanberraSoundPlayer() : m_state(std::make_shared<State>()) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    std::unique_lock guard(m_state->lock);
    if (!m_state->started) return;
    m_state->stop = true;
    m_state->changed.notify_all();
    // The worker holds its own reference: left behind, it ends on its own.
    m_state->changed.wait_for(guard, std::chrono::milliseconds(kStopWaitMs),
                              [this] { return m_state->finished; });
}

void CanberraSoundPlayer::play(const char* eventId) {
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

bool CanberraSoundPlayer::waitIdle(int timeoutMs) const {
    std::unique_lock guard(m_state->lock);
    return m_state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
        return m_state->finished || (m_state->pending.empty() && !m_state->busy);
    });
}

bool CanberraSoundPlayer::failed() const {
    std::lock_guard guard(m_state->lock);
    return m_state->failed;
}

}  // namespace hv
