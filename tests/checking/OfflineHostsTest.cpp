#include <gtest/gtest.h>

#include <vector>

#include "CheckCycleFixture.h"

namespace {

using hvtest::Answer;

const QString kAppearedLine = QStringLiteral("14:05:09. Host appeared: ");
const QString kLostLine = QStringLiteral("14:05:09. Host lost: ");
const QString kNetworkLostText = QStringLiteral("Network lost, %1 hosts unreachable");
const QString kNetworkBackLine = QStringLiteral("14:05:09. Network back");
constexpr int kImgUp = hv::kImageAnswered;
constexpr int kImgDown = hv::kImageNotAnswering;
constexpr int kImgOff = hv::kImageUnreachable;

QString networkLostText(int n) {
    return n == 1 ? QStringLiteral("Network lost, 1 host unreachable") : kNetworkLostText.arg(n);
}

// Parameter: [CheckParams] ParallelChecks (1: one after another, 3: on workers).
class OfflineHosts : public hvtest::CheckCycle, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        hvtest::CheckCycle::SetUp();
        m_exeDir.write(QStringLiteral("Languages/English.lng"),
                       "[Messages]\r\n"
                       "AppearHost=Host appeared:\r\n"
                       "LoseHost=Host lost:\r\n"
                       "LoseHosts=Lost hosts:\r\n"
                       "AppearHosts=Appeared hosts:\r\n"
                       "NetworkLost=Network lost, %1 hosts unreachable\r\n"
                       "NetworkLost1=Network lost, 1 host unreachable\r\n"
                       "NetworkBack=Network back\r\n");
        thread.setParallelChecks(GetParam());
    }

    void answer(std::initializer_list<std::pair<const char*, Answer>> answers) {
        for (const auto& [host, a] : answers) probes.script(host, {a});
    }
    // Three hosts that answer, reported appeared by a first pass.
    void threeHostsUp() {
        hosts.rebuildFromLines({"Web :  10.0.0.1", "Mail :  10.0.0.2", "Files :  10.0.0.3"});
        answer({{"10.0.0.1", Answer::Up}, {"10.0.0.2", Answer::Up}, {"10.0.0.3", Answer::Up}});
        runPass();
        ASSERT_EQ(sink.lines.size(), 3);
        ASSERT_EQ(sink.reports.size(), 1);
    }
};

TEST_P(OfflineHosts, HostsLostWhileOfflineAreOneLineAndShowUnreachable) {
    threeHostsUp();
    // Files was lost before the network went: it stays lost and is not counted.
    answer({{"10.0.0.3", Answer::Down}});
    runPass();
    ASSERT_EQ(sink.lines.mid(3), QStringList({kLostLine + "Files"}));

    thread.setNetworkDown(true);
    answer({{"10.0.0.1", Answer::Down}, {"10.0.0.2", Answer::Down}});
    runPass();
    EXPECT_EQ(sink.lines.mid(4), QStringList({"14:05:09. " + networkLostText(2)}));
    EXPECT_EQ(images(), (std::vector<int>{kImgOff, kImgOff, kImgDown}));
    ASSERT_EQ(sink.reports.size(), 3);
    EXPECT_EQ(sink.reports.last(), networkLostText(2) + "\r\n\r\n");
    EXPECT_EQ(sink.titles.last(), networkLostText(2) + " / ");

    // Staying offline says nothing more.
    runPass();
    runPass();
    EXPECT_EQ(sink.lines.size(), 5);
    EXPECT_EQ(sink.reports.size(), 3);
    EXPECT_EQ(images(), (std::vector<int>{kImgOff, kImgOff, kImgDown}));

    // Back: Web answers and returns silently; Mail still does not and is lost now (LostAfter
    // 1); Files appears as any lost host does.
    thread.setNetworkDown(false);
    EXPECT_EQ(sink.lines.mid(5), QStringList({kNetworkBackLine}));
    answer({{"10.0.0.1", Answer::Up}, {"10.0.0.3", Answer::Up}});
    runPass();
    EXPECT_EQ(sink.lines.mid(6), QStringList({kLostLine + "Mail", kAppearedLine + "Files"}));
    EXPECT_EQ(sink.reports.last(), "Lost hosts:\r\n  Mail\r\n\r\nAppeared hosts:\r\n  Files");
    EXPECT_EQ(images(), (std::vector<int>{kImgUp, kImgDown, kImgUp}));

    // Offline again later: the loss is said again, once.
    thread.setNetworkDown(true);
    answer({{"10.0.0.1", Answer::Down}});
    runPass();
    EXPECT_EQ(sink.lines.mid(8), QStringList({"14:05:09. " + networkLostText(1)}));
}

