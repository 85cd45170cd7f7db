#include "checking/CheckCycle.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "checking/AddressKind.h"
#include "checking/RoundTripText.h"
#include "hosts/HostList.h"
#include "hosts/Settings.h"
#include "lang/Languages.h"
#include "platform/Error.h"

namespace hv {

namespace {

constexpr int kTries = 2;
// Hosts handed over in one step at most, so the main thread stays responsive.
constexpr std::size_t kMostPerHandOver = 64;

const QString kLineBreak = QStringLiteral("\r\n");
const QString kIndent = QStringLiteral("  ");

bool isBlankText(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 0x20) return false;
    }
    return true;
}

// The slow and normal-again sections after the lost and appeared ones, a blank line between.
void appendSpeedSections(QString& report, const QString& slowText, const QString& normalText) {
    const auto section = [&report](const char* heading, const QString& text) {
        if (isBlankText(text)) return;
        if (!report.isEmpty() && !report.endsWith(kLineBreak + kLineBreak))
            report += kLineBreak + kLineBreak;
        report += langMessage(QString::fromLatin1(heading)) + text;
    };
    section("SlowHosts", slowText);
    section("NormalHosts", normalText);
}

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace

CheckCycle::CheckCycle(HostList& hosts, ProbeFactory probes, CheckSink& sink)
    : m_hosts(hosts), m_factory(std::move(probes)), m_sink(sink) {}

CheckCycle::~CheckCycle() { stop(); }

void CheckCycle::start() {
    std::lock_guard guard(m_lock);
    if (m_thread.joinable() || m_terminated) return;
    m_thread = std::thread(&CheckCycle::run, this);
}

bool CheckCycle::isSuspended() const {
    std::lock_guard guard(m_lock);
    return m_suspended && !m_ended && !m_terminated;
}

void CheckCycle::resume() {
    std::lock_guard guard(m_lock);
    // Clearing the mark here, under the lock the thread marks itself with, means a tick that
    // follows at once finds the pass under way: passes neither overlap nor queue.
    if (!m_suspended || m_ended || m_terminated) return;
    m_suspended = false;
    m_resumeRequested = true;
    m_wake.notify_all();
}

void CheckCycle::resumeForNewList() {
    std::lock_guard guard(m_lock);
    if (m_ended || m_terminated) return;
    if (!m_suspended) {
        // The pass under way walks the old list and stops at the rebuild; without this the
        // new hosts would wait a whole check period.
        m_passAgain = true;
        return;
    }
    m_suspended = false;
    m_resumeRequested = true;
    m_wake.notify_all();
}

void CheckCycle::setParallelChecks(int count) {
    std::lock_guard guard(m_lock);
    static const SettingsKey& bounds =
        settingsKey(QStringLiteral("CheckParams"), QStringLiteral("ParallelChecks"));
    m_parallelChecks = bounds.clamp(count);
}

int CheckCycle::parallelChecks() const {
    std::lock_guard guard(m_lock);
    return m_parallelChecks;
}

void CheckCycle::setNamesFamily(AddressFamily family) { m_namesFamily = family; }

AddressFamily CheckCycle::namesFamily() const { return m_namesFamily; }

void CheckCycle::setPassesToReport(int lostAfter, int appearedAfter) {
    std::lock_guard guard(m_lock);
    static const SettingsKey& lostBounds =
        settingsKey(QStringLiteral("CheckParams"), QStringLiteral("LostAfter"));
    static const SettingsKey& appearedBounds =
        settingsKey(QStringLiteral("CheckParams"), QStringLiteral("AppearedAfter"));
    m_lostAfter = lostBounds.clamp(lostAfter);
    m_appearedAfter = appearedBounds.clamp(appearedAfter);
}

void CheckCycle::setSlowAbove(int ms) {
    std::lock_guard guard(m_lock);
    static const SettingsKey& bounds =
        settingsKey(QStringLiteral("CheckParams"), QStringLiteral("SlowAbove"));
    m_slowAbove = bounds.clamp(ms);
}

int CheckCycle::slowAbove() const {
    std::lock_guard guard(m_lock);
    return m_slowAbove;
}

int CheckCycle::lostAfter() const {
    std::lock_guard guard(m_lock);
    return m_lostAfter;
}

int CheckCycle::appearedAfter() const {
    std::lock_guard guard(m_lock);
    return m_appearedAfter;
}

