#include "hosts/HostFigures.h"

#include <algorithm>

namespace hv {

bool HostFigures::record(bool alive, std::int64_t roundTrip, bool reportedUp, int lostAfter,
                         int appearedAfter) {
    ++checks;
    if (!alive) ++failures;
    roundTripUs = alive ? roundTrip : -1;
    if (alive == reportedUp) {
        disagreeingPasses = 0;
        return false;
    }
    ++disagreeingPasses;
    if (disagreeingPasses < (reportedUp ? lostAfter : appearedAfter)) return false;
    disagreeingPasses = 0;
    return true;
}

bool HostFigures::recordSpeed(bool alive, std::int64_t roundTrip, bool reportedUp,
                              bool reportedSlow, std::int64_t slowAboveUs, int lostAfter,
                              int appearedAfter) {
    if (slowAboveUs <= 0 || !alive) {
        slowPasses = 0;
        return false;
    }
    if (roundTrip < 0) return false;
    if ((roundTrip > slowAboveUs) == reportedSlow) {
        slowPasses = 0;
        return false;
    }
    // Bounded: a host reported down may answer slowly for ever.
    slowPasses = std::min(slowPasses + 1, 1000);
    if (!reportedUp || slowPasses < (reportedSlow ? appearedAfter : lostAfter)) return false;
    slowPasses = 0;
    return true;
}

double HostFigures::answeredPercent() const {
    if (checks <= 0) return -1;
    return 100.0 * (checks - failures) / checks;
}

}  // namespace hv