// The failures counted while offline say nothing about the hosts: once back, a host is lost
// after LostAfter failing passes counted from the return.
TEST_P(OfflineHosts, LostAfterCountsFromTheReturn) {
    thread.setPassesToReport(3, 1);
    threeHostsUp();
    thread.setNetworkDown(true);
    answer({{"10.0.0.1", Answer::Down}, {"10.0.0.2", Answer::Down}, {"10.0.0.3", Answer::Down}});
    runPass();
    runPass();
    // Not yet lost: nothing shows, as ever before the third pass.
    EXPECT_EQ(sink.lines.size(), 3);
    EXPECT_EQ(images(), (std::vector<int>{kImgUp, kImgUp, kImgUp}));
    runPass();
    EXPECT_EQ(sink.lines.mid(3), QStringList({"14:05:09. " + networkLostText(3)}));
    EXPECT_EQ(images(), (std::vector<int>{kImgOff, kImgOff, kImgOff}));
    // Two more failing passes offline.
    runPass();
    runPass();

    thread.setNetworkDown(false);
    answer({{"10.0.0.2", Answer::Up}});
    runPass();
    runPass();
    EXPECT_EQ(sink.lines.mid(4), QStringList({kNetworkBackLine}));
    EXPECT_EQ(images(), (std::vector<int>{kImgOff, kImgUp, kImgOff}));
    runPass();
    EXPECT_EQ(sink.lines.mid(5), QStringList({kLostLine + "Web", kLostLine + "Files"}));
    EXPECT_EQ(images(), (std::vector<int>{kImgDown, kImgUp, kImgDown}));
}

// A pass under way when the network returns may have checked its hosts before: it still
// counts as offline, and the gate opens at its end.
TEST_P(OfflineHosts, APassUnderWayAtTheReturnStillCountsAsOffline) {
    hosts.rebuildFromLines({"Web :  10.0.0.1", "Mail :  10.0.0.2"});
    answer({{"10.0.0.1", Answer::Up}, {"10.0.0.2", Answer::Up}});
    runPass();
    thread.setNetworkDown(true);
    answer({{"10.0.0.1", Answer::Hold}, {"10.0.0.2", Answer::Down}});
    const int before = passes.load();
    thread.resume();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return probes.isHeld(); }));
    thread.setNetworkDown(false);
    EXPECT_TRUE(thread.networkDown());
    probes.release();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return passes.load() > before && thread.isSuspended(); }));
    EXPECT_FALSE(thread.networkDown());
    EXPECT_EQ(sink.lines.mid(2),
              QStringList({"14:05:09. " + networkLostText(1), kNetworkBackLine}));
    EXPECT_EQ(images(), (std::vector<int>{kImgUp, kImgOff}));
    answer({{"10.0.0.1", Answer::Up}});
    runPass();
    EXPECT_EQ(sink.lines.mid(4), QStringList({kLostLine + "Mail"}));
}

// While watched, lost hosts wait for the pass's end: a network lost during the pass silences
// the hosts it already failed.
TEST_P(OfflineHosts, WatchedLostHostsWaitForThePassEnd) {
    thread.setNetworkWatched(true);
    hosts.rebuildFromLines({"Mail :  10.0.0.2", "Web :  10.0.0.1", "Files :  10.0.0.3"});
    answer({{"10.0.0.1", Answer::Up}, {"10.0.0.2", Answer::Up}, {"10.0.0.3", Answer::Up}});
    runPass();
    answer({{"10.0.0.2", Answer::Down}, {"10.0.0.1", Answer::Hold}});
    const int before = passes.load();
    thread.resume();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return probes.isHeld() && images()[0] == kImgDown; }));
    EXPECT_EQ(sink.lines.size(), 3);
    thread.setNetworkDown(true);
    probes.release();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return passes.load() > before && thread.isSuspended(); }));
    EXPECT_EQ(sink.lines.mid(3), QStringList({"14:05:09. " + networkLostText(1)}));
    EXPECT_EQ(images(), (std::vector<int>{kImgOff, kImgUp, kImgUp}));

    // Online and watched, losses read as without the watch.
    thread.setNetworkDown(false);
    answer({{"10.0.0.1", Answer::Down}, {"10.0.0.3", Answer::Down}});
    runPass();
    EXPECT_EQ(sink.lines.mid(4), QStringList({kNetworkBackLine, kLostLine + "Mail",
                                              kLostLine + "Web", kLostLine + "Files"}));
    EXPECT_EQ(sink.reports.last(), "Lost hosts:\r\n  Mail\r\n  Web\r\n  Files\r\n\r\n");
}

// Lost hosts held back for the summary of a pass that a rebuild cut short name the old list:
// the new list's hosts at those places are left alone, and nothing is said.
TEST_P(OfflineHosts, HeldBackLostHostsOfARebuiltListAreLeftAlone) {
    thread.setNetworkWatched(true);
    hosts.rebuildFromLines({"Mail :  10.0.0.2", "Web :  10.0.0.1"});
    answer({{"10.0.0.1", Answer::Up}, {"10.0.0.2", Answer::Up}});
    runPass();
    answer({{"10.0.0.2", Answer::Down}, {"10.0.0.1", Answer::Hold}});
    const int before = passes.load();
    thread.resume();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return probes.isHeld() && images()[0] == kImgDown; }));
    thread.setNetworkDown(true);
    hosts.rebuildFromLines({"New :  10.0.0.7", "Web :  10.0.0.1"});
    probes.release();
    ASSERT_TRUE(hvtest::pumpUntil([&] { return passes.load() > before && thread.isSuspended(); }));
    EXPECT_EQ(sink.lines.size(), 2);
    EXPECT_EQ(images(), (std::vector<int>{kImgDown, kImgUp}));
}

INSTANTIATE_TEST_SUITE_P(ParallelChecks, OfflineHosts, ::testing::Values(1, 3));

}  // namespace