void CheckCycle::stop() {
    {
        std::lock_guard guard(m_lock);
        m_terminated = true;
        m_wake.notify_all();
    }
    m_cancel.cancel();
    // A hand-over waiting for the main thread would never run while it joins here.
    m_invoker.cancel();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool CheckCycle::hasEnded() const {
    std::lock_guard guard(m_lock);
    return m_ended;
}

QString CheckCycle::errorMessage() const {
    std::lock_guard guard(m_lock);
    return m_error;
}

void CheckCycle::setHostChecked(std::function<void(const HostCheckResult&)> callback) {
    std::lock_guard guard(m_lock);
    m_hostChecked = std::move(callback);
}

void CheckCycle::setPassFinished(std::function<void()> callback) {
    std::lock_guard guard(m_lock);
    m_passFinished = std::move(callback);
}

bool CheckCycle::terminated() const {
    std::lock_guard guard(m_lock);
    return m_terminated;
}

void CheckCycle::run() {
    QString message;
    try {
        loop();
        return;
    } catch (...) {
        message = messageOf(std::current_exception());
    }
    // Nothing shows this error; a user who started the program from a terminal can at least
    // see why the checks stopped. Written before the end is marked, so whoever sees the end
    // finds the line written.
    std::fprintf(stderr, "hostvane: checking stopped: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::lock_guard guard(m_lock);
    m_ended = true;
    m_suspended = false;
    m_error = message;
}

void CheckCycle::loop() {
    {
        std::unique_lock guard(m_lock);
        m_wake.wait(guard, [this] { return m_resumeRequested || m_terminated; });
    }
    for (;;) {
        std::function<void()> passFinished;
        {
            std::lock_guard guard(m_lock);
            m_resumeRequested = false;
            m_passAgain = false;
            if (m_terminated) return;
            passFinished = m_passFinished;
        }
        const auto started = std::chrono::steady_clock::now();
        const std::uint64_t generation = pass();
        const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - started;
        if (terminated()) return;
        if (!m_invoker.invoke([this, generation, took] {
                m_lastPassDuration = took;
                showSummary(generation);
            }))
            return;
        if (passFinished) passFinished();

        std::unique_lock guard(m_lock);
        // Marked and tested under one lock: a rebuild either finds the pass under way (and
        // asks for another one) or finds the thread suspended (and resumes it).
        if (m_passAgain) continue;
        m_suspended = true;
        m_wake.wait(guard, [this] { return m_resumeRequested || m_terminated; });
    }
}

void CheckCycle::ensureProbes(int count) {
    while (static_cast<int>(m_probes.size()) < count) {
        std::unique_ptr<Probe> probe = m_factory ? m_factory(m_cancel) : nullptr;
        if (!probe) throw Error(QStringLiteral("no probes"));
        m_probes.push_back(std::move(probe));
    }
}

std::optional<HostCheckResult> CheckCycle::checkHost(int index, std::uint64_t generation,
                                                     Probe& probe) const {
    // The list was rebuilt: its hosts are not this pass's any more.
    const std::optional<Host> host = m_hosts.hostAt(index, generation);
    if (!host) return std::nullopt;

    HostCheckResult result;
    result.index = index;
    result.title = host->title;
    result.address = host->address;
    const ProbeTarget target = classifyAddress(host->address, m_namesFamily);
    result.kind = target.kind;
    if (target.kind == ProbeKind::Skip) return result;

    const auto began = std::chrono::steady_clock::now();
    ProbeOutcome outcome;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0 && (terminated() || m_hosts.generation() != generation))
            return std::nullopt;
        // Whatever the probe throws fails this try alone.
        outcome = tryProbe(probe, target);
        // A malformed address fails the same way every time.
        if (outcome.alive || !target.error.empty()) break;
    }
    result.alive = outcome.alive;
    result.roundTripUs = outcome.roundTripUs;
    result.checkedAddress = QString::fromStdString(outcome.address);
    result.port = target.port;
    if (!outcome.alive) result.error = QString::fromStdString(outcome.error);
    result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
    // A try cut short by stop() says nothing about the host.
    if (terminated()) return std::nullopt;
    return result;
}

