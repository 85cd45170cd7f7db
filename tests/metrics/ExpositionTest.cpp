#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "hosts/HostList.h"
#include "metrics/Exposition.h"
#include "metrics/MetricsSnapshot.h"

using hv::HostSample;
using hv::MetricsSnapshot;

namespace {

MetricsSnapshot oneHost(const QString& title, const QString& address = QStringLiteral("10.0.0.1")) {
    MetricsSnapshot s;
    s.hosts.push_back(HostSample{title, address, true, 12, 3, 1, "up"});
    s.version = QStringLiteral("1.2.3");
    return s;
}

// The line of `name` in text, or empty.
std::string lineOf(const std::string& text, const std::string& start) {
    const auto at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

}  // namespace

// Label values as the text format wants them: backslash, quote and line feed escaped, every
// other byte (UTF-8 included) as it is.
TEST(Exposition, LabelValuesAreEscaped) {
    const struct {
        QString title;
        std::string label;
    } cases[] = {
        {QStringLiteral("plain"), R"(plain)"},
        {QStringLiteral("say \"hi\""), R"(say \"hi\")"},
        {QStringLiteral("C:\\share"), R"(C:\\share)"},
        {QStringLiteral("two\nlines"), R"(two\nlines)"},
        {QStringLiteral("end\\"), R"(end\\)"},
        {QStringLiteral("\\\"\n"), R"(\\\"\n)"},
        {QStringLiteral("Zürich — 東京"), "Zürich — 東京"},
        {QStringLiteral("tab\there"), "tab\there"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        const std::string text = hv::expositionText(oneHost(c.title));
        const std::string expected =
            "hostvane_host_up{title=\"" + c.label + "\",address=\"10.0.0.1\"} 1";
        EXPECT_EQ(lineOf(text, "hostvane_host_up{"), expected) << c.title.toStdString();
    }
}

TEST(Exposition, WholeTextOfAnUpAndADownHost) {
    MetricsSnapshot s;
    s.hosts.push_back(HostSample{QStringLiteral("Gateway"), QStringLiteral("10.0.0.1"), true,
                                 1500000, 7, 2, "up"});
    s.hosts.push_back(
        HostSample{QStringLiteral("Mail"), QStringLiteral("http://mail"), false, -1, 7, 7, "lost"});
    s.passSeconds = 2.5;
    s.checking = true;
    s.version = QStringLiteral("1.1.0");
    const std::string expected =
        "# HELP hostvane_host_up 1 when the host answered its last check\n"
        "# TYPE hostvane_host_up gauge\n"
        "hostvane_host_up{title=\"Gateway\",address=\"10.0.0.1\"} 1\n"
        "hostvane_host_up{title=\"Mail\",address=\"http://mail\"} 0\n"
        "# HELP hostvane_host_round_trip_seconds Round trip of the host's last answer; absent "
        "while it is not answering\n"
        "# TYPE hostvane_host_round_trip_seconds gauge\n"
        "hostvane_host_round_trip_seconds{title=\"Gateway\",address=\"10.0.0.1\"} 1.5\n"
        "# HELP hostvane_host_checks_total Checks of the host since it entered the list\n"
        "# TYPE hostvane_host_checks_total counter\n"
        "hostvane_host_checks_total{title=\"Gateway\",address=\"10.0.0.1\"} 7\n"
        "hostvane_host_checks_total{title=\"Mail\",address=\"http://mail\"} 7\n"
        "# HELP hostvane_host_failures_total Checks of the host that got no answer since it "
        "entered the list\n"
        "# TYPE hostvane_host_failures_total counter\n"
        "hostvane_host_failures_total{title=\"Gateway\",address=\"10.0.0.1\"} 2\n"
        "hostvane_host_failures_total{title=\"Mail\",address=\"http://mail\"} 7\n"
        "# HELP hostvane_host_state 1 for the state the host is reported in: up, lost or "
        "unreachable\n"
        "# TYPE hostvane_host_state gauge\n"
        "hostvane_host_state{title=\"Gateway\",address=\"10.0.0.1\",state=\"up\"} 1\n"
        "hostvane_host_state{title=\"Gateway\",address=\"10.0.0.1\",state=\"lost\"} 0\n"
        "hostvane_host_state{title=\"Gateway\",address=\"10.0.0.1\",state=\"unreachable\"} 0\n"
        "hostvane_host_state{title=\"Mail\",address=\"http://mail\",state=\"up\"} 0\n"
        "hostvane_host_state{title=\"Mail\",address=\"http://mail\",state=\"lost\"} 1\n"
        "hostvane_host_state{title=\"Mail\",address=\"http://mail\",state=\"unreachable\"} 0\n"
        "# HELP hostvane_pass_duration_seconds Duration of the last finished pass over the host "
        "list\n"
        "# TYPE hostvane_pass_duration_seconds gauge\n"
        "hostvane_pass_duration_seconds 2.5\n"
        "# HELP hostvane_checking 1 while the monitor is started, 0 while it is stopped\n"
        "# TYPE hostvane_checking gauge\n"
        "hostvane_checking 1\n"
        "# HELP hostvane_build_info The running Hostvane's version\n"
        "# TYPE hostvane_build_info gauge\n"
        "hostvane_build_info{version=\"1.1.0\"} 1\n";
    EXPECT_EQ(hv::expositionText(s), expected);
}

// An empty list still tells the pass, the state and the version: a scraper sees the program.
TEST(Exposition, EmptyListKeepsTheProgramsOwnMetrics) {
    MetricsSnapshot s;
    s.version = QStringLiteral("9");
    const std::string text = hv::expositionText(s);
    EXPECT_EQ(text.find("hostvane_host_up{"), std::string::npos);
    EXPECT_EQ(lineOf(text, "hostvane_checking "), "hostvane_checking 0");
    EXPECT_EQ(lineOf(text, "hostvane_build_info"), "hostvane_build_info{version=\"9\"} 1");
    EXPECT_EQ(lineOf(text, "hostvane_pass_duration_seconds "), "hostvane_pass_duration_seconds 0");
}

// The snapshot reads the one host list: the reported state, and the round trip only while the
// host is reported answering.
TEST(Exposition, SnapshotFollowsTheHostList) {
    hv::HostList list;
    list.rebuildFromEntries({{QStringLiteral("A"), QStringLiteral("10.0.0.1")},
                             {QStringLiteral("B"), QStringLiteral("10.0.0.2")},
                             {QStringLiteral("C"), QStringLiteral("10.0.0.3")},
                             {QStringLiteral("D"), QStringLiteral("10.0.0.4")}});
    const auto gen = list.generation();
    // A answers and is reported up; B answered once but is not yet reported (2 passes to
    // appear); C fails.
    ASSERT_TRUE(list.recordCheck(0, gen, true, 4, 1, 1).value());
    list.setStateImage(0, hv::kImageAnswered);
    ASSERT_FALSE(list.recordCheck(1, gen, true, 9, 1, 2).value());
    list.recordCheck(2, gen, false, -1, 1, 1);
    list.recordCheck(2, gen, false, -1, 1, 1);
    // D is behind a lost host.
    list.setStateImage(3, hv::kImageUnreachable);

    const MetricsSnapshot s = hv::snapshotOf(list, true, 0.25);
    ASSERT_EQ(s.hosts.size(), 4u);
    EXPECT_EQ(s.hosts[0], (HostSample{"A", "10.0.0.1", true, 4, 1, 0, "up"}));
    EXPECT_EQ(s.hosts[1], (HostSample{"B", "10.0.0.2", false, -1, 1, 0, "lost"}));
    EXPECT_EQ(s.hosts[2], (HostSample{"C", "10.0.0.3", false, -1, 2, 2, "lost"}));
    EXPECT_EQ(s.hosts[3], (HostSample{"D", "10.0.0.4", false, -1, 0, 0, "unreachable"}));
    EXPECT_TRUE(s.checking);
    EXPECT_DOUBLE_EQ(s.passSeconds, 0.25);
    EXPECT_EQ(s.version, QStringLiteral(HV_VERSION));
}

namespace {

// The lines every text ends with, after the hosts' families.
std::string programLines(const std::string& pass, const std::string& checking,
                         const std::string& version) {
    return "# HELP hostvane_pass_duration_seconds Duration of the last finished pass over the "
           "host list\n"
           "# TYPE hostvane_pass_duration_seconds gauge\n"
           "hostvane_pass_duration_seconds " +
           pass +
           "\n"
           "# HELP hostvane_checking 1 while the monitor is started, 0 while it is stopped\n"
           "# TYPE hostvane_checking gauge\n"
           "hostvane_checking " +
           checking +
           "\n"
           "# HELP hostvane_build_info The running Hostvane's version\n"
           "# TYPE hostvane_build_info gauge\n"
           "hostvane_build_info{version=\"" +
           version + "\"} 1\n";
}

const std::string kHostHeads[] = {
    "# HELP hostvane_host_up 1 when the host answered its last check\n"
    "# TYPE hostvane_host_up gauge\n",
    "# HELP hostvane_host_round_trip_seconds Round trip of the host's last answer; absent while "
    "it is not answering\n"
    "# TYPE hostvane_host_round_trip_seconds gauge\n",
    "# HELP hostvane_host_checks_total Checks of the host since it entered the list\n"
    "# TYPE hostvane_host_checks_total counter\n",
    "# HELP hostvane_host_failures_total Checks of the host that got no answer since it entered "
    "the list\n"
    "# TYPE hostvane_host_failures_total counter\n",
};

}  // namespace

// Whole texts: nothing but what is expected, in order, for the edge cases of the format.
TEST(Exposition, WholeTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string stateHead =
        "# HELP hostvane_host_state 1 for the state the host is reported in: up, lost or "
        "unreachable\n"
        "# TYPE hostvane_host_state gauge\n";
    const std::string noHosts = kHostHeads[0] + kHostHeads[1] + kHostHeads[2] + kHostHeads[3];

    MetricsSnapshot stopped;
    stopped.version = QStringLiteral("1.0");

    MetricsSnapshot notANumber = stopped;
    notANumber.passSeconds = nan;
    notANumber.checking = true;
    MetricsSnapshot infinite = notANumber;
    infinite.passSeconds = inf;
    MetricsSnapshot minusInfinite = notANumber;
    minusInfinite.passSeconds = -inf;
    MetricsSnapshot big = notANumber;
    big.passSeconds = 4e15;  // whole, below 2^53: no exponent
    MetricsSnapshot small = notANumber;
    small.passSeconds = 0.000125;
    MetricsSnapshot huge = notANumber;
    huge.passSeconds = 1e300;

    // A title with every escaped character and a non-BMP letter; the version escaped too.
    MetricsSnapshot escaped;
    escaped.version = QStringLiteral("2\"\\\n");
    escaped.hosts.push_back(HostSample{QStringLiteral("a\\b\"c\nd 😀"), QStringLiteral("::1"), true,
                                       1234, 9007199254740993, 0, "up"});

    // States the snapshot carries beyond the usual ones, one only a host has (listed after
    // them), and one whose name needs escaping in the label and in HELP.
    MetricsSnapshot states;
    states.version = QStringLiteral("3");
    states.states = {"up", "slow", "up", "x\\\n\"y"};  // "up" twice: one series
    states.hosts.push_back(
        HostSample{QStringLiteral("S"), QStringLiteral("s"), true, 2000000, 4, 0, "slow"});
    states.hosts.push_back(
        HostSample{QStringLiteral("T"), QStringLiteral("t"), false, -1, 4, 4, "gone"});
    states.hosts.push_back(HostSample{QStringLiteral("U"), QStringLiteral("u"), false, -1, 0, 0,
                                      ""});  // no state: from up

    const struct {
        const char* what;
        const MetricsSnapshot& snapshot;
        std::string text;
    } cases[] = {
        {"stopped, no hosts", stopped,
         noHosts +
             "# HELP hostvane_host_state 1 for the state the host is reported in: up, lost or "
             "unreachable\n# TYPE hostvane_host_state gauge\n" +
             programLines("0", "0", "1.0")},
        {"NaN", notANumber, noHosts + stateHead + programLines("NaN", "1", "1.0")},
        {"+Inf", infinite, noHosts + stateHead + programLines("+Inf", "1", "1.0")},
        {"-Inf", minusInfinite, noHosts + stateHead + programLines("-Inf", "1", "1.0")},
        {"whole", big, noHosts + stateHead + programLines("4000000000000000", "1", "1.0")},
        {"fraction", small, noHosts + stateHead + programLines("0.000125", "1", "1.0")},
        {"beyond 2^53", huge, noHosts + stateHead + programLines("1e+300", "1", "1.0")},
        {"escaped", escaped,
         kHostHeads[0] + "hostvane_host_up{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\"} 1\n" +
             kHostHeads[1] +
             "hostvane_host_round_trip_seconds{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\"} "
             "0.001234\n" +
             kHostHeads[2] +
             "hostvane_host_checks_total{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\"} "
             "9007199254740993\n" +
             kHostHeads[3] +
             "hostvane_host_failures_total{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\"} 0\n" +
             stateHead +
             "hostvane_host_state{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\",state=\"up\"} 1\n"
             "hostvane_host_state{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\",state=\"lost\"} 0\n"
             "hostvane_host_state{title=\"a\\\\b\\\"c\\nd 😀\",address=\"::1\",state="
             "\"unreachable\"} 0\n" +
             programLines("0", "0", "2\\\"\\\\\\n")},
        {"states", states,
         kHostHeads[0] +
             "hostvane_host_up{title=\"S\",address=\"s\"} 1\n"
             "hostvane_host_up{title=\"T\",address=\"t\"} 0\n"
             "hostvane_host_up{title=\"U\",address=\"u\"} 0\n" +
             kHostHeads[1] + "hostvane_host_round_trip_seconds{title=\"S\",address=\"s\"} 2\n" +
             kHostHeads[2] +
             "hostvane_host_checks_total{title=\"S\",address=\"s\"} 4\n"
             "hostvane_host_checks_total{title=\"T\",address=\"t\"} 4\n"
             "hostvane_host_checks_total{title=\"U\",address=\"u\"} 0\n" +
             kHostHeads[3] +
             "hostvane_host_failures_total{title=\"S\",address=\"s\"} 0\n"
             "hostvane_host_failures_total{title=\"T\",address=\"t\"} 4\n"
             "hostvane_host_failures_total{title=\"U\",address=\"u\"} 0\n"
             "# HELP hostvane_host_state 1 for the state the host is reported in: up, slow, "
             "x\\\\\\n\"y, gone or lost\n"
             "# TYPE hostvane_host_state gauge\n"
             "hostvane_host_state{title=\"S\",address=\"s\",state=\"up\"} 0\n"
             "hostvane_host_state{title=\"S\",address=\"s\",state=\"slow\"} 1\n"
             "hostvane_host_state{title=\"S\",address=\"s\",state=\"x\\\\\\n\\\"y\"} 0\n"
             "hostvane_host_state{title=\"S\",address=\"s\",state=\"gone\"} 0\n"
             "hostvane_host_state{title=\"S\",address=\"s\",state=\"lost\"} 0\n"
             "hostvane_host_state{title=\"T\",address=\"t\",state=\"up\"} 0\n"
             "hostvane_host_state{title=\"T\",address=\"t\",state=\"slow\"} 0\n"
             "hostvane_host_state{title=\"T\",address=\"t\",state=\"x\\\\\\n\\\"y\"} 0\n"
             "hostvane_host_state{title=\"T\",address=\"t\",state=\"gone\"} 1\n"
             "hostvane_host_state{title=\"T\",address=\"t\",state=\"lost\"} 0\n"
             "hostvane_host_state{title=\"U\",address=\"u\",state=\"up\"} 0\n"
             "hostvane_host_state{title=\"U\",address=\"u\",state=\"slow\"} 0\n"
             "hostvane_host_state{title=\"U\",address=\"u\",state=\"x\\\\\\n\\\"y\"} 0\n"
             "hostvane_host_state{title=\"U\",address=\"u\",state=\"gone\"} 0\n"
             "hostvane_host_state{title=\"U\",address=\"u\",state=\"lost\"} 1\n" +
             programLines("0", "0", "3")},
    };
    for (const auto& c : cases) EXPECT_EQ(hv::expositionText(c.snapshot), c.text) << c.what;
}

// Sample values as Prometheus's parser reads them: special values by name, whole numbers
// without exponent, round trips in exact decimal seconds.
TEST(Exposition, Values) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {2.5, "2.5"},
        {-3, "-3"},
        {0.1, "0.1"},
        {1e15, "1000000000000000"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {1e-7, "1e-07"},
        {nan, "NaN"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& c : doubles) {
        std::string out;
        hv::exposition::appendValue(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
        if (!std::isnan(c.value)) {
            EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value) << out;
        }
    }
    const struct {
        std::int64_t micros;
        const char* text;
    } micros[] = {
        {0, "0"},
        {1, "0.000001"},
        {12, "0.000012"},
        {1000, "0.001"},
        {1234, "0.001234"},
        {1500000, "1.5"},
        {2000000, "2"},
        {-5, "-0.000005"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854.775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854.775808"},
    };
    for (const auto& c : micros) {
        std::string out;
        hv::exposition::appendMicrosAsSeconds(out, c.micros);
        EXPECT_EQ(out, c.text) << c.micros;
    }
    std::string out;
    hv::exposition::appendValue(out, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(out, "-9223372036854775808");
}

// UTF-16 to escaped UTF-8, and HELP's own escaping (a quote stays as it is there).
TEST(Exposition, TextEscaping) {
    const struct {
        std::u16string utf16;
        std::string label;
    } labels[] = {
        {u"", ""},
        {u"\\\"\n\r\t", "\\\\\\\"\\n\r\t"},
        {u"é€😀", "é€😀"},
        // Lone surrogates, either half, at the end and in the middle: as Qt's UTF-8 has them.
        {std::u16string(u"a") + char16_t(0xD83D), "a?"},
        {std::u16string(1, char16_t(0xDE00)) + u"b", "?b"},
        {std::u16string{char16_t(0xD83D), u'x', char16_t(0xDE00)}, "?x?"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "??"},
        {std::u16string{char16_t(0x7FF), char16_t(0x800), char16_t(0xFFFF)},
         "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& c : labels) {
        std::string out = "x";
        hv::exposition::appendLabelValue(out, QStringView(c.utf16));
        EXPECT_EQ(out, "x" + c.label);
        if (c.utf16.find_first_of(u"\\\"\n") == std::u16string::npos) {
            EXPECT_EQ(out.substr(1), QStringView(c.utf16).toUtf8().toStdString());
        }
    }
    std::string help;
    hv::exposition::appendHelpText(help, "a\\b\"c\nd");
    EXPECT_EQ(help, "a\\\\b\"c\\nd");
}
