#include "metrics/Exposition.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace hv {

namespace exposition {

namespace {

// Appends one escaped ASCII byte of a label value.
inline void appendLabelByte(std::string& out, char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
    }
}

}  // namespace

void appendLabelValue(std::string& out, QStringView value) {
    const char16_t* p = value.utf16();
    const char16_t* const end = p + value.size();
    while (p < end) {
        const char32_t u = *p++;
        if (u < 0x80) {
            appendLabelByte(out, static_cast<char>(u));
            continue;
        }
        char32_t code = u;
        if (u >= 0xD800 && u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            code = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += '?';
            continue;
        }
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendLabelValue(std::string& out, std::string_view utf8) {
    for (const char c : utf8) appendLabelByte(out, c);
}

void appendHelpText(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

void appendValue(std::string& out, std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendValue(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    // Below 2^53 every whole number is exact: written as an integer, never as "1e+15".
    if (std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value) {
        appendValue(out, static_cast<std::int64_t>(value));
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendMicrosAsSeconds(std::string& out, std::int64_t micros) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(micros);
    if (micros < 0) {
        out += '-';
        magnitude = ~magnitude + 1;
    }
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude / 1000000);
    out.append(buf, r.ptr);
    std::uint64_t fraction = magnitude % 1000000;
    if (fraction == 0) return;
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    int length = 6;
    while (digits[length - 1] == '0') --length;
    out += '.';
    out.append(digits, static_cast<std::size_t>(length));
}

}  // namespace exposition

namespace {

using namespace exposition;
using namespace std::string_view_literals;

constexpr std::string_view kUp = "hostvane_host_up";
constexpr std::string_view kRoundTrip = "hostvane_host_round_trip_seconds";
constexpr std::string_view kChecks = "hostvane_host_checks_total";
constexpr std::string_view kFailures = "hostvane_host_failures_total";
constexpr std::string_view kState = "hostvane_host_state";
constexpr std::string_view kPass = "hostvane_pass_duration_seconds";
constexpr std::string_view kChecking = "hostvane_checking";
constexpr std::string_view kBuildInfo = "hostvane_build_info";

constexpr std::string_view kUpHelp = "1 when the host answered its last check";
constexpr std::string_view kRoundTripHelp =
    "Round trip of the host's last answer; absent while it is not answering";
constexpr std::string_view kChecksHelp = "Checks of the host since it entered the list";
constexpr std::string_view kFailuresHelp =
    "Checks of the host that got no answer since it entered the list";
constexpr std::string_view kStateHelp = "1 for the state the host is reported in";
constexpr std::string_view kPassHelp = "Duration of the last finished pass over the host list";
constexpr std::string_view kCheckingHelp = "1 while the monitor is started, 0 while it is stopped";
constexpr std::string_view kBuildInfoHelp = "The running Hostvane's version";

// The longest value a sample line can carry (a round trip, sign and all) and the bytes of a
// line besides its name, labels and value: "{", "}", " ", "\n".
constexpr std::size_t kValueBytes = 28;
constexpr std::size_t kLineBytes = 4;

void appendFamily(std::string& out, std::string_view name, std::string_view help,
                  std::string_view type) {
    out += "# HELP "sv;
    out += name;
    out += ' ';
    appendHelpText(out, help);
    out += "\n# TYPE "sv;
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Every host's `title="...",address="..."`, escaped once and copied into each of its lines.
class HostLabels {
public:
    explicit HostLabels(const std::vector<HostSample>& hosts) {
        m_ends.reserve(hosts.size());
        std::size_t guess = 0;
        for (const HostSample& host : hosts)
            guess += 24 + 3 * static_cast<std::size_t>(host.title.size() + host.address.size());
        m_text.reserve(guess);
        for (const HostSample& host : hosts) {
            m_text += "title=\""sv;
            appendLabelValue(m_text, host.title);
            m_text += "\",address=\""sv;
            appendLabelValue(m_text, host.address);
            m_text += '"';
            m_ends.push_back(m_text.size());
        }
    }
    std::string_view of(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text).substr(begin, m_ends[i] - begin);
    }
    std::size_t bytes() const { return m_text.size(); }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

// The state a host is in; an empty one from whether it answers.
std::string_view stateOf(const HostSample& host) {
    if (!host.state.empty()) return host.state;
    return host.up ? "up"sv : "lost"sv;
}

// The snapshot's states, then any other a host is in, in the order first met: every host gets
// a series for each.
std::vector<std::string_view> statesOf(const MetricsSnapshot& snapshot) {
    std::vector<std::string_view> states;
    // Each once: a state twice would be a series twice, which Prometheus refuses.
    const auto add = [&](std::string_view state) {
        for (const std::string_view s : states)
            if (s == state) return;
        states.push_back(state);
    };
    for (const std::string& state : snapshot.states) add(state);
    for (const HostSample& host : snapshot.hosts) add(stateOf(host));
    return states;
}

void appendLine(std::string& out, std::string_view name, std::string_view labels) {
    out += name;
    out += '{';
    out += labels;
    out += "} "sv;
}

}  // namespace

std::string expositionText(const MetricsSnapshot& snapshot) {
    const std::vector<HostSample>& hosts = snapshot.hosts;
    const std::size_t n = hosts.size();
    const HostLabels labels(hosts);
    const std::vector<std::string_view> states = statesOf(snapshot);

    std::string stateHelp(kStateHelp);
    for (std::size_t i = 0; i < states.size(); ++i) {
        stateHelp += i == 0 ? ": "sv : i + 1 == states.size() ? " or "sv : ", "sv;
        stateHelp += states[i];
    }

    // An upper bound of the text's length, so it is written without moving.
    std::size_t stateBytes = 0;
    for (const std::string_view s : states) stateBytes += 2 * s.size() + 10;
    const std::size_t familyBytes = 8 * (2 * 48 + 24) + 2 * (stateHelp.size() + 512) +
                                    2 * static_cast<std::size_t>(snapshot.version.size()) * 3;
    std::string out;
    out.reserve(familyBytes + (4 + states.size()) * (labels.bytes() + n * (kLineBytes + 32)) +
                4 * n * kValueBytes + n * (stateBytes + states.size()));

    appendFamily(out, kUp, kUpHelp, "gauge");
    for (std::size_t i = 0; i < n; ++i) {
        appendLine(out, kUp, labels.of(i));
        out += hosts[i].up ? "1\n"sv : "0\n"sv;
    }
    appendFamily(out, kRoundTrip, kRoundTripHelp, "gauge");
    for (std::size_t i = 0; i < n; ++i) {
        if (!hosts[i].up || hosts[i].roundTripUs < 0) continue;
        appendLine(out, kRoundTrip, labels.of(i));
        appendMicrosAsSeconds(out, hosts[i].roundTripUs);
        out += '\n';
    }
    appendFamily(out, kChecks, kChecksHelp, "counter");
    for (std::size_t i = 0; i < n; ++i) {
        appendLine(out, kChecks, labels.of(i));
        appendValue(out, hosts[i].checks);
        out += '\n';
    }
    appendFamily(out, kFailures, kFailuresHelp, "counter");
    for (std::size_t i = 0; i < n; ++i) {
        appendLine(out, kFailures, labels.of(i));
        appendValue(out, hosts[i].failures);
        out += '\n';
    }
    // One series per state and host, 1 for the state it is in: a query can count the hosts in
    // a state, or alert on one, without knowing the others.
    appendFamily(out, kState, stateHelp, "gauge");
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view current = stateOf(hosts[i]);
        for (const std::string_view state : states) {
            out += kState;
            out += '{';
            out += labels.of(i);
            out += ",state=\""sv;
            appendLabelValue(out, state);
            out += state == current ? "\"} 1\n"sv : "\"} 0\n"sv;
        }
    }
    appendFamily(out, kPass, kPassHelp, "gauge");
    out += kPass;
    out += ' ';
    appendValue(out, snapshot.passSeconds);
    out += '\n';
    appendFamily(out, kChecking, kCheckingHelp, "gauge");
    out += kChecking;
    out += snapshot.checking ? " 1\n"sv : " 0\n"sv;
    appendFamily(out, kBuildInfo, kBuildInfoHelp, "gauge");
    out += kBuildInfo;
    out += "{version=\""sv;
    appendLabelValue(out, snapshot.version);
    out += "\"} 1\n"sv;
    return out;
}

}  // namespace hv
