#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "SystemBusStandIn.h"
#include "TestSupport.h"
#include "platform/NetworkWatch.h"

using hv::NetworkWatch;
using Reachability = QNetworkInformation::Reachability;

namespace {

TEST(NetworkWatch, ReachabilityTellsOfflineOnlineOrNothing) {
    struct Case {
        Reachability reachability;
        std::optional<bool> offline;
    };
    const Case cases[] = {
        {Reachability::Disconnected, true},
        // A laptop whose Wi-Fi is gone keeps a local link: no host of the list is behind it.
        {Reachability::Local, true},
        {Reachability::Site, false},
        {Reachability::Online, false},
        // NetworkManager asleep or connecting: nothing is known, nothing changes.
        {Reachability::Unknown, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkWatch::offlineFor(c.reachability), c.offline) << int(c.reachability);
}

bool waitForWatch(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// What the watch said, in order.
struct HeardDown {
    explicit HeardDown(NetworkWatch& watch) {
        QObject::connect(&watch, &NetworkWatch::downChanged,
                         [this](bool down) { said.push_back(down); });
    }
    std::vector<bool> said;
};

Reachability currentReachability() {
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info ? info->reachability() : Reachability::Unknown;
}

TEST(NetworkWatch, FollowsNetworkManagerAndLogindOnTheSystemBus) {
    hvtest::SystemBusStandIn standIn;
    if (!standIn.ready()) GTEST_SKIP() << standIn.why();
    NetworkWatch watch;
    HeardDown heard(watch);
    watch.start();
    ASSERT_TRUE(watch.watchesNetwork());
    ASSERT_TRUE(watch.watchesSleep());
    EXPECT_FALSE(watch.down());

    // Each step: the stand-in's command, and what the watch says after it.
    struct Step {
        const char* command;
        bool down;
        Reachability seen;  // what Qt's backend reads from the stand-in by then
    };
    const Step steps[] = {
        {"disconnected", true, Reachability::Disconnected},
        {"connected", false, Reachability::Online},
        {"local", true, Reachability::Local},
        {"site", false, Reachability::Site},
        // Unknown (connecting) changes nothing: still online.
        {"connecting", false, Reachability::Unknown},
        {"connected", false, Reachability::Online},
        {"sleep", true, Reachability::Online},
        // NetworkManager never slept: the wake is the end of it.
        {"wake", false, Reachability::Online},
        {"sleep", true, Reachability::Online},
        {"asleep", true, Reachability::Unknown},
        // It slept with the system and has not said yet where the network stands.
        {"wake", true, Reachability::Unknown},
        {"connecting", true, Reachability::Unknown},
        {"connected", false, Reachability::Online},
        // Woken into no network: down until it is back.
        {"sleep", true, Reachability::Online},
        {"disconnected", true, Reachability::Disconnected},
        {"wake", true, Reachability::Disconnected},
        {"connected", false, Reachability::Online},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(standIn.say(step.command)) << step.command;
        EXPECT_TRUE(waitForWatch([&] { return currentReachability() == step.seen; }))
            << step.command;
        // A sleep or wake changes no reachability: the watch must have heard it itself.
        const QByteArray command(step.command);
        if (command == "sleep" || command == "wake") {
            EXPECT_TRUE(waitForWatch([&] { return watch.asleep() == (command == "sleep"); }))
                << step.command;
        }
        EXPECT_TRUE(waitForWatch([&] { return watch.down() == step.down; })) << step.command;
    }
    // Every turn said once, nothing between: no flicker on Unknown or on a wake into no network.
    const std::vector<bool> expected{true,  false, true,  false, true,
                                     false, true,  false, true,  false};
    EXPECT_EQ(heard.said, expected);

    watch.stop();
    EXPECT_FALSE(watch.watching());
    ASSERT_TRUE(standIn.say("disconnected"));
    EXPECT_TRUE(waitForWatch([&] { return currentReachability() == Reachability::Disconnected; }));
    EXPECT_FALSE(watch.down());
}

TEST(NetworkWatch, WithoutNetworkManagerOrLogindNothingChangesAndOneLineSaysSo) {
    hvtest::SystemBusStandIn standIn({QStringLiteral("--no-nm"), QStringLiteral("--no-logind")});
    if (!standIn.ready()) GTEST_SKIP() << standIn.why();
    NetworkWatch watch;
    HeardDown heard(watch);
    testing::internal::CaptureStderr();
    watch.start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(watch.watchesNetwork());
    EXPECT_FALSE(watch.watchesSleep());
    EXPECT_FALSE(watch.down());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("WatchNetwork"), std::string::npos) << err;
    EXPECT_TRUE(heard.said.empty());
}

TEST(NetworkWatch, LogindAloneTellsSleepAndWake) {
    hvtest::SystemBusStandIn standIn({QStringLiteral("--no-nm")});
    if (!standIn.ready()) GTEST_SKIP() << standIn.why();
    NetworkWatch watch;
    HeardDown heard(watch);
    testing::internal::CaptureStderr();
    watch.start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_FALSE(watch.watchesNetwork());
    ASSERT_TRUE(watch.watchesSleep());
    ASSERT_TRUE(standIn.say("sleep"));
    EXPECT_TRUE(waitForWatch([&] { return watch.down(); }));
    // Nothing tells of the network: the wake ends it at once.
    ASSERT_TRUE(standIn.say("wake"));
    EXPECT_TRUE(waitForWatch([&] { return !watch.down(); }));
    EXPECT_EQ(heard.said, (std::vector<bool>{true, false}));
}

}  // namespace
