#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "sound/CanberraSoundPlayer.h"

namespace {

// Sets environment variables for one test and puts back what was there.
class ScopedEnv {
public:
    void set(const char* name, const QByteArray& value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// A machine without a sound device: no sound server (an empty runtime folder, a server address
// nothing listens on) and no ALSA device (an empty ALSA configuration names none). Playing
// returns at once, the worker gives up, and all that is said is one line on stderr, however
// many reports come.
TEST(CanberraSoundPlayer, WithoutASoundDeviceItStaysSilentAndNeverHoldsTheCaller) {
    hvtest::TempDir dir;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", dir.path().toUtf8());
    env.set("PULSE_SERVER", ("unix:" + dir.file("no-server")).toUtf8());
    env.set("ALSA_CONFIG_PATH", dir.write("alsa.conf", "").toUtf8());

    testing::internal::CaptureStderr();
    {
        hv::CanberraSoundPlayer player;
        const auto before = std::chrono::steady_clock::now();
        player.play(hv::kSoundLost);
        player.play(hv::kSoundAppeared);
        // The caller never waits for the sound system; a generous bound, for slow machines.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        ASSERT_TRUE(player.waitIdle(20000));
        EXPECT_TRUE(player.failed());
        player.play(hv::kSoundLost);
        ASSERT_TRUE(player.waitIdle(20000));
        EXPECT_TRUE(player.failed());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const auto ours = std::count(err.begin(), err.end(), '\n');
    EXPECT_LE(ours, 1) << err;
    EXPECT_NE(err.find("hostvane: no sound"), std::string::npos) << err;
}

// A sound system that does not answer: opening waits until the test releases it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool destroyed = false;
    std::vector<std::string> played;

    template <class Pred>
    bool waitUntil(Pred pred, int ms = 10000) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), pred);
    }
    void release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

class StuckBackend : public hv::SoundBackend {
public:
    explicit StuckBackend(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    ~StuckBackend() override {
        std::lock_guard guard(m_gate->lock);
        m_gate->destroyed = true;
        m_gate->changed.notify_all();
    }
    bool open(std::string&) override {
        std::unique_lock guard(m_gate->lock);
        m_gate->entered = true;
        m_gate->changed.notify_all();
        m_gate->changed.wait(guard, [this] { return m_gate->released; });
        return true;
    }
    bool play(const std::string& eventId, std::string&) override {
        std::lock_guard guard(m_gate->lock);
        m_gate->played.push_back(eventId);
        return true;
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// play() on a thread of its own, so that a player waiting for its sound system fails the test
// instead of hanging it.
std::future<void> playAside(hv::AsyncSoundPlayer& player, const char* event) {
    std::packaged_task<void()> task([&player, event] { player.play(event); });
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    return done;
}
bool returnsSoon(std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// While the sound system hangs, play() still returns, and of the events asked for meanwhile
// only the newest is played once it answers.
TEST(AsyncSoundPlayer, AHangingSoundSystemHoldsNoCallerAndOnlyTheNewestEventWaits) {
    auto gate = std::make_shared<Gate>();
    hv::AsyncSoundPlayer player(std::make_unique<StuckBackend>(gate));
    std::vector<std::future<void>> calls;
    calls.push_back(playAside(player, hv::kSoundLost));
    EXPECT_TRUE(returnsSoon(calls.back()));
    ASSERT_TRUE(gate->waitUntil([&] { return gate->entered; }));
    for (const char* event : {hv::kSoundAppeared, "bell"}) {
        calls.push_back(playAside(player, event));
        EXPECT_TRUE(returnsSoon(calls.back())) << event;
    }
    EXPECT_FALSE(player.waitIdle(100));
    gate->release();
    // Every call is over before the player goes.
    for (auto& call : calls)
        ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(player.waitIdle(10000));
    EXPECT_FALSE(player.failed());
    std::lock_guard guard(gate->lock);
    EXPECT_EQ(gate->played, (std::vector<std::string>{hv::kSoundLost, "bell"}));
}

// Ending the player while the sound system hangs waits a bounded time, then leaves the
// worker behind; it ends on its own once the sound system answers.
TEST(AsyncSoundPlayer, QuitWaitsABoundedTimeForAHangingSoundSystem) {
    auto gate = std::make_shared<Gate>();
    auto player = std::make_unique<hv::AsyncSoundPlayer>(std::make_unique<StuckBackend>(gate));
    player->play(hv::kSoundLost);
    ASSERT_TRUE(gate->waitUntil([&] { return gate->entered; }));
    // On a thread of its own, so that a quit waiting for the sound system fails the test
    // instead of hanging it.
    std::packaged_task<void()> quit([&] { player.reset(); });
    std::future<void> done = quit.get_future();
    std::thread quitter(std::move(quit));
    const bool ended =
        done.wait_for(std::chrono::milliseconds(hv::AsyncSoundPlayer::kStopWaitMs + 4000)) ==
        std::future_status::ready;
    EXPECT_TRUE(ended) << "the quit waited for the hanging sound system";
    EXPECT_FALSE(gate->destroyed);
    gate->release();
    quitter.join();
    EXPECT_TRUE(gate->waitUntil([&] { return gate->destroyed; }));
}

// A player that never played starts no thread and opens nothing: ending it is immediate.
TEST(CanberraSoundPlayer, APlayerThatNeverPlayedTouchesNothing) {
    hv::CanberraSoundPlayer player;
    EXPECT_TRUE(player.waitIdle(0));
    EXPECT_FALSE(player.failed());
}

}  // namespace
