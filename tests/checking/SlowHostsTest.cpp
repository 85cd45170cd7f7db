#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedProbes.h"
#include "TestSupport.h"
#include "checking/CheckCycle.h"
#include "hosts/HostList.h"
#include "lang/Languages.h"

namespace {

constexpr std::int64_t kNoReply = -1;
constexpr int kAnsweredImage = hv::kImageAnswered;
constexpr int kLostImage = hv::kImageNotAnswering;
constexpr int kSlowImage = hv::kImageSlow;

// Probes that answer each host with the round trip its script gives for the pass under way
// (µs; kNoReply: no answer), the last one repeating.
class RoundTripProbes : public hv::Probe {
public:
    void script(const std::string& host, std::vector<std::int64_t> roundTrips) {
        std::lock_guard guard(m_lock);
        m_scripts[host] = std::move(roundTrips);
    }
    void setPass(std::size_t pass) {
        std::lock_guard guard(m_lock);
        m_pass = pass;
    }
    hv::ProbeOutcome tryTarget(const hv::ProbeTarget& target) override {
        std::lock_guard guard(m_lock);
        const auto it = m_scripts.find(target.host);
        if (it == m_scripts.end() || it->second.empty()) return hv::ProbeOutcome(false);
        const std::int64_t us = it->second[std::min(m_pass, it->second.size() - 1)];
        return us < 0 ? hv::ProbeOutcome(false) : hv::ProbeOutcome(true, us);
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::vector<std::int64_t>> m_scripts;
    std::size_t m_pass = 0;
};

class SpeedSink : public hvtest::RecordingSink {
public:
    void hostSlowChanged(const QString& title, const QString& address, bool slow,
                         qint64 roundTripUs) override {
        changes << QStringLiteral("%1 %2 %3 %4")
                       .arg(title, address, slow ? "slow" : "normal")
                       .arg(roundTripUs);
    }
    void reportSpeedTitles(const QStringList& slow, const QStringList& normal) override {
        speedTitles << slow.join('|') + QStringLiteral(" / ") + normal.join('|');
    }
    QStringList changes;
    QStringList speedTitles;
};

class SlowHosts : public ::testing::Test {
protected:
    void SetUp() override {
        m_exeDir.write(QStringLiteral("Languages/English.lng"),
                       "[Messages]\r\n"
                       "AppearHost=Host appeared:\r\n"
                       "LoseHost=Host lost:\r\n"
                       "LoseHosts=Lost hosts:\r\n"
                       "AppearHosts=Appeared hosts:\r\n"
                       "SlowHost=Host slow: %1 (%2 ms)\r\n"
                       "NormalHost=Host normal: %1 (%2 ms)\r\n"
                       "SlowHosts=Slow hosts:\r\n"
                       "NormalHosts=Normal again:\r\n");
        hv::Languages::instance().setExecutable(m_exeDir.file(QStringLiteral("hostvane")));
        hv::Languages::instance().setCurrentLanguage(QStringLiteral("English"));
        thread.setPassFinished([this] { ++passes; });
        thread.start();
    }
    void TearDown() override { thread.stop(); }

    void runPass(std::size_t pass) {
        probes.setPass(pass);
        const int before = passes.load();
        thread.resume();
        ASSERT_TRUE(
            hvtest::pumpUntil([&] { return passes.load() > before && thread.isSuspended(); }));
    }