namespace {

// The checked address as a user would write it again: a connect's port after it, an IPv6
// address in brackets then.
QString checkedEndpoint(const HostCheckResult& result) {
    if (result.checkedAddress.isEmpty() || result.port <= 0) return result.checkedAddress;
    const QString host = result.checkedAddress.contains(u':') ? u'[' + result.checkedAddress + u']'
                                                              : result.checkedAddress;
    return host + u':' + QString::number(result.port);
}

}  // namespace

bool CheckCycle::takeResult(const HostCheckResult& result, const PassRules& rules) {
    // The previous state is the image as it is now: Stop may have changed it while the host
    // was probed.
    const std::optional<bool> turn = m_hosts.recordCheck(
        result.index, rules.generation, result.alive, result.roundTripUs, rules.lostAfter,
        rules.appearedAfter, checkedEndpoint(result), result.error);
    if (!turn) return false;
    if (*turn && !result.alive && networkDown()) {
        turnUnreachableOffline(result.index);
        return true;
    }
    if (*turn) {
        reportChange(result, rules.generation);
    } else if (result.alive) {
        // Unreachable while a host it depends on was down, answering now that it is up: it
        // returns without a report, as it was never reported lost.
        const std::optional<Host> host = m_hosts.hostAt(result.index, rules.generation);
        if (host && host->stateImage == kImageUnreachable)
            m_hosts.setStateImage(result.index, kImageAnswered);
    }
    takeSpeed(result, rules);
    return true;
}

bool CheckCycle::handOver(const HostCheckResult& result, const PassRules& rules,
                          const HostChecked& hostChecked) {
    if (terminated()) return false;
    if (result.kind != ProbeKind::Skip) {
        // Every checked host goes over, changed or not: its figures live on the main thread.
        bool taken = false;
        if (!m_invoker.invoke([&] {
                const TextsScope texts(m_texts);
                taken = takeResult(result, rules);
            }))
            return false;
        if (!taken) return false;
    }
    if (hostChecked) hostChecked(result);
    return true;
}

std::uint64_t CheckCycle::pass() {
    HostChecked hostChecked;
    int width = 1;
    PassRules rules;
    {
        std::lock_guard guard(m_lock);
        hostChecked = m_hostChecked;
        width = m_parallelChecks;
        rules.lostAfter = m_lostAfter;
        rules.appearedAfter = m_appearedAfter;
        rules.slowAboveUs = std::int64_t{m_slowAbove} * 1000;
    }
    // Taken in this order, a rebuild in between only makes the first hostAt() fail.
    rules.generation = m_hosts.generation();
    const int count = m_hosts.count();
    if (count <= 0) return rules.generation;
    width = std::min(width, count);
    ensureProbes(width);
    // Probes a narrower pass does not use go, with whatever they hold open.
    m_probes.resize(static_cast<std::size_t>(width));
    for (const auto& probe : m_probes) probe->setConcurrent(width > 1);

    if (width == 1) {
        for (int index = 0; index < count; ++index) {
            if (terminated()) break;
            const std::optional<HostCheckResult> result =
                checkHost(index, rules.generation, *m_probes.front());
            if (!result || !handOver(*result, rules, hostChecked)) break;
        }
        return rules.generation;
    }

    // Workers take the hosts in list order and leave each result in its slot; this thread
    // hands the results over in list order as they fill.
    struct Slot {
        bool done = false;
        std::optional<HostCheckResult> result;  // none: the pass is cut short here
        std::exception_ptr error;               // what a worker met outside the probes
    };
    std::mutex lock;
    std::condition_variable filled;
    int next = 0;        // the next host a worker takes
    bool ended = false;  // no more hosts are taken: the pass is over or cut short
    std::vector<Slot> results(static_cast<std::size_t>(count));

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(width));
    auto endWorkers = [&] {
        {
            std::lock_guard guard(lock);
            ended = true;
        }
        filled.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    };
    struct JoinAtExit {
        std::function<void()> f;
        ~JoinAtExit() { f(); }
    } joinAtExit{endWorkers};

    for (int w = 0; w < width; ++w) {
        // Hosts that answer at once may all be taken before the last worker would start.
        {
            std::lock_guard guard(lock);
            if (ended || next >= count) break;
        }
        Probe* probe = m_probes[static_cast<std::size_t>(w)].get();
        workers.emplace_back([&, probe] {
            for (;;) {
                int index = 0;
                {
                    std::lock_guard guard(lock);
                    if (ended || next >= count) return;
                    index = next++;
                }
                // An exception must not leave a worker: it would end the program. It ends the
                // pass instead, on the checking thread, as it would in a sequential pass.
                Slot slot;
                try {
                    slot.result = checkHost(index, rules.generation, *probe);
                } catch (...) {
                    slot.error = std::current_exception();
                }
                const bool stopHere = !slot.result;
                {
                    std::lock_guard guard(lock);
                    slot.done = true;
                    results[static_cast<std::size_t>(index)] = std::move(slot);
                    if (stopHere) ended = true;
                }
                filled.notify_all();
                if (stopHere) return;
            }
        });
    }

    int index = 0;
    while (index < count) {
        // Every result that is ready in list order goes over in one hand-over: the main thread
        // wakes once for many hosts, and each waits for every host before it all the same.
        std::vector<HostCheckResult> batch;
        bool cut = false;
        std::exception_ptr error;
        {
            std::unique_lock guard(lock);
            // Every taken host fills its slot once its probe returns, and stop() makes every
            // waiting probe return at once.
            filled.wait(guard, [&] { return results[static_cast<std::size_t>(index)].done; });
            while (index < count && results[static_cast<std::size_t>(index)].done &&
                   batch.size() < kMostPerHandOver) {
                const Slot& slot = results[static_cast<std::size_t>(index)];
                if (!slot.result) {
                    cut = true;
                    error = slot.error;
                    break;
                }
                batch.push_back(*slot.result);
                ++index;
            }
        }
        if (!handOverBatch(batch, rules, hostChecked)) break;
        if (error) std::rethrow_exception(error);
        if (cut) break;
    }
    return rules.generation;
}

