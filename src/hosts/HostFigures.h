#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace hv {

// How one host has done since it entered the list, and how many passes in a row have
// disagreed with the state it is reported in. Kept by the host list, changed on the main
// thread from every check (a host with an empty address is never checked).
struct HostFigures {
    std::int64_t roundTripUs = -1;  // the last check's round trip; -1: it did not answer, or none
    QDateTime lastChange;           // the last reported change (lost, appeared, slow, normal)
    int checks = 0;
    int failures = 0;
    // Passes in a row whose outcome differs from the reported state; the reported state turns
    // when they reach the threshold.
    int disagreeingPasses = 0;
    // Answering checks in a row whose round trip disagrees with the reported speed (above
    // [CheckParams] SlowAbove while reported answering normally, at or under it while slow).
    int slowPasses = 0;
    // Where the last check went: the address a name resolved to, with the port of a connect
    // ("10.0.0.1:22", "[2001:db8::5]:443"); empty when it got no address.
    QString checkedAddress;
    // Why the last check failed, as the probe or the address parser said; empty after an
    // answer.
    QString lastError;

    // Counts one check. Returns true when the reported state must turn now: reportedUp's
    // opposite has held for lostAfter (reported up) or appearedAfter (reported down) passes in
    // a row. With 1 and 1 that is every check whose outcome differs from the reported state.
    bool record(bool alive, std::int64_t roundTrip, bool reportedUp, int lostAfter,
                int appearedAfter);

    // Counts one check's round trip against slowAboveUs (0: off), after record(). Returns true
    // when the reported speed must turn now: reported up and normal with lostAfter answers in a
    // row above the limit (it turns slow), or reported slow with appearedAfter at or under it
    // (normal again). A check without an answer ends the streak; one without a round trip
    // leaves it as it is. Answers are counted while the host is reported down too, so one that
    // returns slow turns slow once it is reported back, by the same count.
    bool recordSpeed(bool alive, std::int64_t roundTrip, bool reportedUp, bool reportedSlow,
                     std::int64_t slowAboveUs, int lostAfter, int appearedAfter);

    // Answered checks in percent of all checks; -1 before the first check.
    double answeredPercent() const;

    bool operator==(const HostFigures&) const = default;
};

}  // namespace hv