    hvtest::TempDir m_exeDir;
    hv::HostList hosts;
    RoundTripProbes probes;
    SpeedSink sink;
    std::atomic<int> passes{0};
    hv::CheckCycle thread{hosts, hvtest::sharedProbes(probes), sink};
};

const QString kAt = QStringLiteral("14:05:09. ");

// One host, Mail, pass by pass: its round trip, the log lines that pass adds, and its image
// after it. Beside it Fast answers in 5 ms throughout and must never turn.
TEST_F(SlowHosts, TurnsSlowAndNormalByTheCountsAndStaysAnsweringForTheRest) {
    struct Pass {
        std::int64_t us;
        QStringList lines;
        int image;
    };
    const struct {
        const char* name;
        int lostAfter, appearedAfter, slowAboveMs;
        std::vector<Pass> passes;
    } cases[] = {
        {"slow after 2 above, normal after 3 at or under, a streak broken starts again",
         2,
         3,
         100,
         {{50000, {}, kLostImage},  // starts not answering: AppearedAfter 3 passes to appear
          {50000, {}, kLostImage},
          {50000, {"Host appeared: Mail"}, kAnsweredImage},
          {150000, {}, kAnsweredImage},
          {40000, {}, kAnsweredImage},  // breaks the streak
          {150000, {}, kAnsweredImage},
          {812000, {"Host slow: Mail (812 ms)"}, kSlowImage},
          {50000, {}, kSlowImage},
          {150000, {}, kSlowImage},  // breaks the streak
          {40000, {}, kSlowImage},
          {100000, {}, kSlowImage},  // at the limit counts as normal
          {30000, {"Host normal: Mail (30.0 ms)"}, kAnsweredImage}}},
        {"a failed check between two slow answers breaks the streak; one failure is no loss",
         2,
         1,
         100,
         {{50000, {"Host appeared: Mail"}, kAnsweredImage},
          {150000, {}, kAnsweredImage},
          {kNoReply, {}, kAnsweredImage},
          {150000, {}, kAnsweredImage},
          {250000, {"Host slow: Mail (250 ms)"}, kSlowImage}}},
        {"a slow host that stops answering is lost as usual, and returns appeared and slow",
         1,
         1,
         100,
         {{200000, {"Host appeared: Mail", "Host slow: Mail (200 ms)"}, kSlowImage},
          {kNoReply, {"Host lost: Mail"}, kLostImage},
          {20000, {"Host appeared: Mail"}, kAnsweredImage},
          {kNoReply, {"Host lost: Mail"}, kLostImage},
          {300000, {"Host appeared: Mail", "Host slow: Mail (300 ms)"}, kSlowImage}}},
        {"lost, then appeared, then slow with LostAfter and AppearedAfter 2",
         2,
         2,
         100,
         {{50000, {}, kLostImage},
          {50000, {"Host appeared: Mail"}, kAnsweredImage},
          {300000, {}, kAnsweredImage},
          {300000, {"Host slow: Mail (300 ms)"}, kSlowImage},
          {kNoReply, {}, kSlowImage},
          {kNoReply, {"Host lost: Mail"}, kLostImage},
          {300000, {}, kLostImage},
          {300000, {"Host appeared: Mail", "Host slow: Mail (300 ms)"}, kSlowImage},
          {10000, {}, kSlowImage},
          {10000, {"Host normal: Mail (10.0 ms)"}, kAnsweredImage}}},
        {"just above the limit is slow, at it is not",
         1,
         1,
         100,
         {{100000, {"Host appeared: Mail"}, kAnsweredImage},
          {100001, {"Host slow: Mail (100 ms)"}, kSlowImage}}},
        {"SlowAbove 0: nothing is ever slow",
         1,
         1,
         0,
         {{60000000, {"Host appeared: Mail"}, kAnsweredImage},
          {9000000, {}, kAnsweredImage},
          {kNoReply, {"Host lost: Mail"}, kLostImage},
          {5000000, {"Host appeared: Mail"}, kAnsweredImage}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hosts.rebuildFromLines({"Fast :  10.0.0.1", "Mail :  10.0.0.2"});
        thread.setPassesToReport(c.lostAfter, c.appearedAfter);
        thread.setSlowAbove(c.slowAboveMs);
        std::vector<std::int64_t> script;
        for (const Pass& p : c.passes) script.push_back(p.us);
        probes.script("10.0.0.1", {5000});
        probes.script("10.0.0.2", script);
        sink.lines.clear();
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i));
            const qsizetype before = sink.lines.size();
            runPass(i);
            QStringList mail;
            for (const QString& line : sink.lines.mid(before)) {
                if (!line.endsWith(QLatin1String("Fast"))) mail << line.mid(kAt.size());
            }
            EXPECT_EQ(mail, c.passes[i].lines);
            EXPECT_EQ(hosts.hosts()[1].stateImage, c.passes[i].image);
            // Slow counts as answering: a host behind it would not be unreachable.
            EXPECT_EQ(hv::isDownImage(hosts.hosts()[1].stateImage),
                      c.passes[i].image == kLostImage);
        }
        EXPECT_EQ(hosts.hosts()[0].stateImage, kAnsweredImage);
        // A new list for the next case: every host starts afresh, not answering.
        hosts.rebuildFromLines({});
    }
}

// The report gets its sections after the lost and appeared ones; the sink hears each turn with
// its round trip, and the pass's titles before reportTitles.
TEST_F(SlowHosts, ReportSectionsTitlesAndChanges) {
    hosts.rebuildFromLines({"Web :  10.0.0.1", "Mail :  10.0.0.2", "Files :  10.0.0.3"});
    thread.setPassesToReport(1, 1);
    thread.setSlowAbove(100);
    probes.script("10.0.0.1", {20000, kNoReply});
    probes.script("10.0.0.2", {20000, 812000, 40000});
    probes.script("10.0.0.3", {20000, 450000, 30000});
    runPass(0);
    runPass(1);
    ASSERT_EQ(sink.reports.size(), 2);
    EXPECT_EQ(sink.reports[1],
              "Lost hosts:\r\n  Web\r\n\r\nSlow hosts:\r\n  Mail (812 ms)\r\n  Files (450 ms)");
    EXPECT_EQ(sink.speedTitles.last(), "Mail|Files / ");
    EXPECT_EQ(sink.titles.last(), "Web / ");
    runPass(2);
    EXPECT_EQ(sink.reports.last(), "Normal again:\r\n  Mail (40.0 ms)\r\n  Files (30.0 ms)");
    EXPECT_EQ(sink.speedTitles.last(), " / Mail|Files");
    EXPECT_EQ(sink.titles.last(), " / ");
    EXPECT_EQ(sink.changes,
              QStringList({"Mail 10.0.0.2 slow 812000", "Files 10.0.0.3 slow 450000",
                           "Mail 10.0.0.2 normal 40000", "Files 10.0.0.3 normal 30000"}));
}

// Turning SlowAbove off takes a slow host back to answering at its next check, without a
// report: no host is slow any more.
TEST_F(SlowHosts, TurnedOffASlowHostAnswersAgainSilently) {
    hosts.rebuildFromLines({"Mail :  10.0.0.2"});
    thread.setPassesToReport(1, 1);
    thread.setSlowAbove(100);
    probes.script("10.0.0.2", {500000});
    runPass(0);
    ASSERT_EQ(hosts.hosts()[0].stateImage, kSlowImage);
    const qsizetype lines = sink.lines.size();
    thread.setSlowAbove(0);
    runPass(1);
    EXPECT_EQ(hosts.hosts()[0].stateImage, kAnsweredImage);
    EXPECT_EQ(sink.lines.size(), lines);
}

}  // namespace