bool CheckCycle::handOverBatch(const std::vector<HostCheckResult>& batch, const PassRules& rules,
                               const HostChecked& hostChecked) {
    if (terminated()) return false;
    const bool anyChecked = std::any_of(batch.begin(), batch.end(), [](const HostCheckResult& r) {
        return r.kind != ProbeKind::Skip;
    });
    std::size_t handed = batch.size();
    if (anyChecked) {
        handed = 0;
        // The change test is made here, on the main thread, against the images as they are at
        // the hand-over: Stop may have changed them meanwhile.
        const bool ran = m_invoker.invoke([&] {
            const TextsScope texts(m_texts);
            for (const HostCheckResult& r : batch) {
                if (r.kind != ProbeKind::Skip && !takeResult(r, rules)) return;
                ++handed;
            }
        });
        if (!ran) return false;
    }
    if (hostChecked) {
        for (std::size_t i = 0; i < handed; ++i) hostChecked(batch[i]);
    }
    return handed == batch.size();
}

const CheckCycle::HandOverTexts& CheckCycle::handOverTexts() {
    if (!m_texts) {
        m_texts = HandOverTexts{QDateTime::currentDateTime(), m_sink.timeText(),
                                langMessage(QStringLiteral("AppearHost")),
                                langMessage(QStringLiteral("LoseHost"))};
    }
    return *m_texts;
}

void CheckCycle::reportChange(const HostCheckResult& result, std::uint64_t generation) {
    // Reached the main thread after a rebuild: the host it names is gone.
    if (m_hosts.generation() != generation) return;
    const std::optional<Host> host = m_hosts.hostAt(result.index, generation);
    if (!host) return;

    const QString& title = host->title;
    const HandOverTexts& texts = handOverTexts();
    m_hosts.setLastChange(result.index, texts.now);
    if (result.alive) {
        m_hosts.setStateImage(result.index, kImageAnswered);
        // It was never reported lost: its return is no news either.
        if (host->stateImage == kImageUnreachable) return;
        m_report.appearedText += kLineBreak + kIndent + title;
        m_report.appearedTitles << title;
    } else {
        m_hosts.setStateImage(result.index, kImageNotAnswering);
        if (m_hosts.parentOf(result.index) >= 0 || m_hosts.hasDependents(result.index) ||
            m_networkWatched) {
            m_report.pendingLost.append({result.index, title, host->address, texts.time});
            return;
        }
        reportLost(result.index, title, host->address, texts.time, texts.lost, 0);
        return;
    }
    m_sink.appendLogLine(texts.time + QStringLiteral(". ") + texts.appeared + QStringLiteral(" ") +
                         title);
    m_sink.hostChanged(title, host->address, true, result.roundTripUs);
}

