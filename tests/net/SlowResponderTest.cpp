#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "NetNamespace.h"
#include "TestSupport.h"
#include "checking/CheckCycle.h"
#include "hosts/HostList.h"
#include "hosts/Settings.h"
#include "lang/Languages.h"
#include "monitor/Monitor.h"
#include "once/CheckOnce.h"

namespace {

using namespace std::chrono_literals;

std::uint16_t checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (size % 2) sum += data[size - 1] << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// An echo responder in a namespace whose kernel answers no echo request
// (net.ipv4.icmp_echo_ignore_all=1): it reads each request on a raw socket and sends the reply
// itself, delayMs later. A host that answers, only late.
class LateResponder {
public:
    LateResponder(const std::string& ns, int delayMs) {
        m_thread = std::thread([this, ns, delayMs] { run(ns, delayMs); });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (m_state.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    ~LateResponder() {
        m_stop = true;
        m_thread.join();
    }
    bool ready() const { return m_state.load() == 1; }
    int answered() const { return m_answered.load(); }

private:
    void run(const std::string& ns, int delayMs) {
        const int nsFd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        const bool joined = nsFd >= 0 && ::setns(nsFd, CLONE_NEWNET) == 0;
        if (nsFd >= 0) ::close(nsFd);
        const int s = joined ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
        m_state = s >= 0 ? 1 : 2;
        if (s < 0) return;
        while (!m_stop) {
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            unsigned char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 20) continue;
            // A raw IPv4 socket hands over the IP header too.
            const std::size_t header = (buf[0] & 0x0f) * 4u;
            if (static_cast<std::size_t>(n) < header + 8 || buf[header] != 8) continue;
            unsigned char* icmp = buf + header;
            const std::size_t size = static_cast<std::size_t>(n) - header;
            icmp[0] = 0;  // echo reply: the same id, sequence and payload
            icmp[2] = icmp[3] = 0;
            const std::uint16_t sum = checksum(icmp, size);
            icmp[2] = static_cast<unsigned char>(sum >> 8);
            icmp[3] = static_cast<unsigned char>(sum & 0xff);
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
            while (!m_stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(5ms);
            if (m_stop) break;
            if (::sendto(s, icmp, size, 0, reinterpret_cast<const sockaddr*>(&from), len) > 0)
                ++m_answered;
        }
        ::close(s);
    }

    std::thread m_thread;
    std::atomic<int> m_state{0};  // 0 starting, 1 listening, 2 failed
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
};

// Namespace a (the checks) linked to b (198.51.100.2), whose kernel ignores echo requests and
// whose responder answers them 300 ms late.
struct LateHost {
    hvtest::NetNamespace a{"sa"};
    hvtest::NetNamespace b{"sb"};
    std::unique_ptr<LateResponder> responder;

    bool setUp() {
        if (!a.ok() || !b.ok() || !hvtest::NetNamespace::link(a, b)) return false;
        if (!a.ip({"link", "set", "lo", "up"})) return false;
        if (!b.sysctl(QStringLiteral("net.ipv4.icmp_echo_ignore_all=1"))) return false;
        responder = std::make_unique<LateResponder>(b.name(), 300);
        return responder->ready();
    }

    // Runs body on a Qt thread (its event loop serves the hand-overs) that has joined a.
    bool runInA(const std::function<void()>& body) const {
        bool joined = false;
        QThread* thread = QThread::create([&] {
            const int fd = ::open(("/run/netns/" + a.name()).c_str(), O_RDONLY | O_CLOEXEC);
            joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0) ::close(fd);
            if (joined) body();
        });
        thread->start();
        const bool ended = thread->wait(60000);
        delete thread;
        return ended && joined;
    }
};

QString responderProgramFolder(const hvtest::TempDir& dir, const QByteArray& ini) {
    QFile lng(hvtest::sourceDir() + "/dist/Languages/English.lng");
    EXPECT_TRUE(lng.open(QIODevice::ReadOnly));
    dir.write("Languages/English.lng", lng.readAll());
    dir.write("Hostvane.ini", ini + "[General]\r\nLanguage=English\r\n");
    return dir.file("hostvane");
}

// --once: a host that answers above SlowAbove is "slow", and the exit status counts it as up.
TEST(SlowHost, OncePrintsSlowAndExitsZero) {
#if defined(__SANITIZE_THREAD__)
    // Its results come back across QThread::wait, a wait ThreadSanitizer cannot see in an
    // uninstrumented Qt: every one reads as a race.
    GTEST_SKIP() << "not under ThreadSanitizer: QThread::wait is invisible to it";
#endif
    const QString why = hvtest::NetNamespace::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << "skipped: " << why.toStdString();
    LateHost net;
    ASSERT_TRUE(net.setUp());
    hvtest::TempDir dir;
    const QString exe =
        responderProgramFolder(dir,
                               "[HostList]\r\nMail=198.51.100.2\r\nSelf=127.0.0.1\r\n"
                               "[CheckParams]\r\nSlowAbove=100\r\n");
    QByteArray out;
    int status = -1;
    ASSERT_TRUE(net.runInA([&] { status = hv::runCheckOnce(exe, &out); }));
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith("slow\tMail\t198.51.100.2\ticmp\t")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nup\tSelf\t127.0.0.1\ticmp\t")) << out.toStdString();
    EXPECT_TRUE(out.contains("\n\nAppeared hosts:\n  Mail\n  Self\n\nSlow hosts:\n  Mail (3"))
        << out.toStdString();
    EXPECT_GE(net.responder->answered(), 1);

    // JSON counts it apart from the hosts that are simply up.
    QByteArray json;
    ASSERT_TRUE(net.runInA([&] { status = hv::runCheckOnce(exe, &json, hv::OnceFormat::Json); }));
    EXPECT_EQ(status, 0);
    const QJsonObject top = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(top.value("slow").toInt(-1), 1) << json.toStdString();
    EXPECT_EQ(top.value("up").toInt(-1), 1);
    EXPECT_EQ(top.value("down").toInt(-1), 0);
    EXPECT_EQ(top.value("hosts").toArray().at(0).toObject().value("state").toString(), "slow");
}

// The tray program's check cycle with the real probes: LostAfter=AppearedAfter=2, SlowAbove=100.
// The first pass says nothing; the second reports the host appeared and, as both answers were
// above the limit, slow.
TEST(SlowHost, TheCheckCycleReportsALateResponderSlowAfterTwoPasses) {
    const QString why = hvtest::NetNamespace::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << "skipped: " << why.toStdString();
    LateHost net;
    ASSERT_TRUE(net.setUp());
    hvtest::TempDir dir;
    const QString exe = responderProgramFolder(dir, "[HostList]\r\nMail=198.51.100.2\r\n");

    QStringList afterFirst, afterSecond;
    int imageFirst = -1, imageSecond = -1;
    bool passesRan = false;
    ASSERT_TRUE(net.runInA([&] {
        hv::Languages::instance().setExecutable(exe);
        hv::Languages::instance().loadLanguage(false);
        hv::Monitor::Options options;
        options.executablePath = exe;
        options.keepHistory = false;
        hv::Monitor monitor(options);
        monitor.holdTimer();
        QStringList lines;
        QObject::connect(&monitor, &hv::Monitor::logLine,
                         [&lines](const QString& line) { lines << line; });
        hv::CheckCycle& cycle = *monitor.checkCycle();
        QEventLoop loop;
        cycle.setPassFinished(
            [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        hv::Settings settings = hv::defaultSettings();
        settings.hostEntries = {{QStringLiteral("Mail"), QStringLiteral("198.51.100.2")}};
        settings.lostAfter = 2;
        settings.appearedAfter = 2;
        settings.slowAbove = 100;
        monitor.applySettings(settings);  // the first pass begins
        loop.exec();
        afterFirst = lines;
        imageFirst = monitor.hosts().hosts().value(0).stateImage;
        // The thread marks itself suspended just after the pass's callback.
        for (int i = 0; i < 2000 && !cycle.isSuspended(); ++i) QThread::msleep(1);
        cycle.resume();
        loop.exec();
        afterSecond = lines.mid(afterFirst.size());
        imageSecond = monitor.hosts().hosts().value(0).stateImage;
        passesRan = !cycle.hasEnded();
        monitor.stopChecking();
    }));
    ASSERT_TRUE(passesRan);
    EXPECT_EQ(afterFirst, QStringList());
    EXPECT_EQ(imageFirst, hv::kImageNotAnswering);
    ASSERT_EQ(afterSecond.size(), 2) << afterSecond.join('\n').toStdString();
    EXPECT_TRUE(afterSecond[0].endsWith(". Host appeared: Mail")) << afterSecond[0].toStdString();
    EXPECT_TRUE(afterSecond[1].contains(". Host slow: Mail (3")) << afterSecond[1].toStdString();
    EXPECT_EQ(imageSecond, hv::kImageSlow);
}

}  // namespace
