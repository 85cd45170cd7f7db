// Any titles, addresses, states and figures: the exposition text is well-formed line by line
// (HELP, TYPE, samples with escaped label values and values Prometheus reads), and reading it
// back gives every host's title, address, state and figures unchanged.
//
// The input is split at 0x01 into records and each record at NUL into fields. The first record
// is the program's: version, pass seconds as text ("nan" and "inf" too), "1" when checking,
// states joined by 0x02. The others are hosts: title, address, state and figures as text
// ("up round-trip checks failures"). Titles are UTF-8 where 0x03 and the byte after it put in
// a UTF-16 surrogate, alone or paired, as a QString may hold.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "metrics/Exposition.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == text.npos ? text.npos : to - from));
        if (to == text.npos) return parts;
        from = to + 1;
    }
}

void check(bool ok) {
    if (!ok) std::abort();
}

// The title's text with its surrogates.
QString titleOf(std::string_view bytes) {
    QString title;
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x03' || i + 1 >= bytes.size()) continue;
        title += QString::fromUtf8(bytes.data() + from, qsizetype(i - from));
        title += QChar(char16_t(0xD800 + (static_cast<unsigned char>(bytes[i + 1]) << 3)));
        from = ++i + 1;
    }
    title += QString::fromUtf8(bytes.data() + from, qsizetype(bytes.size() - from));
    return title;
}

// Up to `count` whole numbers from the front of the text, separated by spaces; 0 for the rest.
std::vector<std::int64_t> numbersOf(std::string_view text, std::size_t count) {
    std::vector<std::int64_t> numbers(count, 0);
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::size_t i = 0; i < count && p < end; ++i) {
        const auto r = std::from_chars(p, end, numbers[i]);
        if (r.ec != std::errc()) break;
        p = r.ptr;
        if (p < end && *p == ' ') ++p;
    }
    return numbers;
}

bool nameChar(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (!first && c >= '0' && c <= '9');
}

// A metric or label name at the front of `line`, taken off it.
std::string_view takeName(std::string_view& line) {
    std::size_t n = 0;
    while (n < line.size() && nameChar(line[n], n == 0)) ++n;
    check(n > 0);
    const std::string_view name = line.substr(0, n);
    line.remove_prefix(n);
    return name;
}

// An escaped label value after its opening quote, up to and without its closing quote.
std::string takeLabelValue(std::string_view& line) {
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            line.remove_prefix(i + 1);
            return value;
        }
        check(c != '\n');
        if (c == '\\') {
            check(++i < line.size());
            const char e = line[i];
            check(e == '\\' || e == '"' || e == 'n');
            value += e == 'n' ? '\n' : e;
        } else {
            value += c;
        }
    }
    check(false);
    return value;
}

struct Sample {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string>> labels;
    std::string_view value;

    const std::string& label(std::string_view key) const {
        for (const auto& [k, v] : labels)
            if (k == key) return v;
        check(false);
        return labels.front().second;
    }
};

Sample parseSample(std::string_view line) {
    Sample s;
    s.name = takeName(line);
    if (!line.empty() && line.front() == '{') {
        line.remove_prefix(1);
        while (true) {
            const std::string_view key = takeName(line);
            check(line.substr(0, 2) == "=\"");
            line.remove_prefix(2);
            s.labels.emplace_back(key, takeLabelValue(line));
            check(!line.empty());
            const char next = line.front();
            line.remove_prefix(1);
            if (next == '}') break;
            check(next == ',');
        }
    }
    check(!line.empty() && line.front() == ' ');
    line.remove_prefix(1);
    s.value = line;
    // A value Prometheus reads: a named special or a number with nothing after it.
    if (line != "NaN" && line != "+Inf" && line != "-Inf") {
        check(!line.empty() && line.find_first_not_of("0123456789+-.e") == line.npos);
        const std::string text(line);
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        check(end == text.c_str() + text.size());
    }
    return s;
}

std::int64_t integerOf(std::string_view text) {
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    check(r.ec == std::errc() && r.ptr == text.data() + text.size());
    return value;
}