void CheckCycle::takeSpeed(const HostCheckResult& result, const PassRules& rules) {
    const std::optional<bool> turn =
        m_hosts.recordSpeed(result.index, rules.generation, result.alive, result.roundTripUs,
                            rules.slowAboveUs, rules.lostAfter, rules.appearedAfter);
    if (!turn) return;
    if (*turn) {
        const std::optional<Host> host = m_hosts.hostAt(result.index, rules.generation);
        if (host) reportSpeed(result, rules.generation, host->stateImage != kImageSlow);
    } else if (rules.slowAboveUs <= 0) {
        // Turned off while it was slow: nothing to report, it simply answers.
        const std::optional<Host> host = m_hosts.hostAt(result.index, rules.generation);
        if (host && host->stateImage == kImageSlow)
            m_hosts.setStateImage(result.index, kImageAnswered);
    }
}

namespace {

// "%1" and "%2" filled in one sweep: a title may hold "%2" itself.
QString filled(const QString& text, const QString& one, const QString& two) {
    QString out;
    out.reserve(text.size() + one.size() + two.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() &&
            (text[i + 1] == u'1' || text[i + 1] == u'2')) {
            out += text[i + 1] == u'1' ? one : two;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

void CheckCycle::reportSpeed(const HostCheckResult& result, std::uint64_t generation, bool slow) {
    const std::optional<Host> host = m_hosts.hostAt(result.index, generation);
    if (!host) return;
    const QString& title = host->title;
    const HandOverTexts& texts = handOverTexts();
    m_hosts.setLastChange(result.index, texts.now);
    m_hosts.setStateImage(result.index, slow ? kImageSlow : kImageAnswered);
    const QString ms = roundTripDisplayText(result.roundTripUs, QLocale());
    const QString line = title + QStringLiteral(" (") + ms + QStringLiteral(" ms)");
    (slow ? m_report.slowText : m_report.normalText) += kLineBreak + kIndent + line;
    (slow ? m_report.slowTitles : m_report.normalTitles) << title;
    m_sink.appendLogLine(
        texts.time + QStringLiteral(". ") +
        filled(langMessage(slow ? QStringLiteral("SlowHost") : QStringLiteral("NormalHost")), title,
               ms));
    m_sink.hostSlowChanged(title, host->address, slow, result.roundTripUs);
}

void CheckCycle::reportLost(int index, const QString& title, const QString& address,
                            const QString& time, const QString& lostText, int behind) {
    QString line = title;
    if (behind > 0) {
        line += langMessage(behind == 1 ? QStringLiteral("BehindUnreachable1")
                                        : QStringLiteral("BehindUnreachable"))
                    .replace(QStringLiteral("%1"), QString::number(behind));
    }
    m_report.lostLines.append({index, line});
    m_report.lostTitles.append({index, title});
    m_sink.appendLogLine(time + QStringLiteral(". ") + lostText + QStringLiteral(" ") + line);
    m_sink.hostChanged(title, address, false, -1);
}

void CheckCycle::settlePendingLost(std::uint64_t generation) {
    const QList<PendingLost> pending = std::exchange(m_report.pendingLost, {});
    if (pending.isEmpty()) return;
    // A pass cut short by a rebuild: the indices name the old list, so no host can be folded.
    const bool sameList = m_hosts.generation() == generation;
    QHash<int, qsizetype> pendingAt;  // host index -> its entry
    for (qsizetype i = 0; i < pending.size(); ++i) pendingAt.insert(pending[i].index, i);

    QList<bool> unreachable(pending.size(), false);
    QList<int> behind(pending.size(), 0);
    if (sameList) {
        for (qsizetype i = 0; i < pending.size(); ++i)
            unreachable[i] = m_hosts.behindDownHost(pending[i].index);
        // Counted at the nearest host up the chain that is reported lost in this pass; one that
        // turned unreachable behind a host lost earlier is counted nowhere.
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (!unreachable[i]) continue;
            int up = m_hosts.parentOf(pending[i].index);
            for (qsizetype steps = 0; up >= 0 && steps < pending.size(); ++steps) {
                const auto at = pendingAt.constFind(up);
                if (at == pendingAt.constEnd()) break;
                if (!unreachable[*at]) {
                    ++behind[*at];
                    break;
                }
                up = m_hosts.parentOf(up);
            }
        }
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (unreachable[i]) m_hosts.setStateImage(pending[i].index, kImageUnreachable);
        }
    }
    const QString lostText = langMessage(QStringLiteral("LoseHost"));
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (unreachable[i]) continue;
        const PendingLost& p = pending[i];
        reportLost(p.index, p.title, p.address, p.time, lostText, behind[i]);
    }
}

