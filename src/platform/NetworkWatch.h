#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QTimer>
#include <optional>

namespace hv {

// Whether this computer itself is off the network or asleep, from what the system says on the
// system bus: NetworkManager's state through Qt's QNetworkInformation (its networkmanager
// backend) and logind's PrepareForSleep signal. Main thread. Without NetworkManager or logind
// that part is simply not watched: down() stays false for it.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatch(QObject* parent = nullptr);

    // Starts watching; a second call does nothing. Writes one line on stderr when neither
    // NetworkManager nor logind answers (nothing is watched then).
    void start();
    // Stops watching: down() turns false (downChanged when it was true).
    void stop();
    bool watching() const { return m_watching; }
    bool watchesNetwork() const { return m_network; }
    bool watchesSleep() const { return m_sleep; }

    bool offline() const { return m_offline; }
    bool asleep() const { return m_asleep; }
    // Offline, asleep, or just woken while the network has not said yet whether it is back.
    bool down() const { return m_offline || m_asleep || m_awaitingNetwork; }

    // What a reachability says: true offline, false online, nothing for Unknown (it changes
    // nothing). Local counts as offline: a laptop whose Wi-Fi is gone keeps its loopback and
    // maybe a link-local address, and reaches no host of the list through them.
    static std::optional<bool> offlineFor(QNetworkInformation::Reachability reachability);

    // How long after a wake the network may stay unknown before the hosts are checked as usual.
    static constexpr int kWakeWaitMs = 60000;

signals:
    void downChanged(bool down);

private slots:
    void prepareForSleep(bool sleeping);

private:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    // Emits downChanged when down() differs from before.
    void settle(bool wasDown);

    bool m_watching = false;
    bool m_network = false;
    bool m_sleep = false;
    bool m_offline = false;
    bool m_asleep = false;
    bool m_awaitingNetwork = false;
    QTimer m_wakeWait;
};

}  // namespace hv