// "S" or "S.F" (F at most 6 digits, no trailing zero) back to microseconds.
std::int64_t microsOf(std::string_view text) {
    const std::size_t dot = text.find('.');
    const bool negative = !text.empty() && text.front() == '-';
    const std::int64_t whole = integerOf(text.substr(0, dot));
    if (dot == text.npos) return whole * 1000000;
    const std::string_view fraction = text.substr(dot + 1);
    check(!fraction.empty() && fraction.size() <= 6 && fraction.back() != '0');
    std::int64_t f = integerOf(fraction);
    for (std::size_t i = fraction.size(); i < 6; ++i) f *= 10;
    return negative ? whole * 1000000 - f : whole * 1000000 + f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> records = split(input, '\x01');

    hv::MetricsSnapshot snapshot;
    {
        const std::vector<std::string_view> program = split(records[0], '\0');
        snapshot.version = QString::fromUtf8(program[0].data(), qsizetype(program[0].size()));
        if (program.size() > 1)
            snapshot.passSeconds = std::strtod(std::string(program[1]).c_str(), nullptr);
        snapshot.checking = program.size() > 2 && program[2] == "1";
        if (program.size() > 3) {
            snapshot.states.clear();
            for (const std::string_view s : split(program[3], '\x02'))
                if (!s.empty()) snapshot.states.emplace_back(s);
        }
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string_view> f = split(records[r], '\0');
        hv::HostSample host;
        host.title = titleOf(f[0]);
        if (f.size() > 1) host.address = QString::fromUtf8(f[1].data(), qsizetype(f[1].size()));
        if (f.size() > 2) host.state = std::string(f[2]);
        if (f.size() > 3) {
            const std::vector<std::int64_t> figures = numbersOf(f[3], 4);
            host.up = figures[0] != 0;
            host.roundTripUs = figures[1];
            host.checks = figures[2];
            host.failures = figures[3];
        }
        snapshot.hosts.push_back(std::move(host));
    }

    const std::string text = hv::expositionText(snapshot);
    check(!text.empty() && text.back() == '\n');
    const std::vector<std::string_view> lines =
        split(std::string_view(text).substr(0, text.size() - 1), '\n');

    std::vector<Sample> up, roundTrip, checks, failures, states, pass, checking, build;
    int families = 0;
    for (const std::string_view line : lines) {
        if (line.substr(0, 7) == "# HELP ") {
            std::string_view rest = line.substr(7);
            takeName(rest);
            check(rest.empty() || rest.front() == ' ');
            // Only \\ and \n are escapes in HELP.
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] != '\\') continue;
                check(i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == 'n'));
                ++i;
            }
            ++families;
            continue;
        }
        if (line.substr(0, 7) == "# TYPE ") {
            std::string_view rest = line.substr(7);
            takeName(rest);
            check(rest == " gauge" || rest == " counter");
            continue;
        }
        const Sample s = parseSample(line);
        auto& into = s.name == "hostvane_host_up"                   ? up
                     : s.name == "hostvane_host_round_trip_seconds" ? roundTrip
                     : s.name == "hostvane_host_checks_total"       ? checks
                     : s.name == "hostvane_host_failures_total"     ? failures
                     : s.name == "hostvane_host_state"              ? states
                     : s.name == "hostvane_pass_duration_seconds"   ? pass
                     : s.name == "hostvane_checking"                ? checking
                     : s.name == "hostvane_build_info"              ? build
                                                                    : pass;
        check(&into != &pass || s.name == "hostvane_pass_duration_seconds");
        into.push_back(s);
    }
    check(families == 8);

    // Every host, in order, with its labels and figures read back; one state series each for
    // the same distinct states, in the same order, the snapshot's first, 1 for its own.
    const std::size_t n = snapshot.hosts.size();
    check(up.size() == n && checks.size() == n && failures.size() == n);
    check(n == 0 ? states.empty() : states.size() % n == 0);
    const std::size_t perHost = n == 0 ? 0 : states.size() / n;
    std::vector<std::string> stateNames;
    for (std::size_t k = 0; k < perHost; ++k) {
        const std::string& name = states[k].label("state");
        for (const std::string& seen : stateNames) check(seen != name);
        stateNames.push_back(name);
    }
    std::size_t listed = 0;
    for (const std::string& s : n == 0 ? std::vector<std::string>() : snapshot.states) {
        bool again = false;
        for (std::size_t k = 0; k < listed; ++k) again = again || stateNames[k] == s;
        if (again) continue;
        check(listed < stateNames.size() && stateNames[listed] == s);
        ++listed;
    }
    std::size_t withRoundTrip = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const hv::HostSample& host = snapshot.hosts[i];
        const std::string title = host.title.toUtf8().toStdString();
        const std::string address = host.address.toUtf8().toStdString();
        for (const Sample* s : {&up[i], &checks[i], &failures[i]}) {
            check(s->labels.size() == 2 && s->label("title") == title &&
                  s->label("address") == address);
        }
        check(up[i].value == (host.up ? "1" : "0"));
        check(integerOf(checks[i].value) == host.checks);
        check(integerOf(failures[i].value) == host.failures);
        if (host.up && host.roundTripUs >= 0) {
            check(withRoundTrip < roundTrip.size());
            const Sample& rt = roundTrip[withRoundTrip++];
            check(rt.label("title") == title && rt.label("address") == address);
            check(microsOf(rt.value) == host.roundTripUs);
        }
        const std::string own = !host.state.empty() ? host.state : host.up ? "up" : "lost";
        int ones = 0;
        for (std::size_t k = 0; k < perHost; ++k) {
            const Sample& s = states[i * perHost + k];
            check(s.labels.size() == 3 && s.label("title") == title &&
                  s.label("address") == address && s.label("state") == stateNames[k]);
            check(s.value == (stateNames[k] == own ? "1" : "0"));
            ones += s.value == "1";
        }
        check(ones == 1);
    }
    check(withRoundTrip == roundTrip.size());

    check(pass.size() == 1 && checking.size() == 1 && build.size() == 1);
    const double passBack = std::strtod(std::string(pass[0].value).c_str(), nullptr);
    check(std::isnan(snapshot.passSeconds) ? pass[0].value == "NaN"
                                           : passBack == snapshot.passSeconds);
    check(checking[0].value == (snapshot.checking ? "1" : "0"));
    check(build[0].label("version") == snapshot.version.toUtf8().toStdString());
    return 0;
}
