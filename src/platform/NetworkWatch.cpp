#include "platform/NetworkWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdio>

namespace hv {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");
// The backend Qt ships for NetworkManager (plugins/networkinformation/libqnetworkmanager.so).
const QString kNetworkBackend = QStringLiteral("networkmanager");

}  // namespace

NetworkWatch::NetworkWatch(QObject* parent) : QObject(parent) {
    m_wakeWait.setSingleShot(true);
    m_wakeWait.setInterval(kWakeWaitMs);
    connect(&m_wakeWait, &QTimer::timeout, this, [this] {
        const bool wasDown = down();
        m_awaitingNetwork = false;
        settle(wasDown);
    });
}

std::optional<bool> NetworkWatch::offlineFor(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return true;
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            break;
    }
    return std::nullopt;
}

void NetworkWatch::start() {
    if (m_watching) return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Subscribed only while logind runs: a bus without it has nobody to say the system sleeps.
        const QDBusConnectionInterface* names = bus.interface();
        if (names && names->isServiceRegistered(kLogin).value()) {
            m_sleep = bus.connect(kLogin, kLoginPath, kLoginManager, kPrepareForSleep, this,
                                  SLOT(prepareForSleep(bool)));
        }
        // Qt's backend asks the same bus; without NetworkManager it does not load.
        if (QNetworkInformation::loadBackendByName(kNetworkBackend)) {
            QNetworkInformation* info = QNetworkInformation::instance();
            if (info && info->backendName() == kNetworkBackend &&
                info->supports(QNetworkInformation::Feature::Reachability)) {
                m_network = true;
                connect(info, &QNetworkInformation::reachabilityChanged, this,
                        &NetworkWatch::reachabilityChanged);
                reachabilityChanged(info->reachability());
            }
        }
    }
    if (!m_network && !m_sleep) {
        std::fprintf(stderr,
                     "hostvane: WatchNetwork: neither NetworkManager nor logind answers on the "
                     "system bus; hosts are reported as if it were off\n");
        std::fflush(stderr);
    }
}

void NetworkWatch::stop() {
    if (!m_watching) return;
    const bool wasDown = down();
    if (m_sleep) {
        QDBusConnection::systemBus().disconnect(kLogin, kLoginPath, kLoginManager, kPrepareForSleep,
                                                this, SLOT(prepareForSleep(bool)));
    }
    if (m_network) {
        if (QNetworkInformation* info = QNetworkInformation::instance())
            disconnect(info, nullptr, this, nullptr);
    }
    m_watching = m_network = m_sleep = false;
    m_offline = m_asleep = m_awaitingNetwork = false;
    m_wakeWait.stop();
    settle(wasDown);
}

void NetworkWatch::reachabilityChanged(QNetworkInformation::Reachability reachability) {
    const std::optional<bool> offline = offlineFor(reachability);
    if (!offline) return;
    const bool wasDown = down();
    m_offline = *offline;
    // The network has said where it stands since the wake.
    m_awaitingNetwork = false;
    m_wakeWait.stop();
    settle(wasDown);
}

void NetworkWatch::prepareForSleep(bool sleeping) {
    const bool wasDown = down();
    m_asleep = sleeping;
    if (sleeping) {
        m_awaitingNetwork = false;
        m_wakeWait.stop();
    } else if (m_network) {
        // NetworkManager sleeps with the system and reconnects after it, saying "unknown"
        // meanwhile: hosts checked before it is back would all fail.
        const QNetworkInformation* info = QNetworkInformation::instance();
        const bool unknown =
            !info || info->reachability() == QNetworkInformation::Reachability::Unknown;
        if (unknown && !m_offline) {
            m_awaitingNetwork = true;
            m_wakeWait.start();
        }
    }
    settle(wasDown);
}

void NetworkWatch::settle(bool wasDown) {
    if (down() != wasDown) emit downChanged(down());
}

}  // namespace hv
