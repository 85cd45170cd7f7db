#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "NetNamespace.h"
#include "NetTestSupport.h"
#include "TestSupport.h"
#include "hosts/HostList.h"
#include "lang/Languages.h"
#include "monitor/Monitor.h"
#include "net/EchoProbe.h"

namespace {

// The calling thread in a network namespace until the end of the scope; threads it starts
// meanwhile (the check cycle's) stay there for good.
class JoinedNamespace {
public:
    explicit JoinedNamespace(const std::string& name) {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        m_ok = m_home >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) ::close(fd);
    }
    ~JoinedNamespace() {
        if (m_home < 0) return;
        if (m_ok) {
            EXPECT_EQ(::setns(m_home, CLONE_NEWNET), 0);
        }
        ::close(m_home);
    }
    bool ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

// The tray program's check cycle (the monitor with the real echo probe, waiting 300 ms for an
// answer instead of 2500 ms) over hosts of a namespace: namespace a checks, namespace b owns the
// hosts' addresses. A host is silenced by a permanent neighbour entry in a to a MAC nobody owns,
// so its echoes leave and nothing comes back, and brought back by deleting that entry.
class DependentsInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // Under ThreadSanitizer these runs report the check cycle's lock-guarded state as raced,
        // with the main thread's taking of that lock unseen; the same cycle is clean under it in
        // the checking and monitor tests.
        GTEST_SKIP() << "not under ThreadSanitizer: the lock the main thread takes goes unseen";
#endif
        const QString why = hvtest::NetNamespace::unavailableReason();
        if (!why.isEmpty()) GTEST_SKIP() << "skipped: " << why.toStdString();
        a = std::make_unique<hvtest::NetNamespace>("da");
        b = std::make_unique<hvtest::NetNamespace>("db");
        ASSERT_TRUE(a->ok() && b->ok());
        ASSERT_TRUE(hvtest::NetNamespace::link(*a, *b));
        for (int i = 20; i <= 23; ++i)
            ASSERT_TRUE(b->ip(
                {"addr", "add", address(i) + "/25", "dev", QString::fromStdString(b->name())}));
    }
    void TearDown() override {
        monitor.reset();
        joined.reset();
    }

    static QString address(int last) { return QStringLiteral("198.51.100.%1").arg(last); }

    void silence(int last) {
        ASSERT_TRUE(a->ip({"neigh", "replace", address(last), "lladdr",
                           QStringLiteral("02:00:00:00:00:%1").arg(last, 2, 10, QLatin1Char('0')),
                           "dev", QString::fromStdString(a->name()), "nud", "permanent"}));
    }
    void bringBack(int last) {
        ASSERT_TRUE(
            a->ip({"neigh", "del", address(last), "dev", QString::fromStdString(a->name())}));
    }

    // Hosts "title=last octet" lines, then the [Dependencies] lines; the first pass begins.
    void start(const QByteArray& hostList, const QByteArray& dependencies) {
        dir.write("Languages/English.lng", [] {
            QFile lng(hvtest::sourceDir() + "/dist/Languages/English.lng");
            EXPECT_TRUE(lng.open(QIODevice::ReadOnly));
            return lng.readAll();
        }());
        dir.write("Hostvane.ini", "[HostList]\n" + hostList +
                                      "[CheckParams]\nCheckPeriod=0\nParallelChecks=16\n"
                                      "[General]\nLanguage=English\n[Dependencies]\n" +
                                      dependencies);
        const QString exe = dir.file("hostvane");
        hv::Languages::instance().setExecutable(exe);
        hv::Languages::instance().loadLanguage(false);

        joined = std::make_unique<JoinedNamespace>(a->name());
        ASSERT_TRUE(joined->ok());
        hv::Monitor::Options options;
        options.executablePath = exe;
        options.keepHistory = false;
        options.probes = [](const hv::CancelHandle& cancel) {
            auto probe = std::make_unique<hv::EchoProbe>(cancel);
            probe->icmpClient().receiveTimeout = 300;
            return probe;
        };
        monitor = std::make_unique<hv::Monitor>(options);
        hv::Monitor* m = monitor.get();
        m->checkCycle()->setPassFinished([this] { ++passes; });
        QObject::connect(m, &hv::Monitor::logLine, [this](const QString& line) {
            lines << line.mid(line.indexOf(". ") + 2);
        });
        QObject::connect(m, &hv::Monitor::reportReady,
                         [this](const QString& report, const QStringList&, const QStringList&) {
                             reports << report;
                         });
        m->loadSettings();
        ASSERT_TRUE(passDone());
    }

    // Runs the next pass and waits for its end; false when it does not end in time.
    bool nextPass() {
        monitor->trmAskTimer();
        return passDone();
    }
    bool passDone() {
        const int want = ++started;
        return hvtest::waitFor(
            [&] { return passes >= want && monitor->checkCycle()->isSuspended(); }, 20000);
    }

    std::vector<int> images() const {
        std::vector<int> out;
        for (const hv::Host& h : monitor->hosts().hosts()) out.push_back(h.stateImage);
        return out;
    }
    // The log lines and reports since the last call.
    QStringList newLines() { return std::exchange(lines, {}); }
    QStringList newReports() { return std::exchange(reports, {}); }

    std::unique_ptr<hvtest::NetNamespace> a;
    std::unique_ptr<hvtest::NetNamespace> b;
    hvtest::TempDir dir;
    std::unique_ptr<JoinedNamespace> joined;
    std::unique_ptr<hv::Monitor> monitor;
    std::atomic<int> passes{0};
    int started = 0;
    QStringList lines;
    QStringList reports;
};

