#include "metrics/MetricsSnapshot.h"

#include "hosts/HostList.h"

namespace hv {

MetricsSnapshot snapshotOf(const HostList& hosts, bool checking, double passSeconds) {
    const QList<Host> list = hosts.hosts();
    const QList<HostFigures> figures = hosts.figures();
    MetricsSnapshot snapshot;
    snapshot.hosts.reserve(static_cast<std::size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        HostSample sample;
        sample.title = list[i].title;
        sample.address = list[i].address;
        sample.up = list[i].stateImage == kImageAnswered;
        sample.state = sample.up                                 ? "up"
                       : list[i].stateImage == kImageUnreachable ? "unreachable"
                                                                 : "lost";
        if (i < figures.size()) {
            const HostFigures& f = figures[i];
            sample.roundTripUs = sample.up ? f.roundTripUs : -1;
            sample.checks = f.checks;
            sample.failures = f.failures;
        }
        snapshot.hosts.push_back(std::move(sample));
    }
    snapshot.passSeconds = passSeconds;
    snapshot.checking = checking;
    snapshot.version = QStringLiteral(HV_VERSION);
    return snapshot;
}

}  // namespace hv
