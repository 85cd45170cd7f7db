#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>

#include "TestSupport.h"

namespace hvtest {

// A bus of the test's own given to the process as the system bus, with NetworkManager and
// logind stand-ins on it (tests/support/system_bus_standin.py). The system bus is chosen once
// per process, so each test needs a process of its own (ctest runs them so).
class SystemBusStandIn {
public:
    explicit SystemBusStandIn(const QStringList& flags = {}) {
#if defined(__SANITIZE_THREAD__)
        // Qt's D-Bus thread hands every call and signal over under locks that wait on futexes
        // ThreadSanitizer cannot see in an uninstrumented Qt: each hand-over reads as a race.
        m_why = "not under ThreadSanitizer: Qt's own D-Bus thread hand-overs are invisible to it";
        return;
#endif
        static bool busTaken = false;
        if (std::exchange(busTaken, true)) {
            m_why = "the system bus was chosen by an earlier test of this process";
            return;
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000)) {
            m_why = "dbus-daemon is not available";
            return;
        }
        QDeadlineTimer deadline(5000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired()) m_daemon.waitForReadyRead(100);
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        const QString script = hvtest::sourceDir() + "/tests/support/system_bus_standin.py";
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_service.start(QStringLiteral("/usr/bin/python3"), QStringList{script, address} + flags);
        if (!m_service.waitForStarted(5000) || !readLine(QStringLiteral("ready"), 10000)) {
            m_why = "the stand-in did not start (python3-dbus, python3-gi)";
            return;
        }
        m_ready = true;
    }
    ~SystemBusStandIn() {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.write("quit\n");
            if (!m_service.waitForFinished(2000)) m_service.kill();
            m_service.waitForFinished(2000);
        }
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    bool ready() const { return m_ready; }
    const char* why() const { return m_why; }

    // Sends a command and waits until the stand-in has sent its signals.
    bool say(const char* command) {
        m_service.write(QByteArray(command) + '\n');
        return readLine(QStringLiteral("ok ") + QLatin1String(command), 5000);
    }

private:
    bool readLine(const QString& want, int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (m_service.canReadLine()) {
                if (QString::fromUtf8(m_service.readLine()).trimmed() == want) return true;
            }
            m_service.waitForReadyRead(50);
        }
        return false;
    }

    QProcess m_daemon;
    QProcess m_service;
    bool m_ready = false;
    const char* m_why = "";
};

}  // namespace hvtest