constexpr int kAnswered = hv::kImageAnswered;
constexpr int kLost = hv::kImageNotAnswering;
constexpr int kUnreachable = hv::kImageUnreachable;

// A parent and its dependents go silent together: one lost line, for the parent, counting the
// hosts behind it; they show unreachable. When all return, only the parent is reported.
TEST_F(DependentsInNamespace, ASilentParentCountsItsSilentDependents) {
    start("Router=198.51.100.20\nWeb=198.51.100.21\nMail=198.51.100.22\nFiles=198.51.100.23\n",
          "Web=Router\nMail=Router\n");
    EXPECT_EQ(newLines(), QStringList({"Host appeared: Router", "Host appeared: Web",
                                       "Host appeared: Mail", "Host appeared: Files"}));
    newReports();

    for (int i : {20, 21, 22}) silence(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host lost: Router, 2 hosts behind it unreachable"}));
    EXPECT_EQ(newReports(),
              QStringList({"Lost hosts:\r\n  Router, 2 hosts behind it unreachable\r\n\r\n"}));
    EXPECT_EQ(images(), (std::vector<int>{kLost, kUnreachable, kUnreachable, kAnswered}));

    // Still silent: nothing new.
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList());
    EXPECT_EQ(images(), (std::vector<int>{kLost, kUnreachable, kUnreachable, kAnswered}));

    for (int i : {20, 21, 22}) bringBack(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host appeared: Router"}));
    EXPECT_EQ(newReports(), QStringList({"Appeared hosts:\r\n  Router"}));
    EXPECT_EQ(images(), (std::vector<int>{kAnswered, kAnswered, kAnswered, kAnswered}));
}

// A <- B <- C, listed bottom first: the top one is reported with both behind it.
TEST_F(DependentsInNamespace, AChainIsReportedAtItsTop) {
    start("C=198.51.100.22\nB=198.51.100.21\nA=198.51.100.20\n", "B=A\nC=B\n");
    newLines();
    for (int i : {20, 21, 22}) silence(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host lost: A, 2 hosts behind it unreachable"}));
    EXPECT_EQ(images(), (std::vector<int>{kUnreachable, kUnreachable, kLost}));

    // The middle one returns alone: it answers, so it is reachable again, without a word; the
    // one behind it, still silent with its own parent up, is reported lost by itself (C is
    // checked before B answers, so that may take the pass after).
    bringBack(21);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(images()[1], kAnswered);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host lost: C"}));
    EXPECT_EQ(images(), (std::vector<int>{kLost, kAnswered, kLost}));

    for (int i : {20, 22}) bringBack(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host appeared: C", "Host appeared: A"}));
    EXPECT_EQ(images(), (std::vector<int>{kAnswered, kAnswered, kAnswered}));
}

// The parent returns while one dependent stays silent: that one is reported lost then, the
// other returns without a word.
TEST_F(DependentsInNamespace, ADependentStillSilentWhenItsParentReturnsIsReportedLost) {
    start("Router=198.51.100.20\nWeb=198.51.100.21\nMail=198.51.100.22\n",
          "Web=Router\nMail=Router\n");
    newLines();
    for (int i : {20, 21, 22}) silence(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host lost: Router, 2 hosts behind it unreachable"}));
    newReports();

    for (int i : {20, 21}) bringBack(i);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host appeared: Router", "Host lost: Mail"}));
    EXPECT_EQ(newReports(),
              QStringList({"Lost hosts:\r\n  Mail\r\n\r\nAppeared hosts:\r\n  Router"}));
    EXPECT_EQ(images(), (std::vector<int>{kAnswered, kAnswered, kLost}));

    bringBack(22);
    ASSERT_TRUE(nextPass());
    EXPECT_EQ(newLines(), QStringList({"Host appeared: Mail"}));
}

}  // namespace
