#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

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

// A player that never played starts no thread and opens nothing: ending it is immediate.
TEST(CanberraSoundPlayer, APlayerThatNeverPlayedTouchesNothing) {
    hv::CanberraSoundPlayer player;
    EXPECT_TRUE(player.waitIdle(0));
    EXPECT_FALSE(player.failed());
}

}  // namespace