void CheckCycle::showSummary(std::uint64_t generation) {
    settleNetworkDown(generation);
    settlePendingLost(generation);
    PassReport pass = std::exchange(m_report, {});
    // Lost hosts settled at the summary come after the others: list order again.
    const auto byIndex = [](const QPair<int, QString>& a, const QPair<int, QString>& b) {
        return a.first < b.first;
    };
    std::stable_sort(pass.lostLines.begin(), pass.lostLines.end(), byIndex);
    std::stable_sort(pass.lostTitles.begin(), pass.lostTitles.end(), byIndex);
    QString lostText;
    for (const auto& [index, line] : pass.lostLines) lostText += kLineBreak + kIndent + line;
    QStringList lostTitles;
    for (const auto& [index, title] : pass.lostTitles) lostTitles << title;

    // The network's loss first, a paragraph of its own; the notification has it as its first line.
    QString report;
    if (!pass.networkLine.isEmpty()) {
        report = pass.networkLine + kLineBreak + kLineBreak;
        lostTitles.prepend(pass.networkLine);
    }
    if (!isBlankText(lostText)) {
        report += langMessage(QStringLiteral("LoseHosts")) + lostText + kLineBreak + kLineBreak;
    }
    if (!isBlankText(pass.appearedText)) {
        report += langMessage(QStringLiteral("AppearHosts")) + pass.appearedText;
    }
    appendSpeedSections(report, pass.slowText, pass.normalText);
    m_sink.passEnded(generation);
    if (report.isEmpty()) return;
    m_sink.showReport(report);
    m_sink.reportSpeedTitles(pass.slowTitles, pass.normalTitles);
    m_sink.reportTitles(lostTitles, pass.appearedTitles);
}

void CheckCycle::setNetworkDown(bool down) {
    if (down) {
        m_networkDown = true;
        m_networkHeld = false;
        return;
    }
    if (!m_networkDown) return;
    m_networkDown = false;
    // Hosts the pass under way checked may have failed while the network was still away.
    if (!isSuspended() && !hasEnded()) {
        m_networkHeld = true;
        return;
    }
    openNetworkGate();
}

void CheckCycle::openNetworkGate() {
    m_networkHeld = false;
    m_hosts.restartLostCounts();
    if (!std::exchange(m_networkLostSaid, false)) return;
    m_sink.appendLogLine(m_sink.timeText() + QStringLiteral(". ") +
                         langMessage(QStringLiteral("NetworkBack")));
}

void CheckCycle::turnUnreachableOffline(int index) {
    const std::optional<Host> host = m_hosts.hostAt(index, m_hosts.generation());
    if (!host || host->stateImage == kImageUnreachable) return;
    m_hosts.setStateImage(index, kImageUnreachable);
    ++m_report.offlineUnreachable;
}

void CheckCycle::settleNetworkDown(std::uint64_t generation) {
    if (networkDown()) {
        // Held back for this summary while the network was watched: not one of them is news.
        // After a rebuild their indices name the old list, whose hosts start afresh anyway.
        const QList<PendingLost> pending = std::exchange(m_report.pendingLost, {});
        if (m_hosts.generation() == generation) {
            for (const PendingLost& p : pending) turnUnreachableOffline(p.index);
        }
        const int count = m_report.offlineUnreachable;
        if (count > 0 && !m_networkLostSaid) {
            m_networkLostSaid = true;
            m_report.networkLine = langMessage(count == 1 ? QStringLiteral("NetworkLost1")
                                                          : QStringLiteral("NetworkLost"))
                                       .replace(QStringLiteral("%1"), QString::number(count));
            m_sink.appendLogLine(m_sink.timeText() + QStringLiteral(". ") + m_report.networkLine);
        }
    }
    if (m_networkHeld && !m_networkDown) openNetworkGate();
}

}  // namespace hv
