#include "metrics/MetricsServer.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "metrics/Exposition.h"
#include "platform/Error.h"

namespace hv {

QString ListenAddress::serverForm() const {
    const QString h = ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error) {
    const auto bad = [&](const QString& why) -> std::optional<ListenAddress> {
        if (error) *error = why;
        return std::nullopt;
    };
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        return bad(QStringLiteral("\"%1\" is not an address and a port such as 127.0.0.1:9860 "
                                  "or [::1]:9860")
                       .arg(text));
    }
    ListenAddress address;
    address.ipv6 = m.capturedLength(1) > 0;
    address.host = address.ipv6 ? m.captured(1) : m.captured(2);
    const QHostAddress parsed(address.host);
    const bool familyOk = address.ipv6 ? parsed.protocol() == QAbstractSocket::IPv6Protocol
                                       : parsed.protocol() == QAbstractSocket::IPv4Protocol &&
                                             address.host.count(QLatin1Char('.')) == 3;
    if (!familyOk) return bad(QStringLiteral("\"%1\" is not an IP address").arg(address.host));
    address.port = m.captured(3).toInt();
    if (address.port < 1 || address.port > 65535)
        return bad(QStringLiteral("port %1 is outside 1 to 65535").arg(m.captured(3)));
    return address;
}

// What the scrapes send: the snapshot published last and its text, rendered by the first
// scrape that wants it. A scrape takes the page under a lock held only for the copy of a
// pointer; a page is never changed once its text is there, so scrapes share it unlocked.
class MetricsServer::Source {
public:
    struct Page {
        std::shared_ptr<const MetricsSnapshot> snapshot;
        std::once_flag once;
        std::string text;
    };

    const std::string& textOf(Page& page) {
        std::call_once(page.once, [&] {
            page.text = expositionText(*page.snapshot);
            ++m_rendered;
        });
        return page.text;
    }
    std::uint64_t rendered() const { return m_rendered; }

    std::shared_ptr<Page> page() const {
        std::lock_guard guard(m_lock);
        return m_page;
    }
    void set(std::shared_ptr<const MetricsSnapshot> snapshot) {
        auto page = std::make_shared<Page>();
        page->snapshot = snapshot ? std::move(snapshot) : std::make_shared<const MetricsSnapshot>();
        // The old one is freed after the lock is released (or by the last scrape using it).
        std::lock_guard guard(m_lock);
        m_page.swap(page);
    }

private:
    mutable std::mutex m_lock;
    std::atomic<std::uint64_t> m_rendered{0};
    std::shared_ptr<Page> m_page = [] {
        auto page = std::make_shared<Page>();
        page->snapshot = std::make_shared<const MetricsSnapshot>();
        return page;
    }();
};

namespace {

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// The HTTP server reports why it could not start through its log callback, on the thread that
// starts it; the message is kept for the error. Later messages (a refused request) are its
// own business and are dropped rather than written to stderr.
thread_local std::string startMessage;
thread_local bool starting = false;

int logMessage(const mg_connection*, const char* message) {
    if (starting && startMessage.empty() && message) startMessage = message;
    return 1;
}

// Every request comes here, before civetweb's own handling, which would look for files: the
// metrics have one address and the rest is not found.
int beginRequest(mg_connection* connection) {
    const mg_request_info* info = mg_get_request_info(connection);
    if (!info || !info->local_uri || std::strcmp(info->local_uri, "/metrics") != 0) {
        mg_send_http_error(connection, 404, "%s", "Not Found");
        return 404;
    }
    const bool head = info->request_method && std::strcmp(info->request_method, "HEAD") == 0;
    if (!head && (!info->request_method || std::strcmp(info->request_method, "GET") != 0)) {
        mg_response_header_start(connection, 405);
        mg_response_header_add(connection, "Allow", "GET, HEAD", -1);
        mg_response_header_add(connection, "Content-Length", "0", -1);
        mg_response_header_send(connection);
        return 405;
    }
    auto* source = static_cast<MetricsServer::Source*>(info->user_data);
    const std::shared_ptr<MetricsServer::Source::Page> page = source->page();
    const std::string* text = nullptr;
    // Nothing may be thrown into civetweb's C: a text that cannot be made is this scrape's 500
    // (the next one tries again).
    try {
        text = &source->textOf(*page);
    } catch (const std::exception&) {
        mg_send_http_error(connection, 500, "%s", "Internal Server Error");
        return 500;
    }
    mg_send_http_ok(connection, kContentType, static_cast<long long>(text->size()));
    if (!head) mg_write(connection, text->data(), text->size());
    return 200;
}

// A connection to the listening socket, closed at once: civetweb's listening thread looks at
// its stop flag only when its poll returns, after 2 s or on a connection.
void wakeListener(const ListenAddress& address, int port) {
    sockaddr_storage to{};
    socklen_t length = 0;
    if (address.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&to);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        const QHostAddress host(address.host);
        const Q_IPV6ADDR bytes = host.isEqual(QHostAddress::AnyIPv6, QHostAddress::StrictConversion)
                                     ? QHostAddress(QHostAddress::LocalHostIPv6).toIPv6Address()
                                     : host.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, sizeof a->sin6_addr);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&to);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        const quint32 host = QHostAddress(address.host).toIPv4Address();
        a->sin_addr.s_addr = htonl(host == 0 ? INADDR_LOOPBACK : host);
        length = sizeof *a;
    }
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), length);
    ::close(fd);
}

// The longest the destructor waits for civetweb's threads: its poll is 2 s.
constexpr std::chrono::seconds kStopBound{5};

}  // namespace

MetricsServer::MetricsServer(const QString& listen) : MetricsServer(listen, Limits{}) {}

MetricsServer::MetricsServer(const QString& listen, const Limits& limits)
    : m_source(std::make_shared<Source>()) {
    QString why;
    const bool systemPort = limits.anyPort && listen.endsWith(QLatin1String(":0"));
    std::optional<ListenAddress> address =
        parseListenAddress(systemPort ? listen.chopped(1) + QLatin1Char('1') : listen, &why);
    if (!address) throw Error(why);
    if (systemPort) address->port = 0;
    m_address = *address;
    const std::string ports = address->serverForm().toStdString();
    const std::string threads = std::to_string(limits.threads);
    const std::string timeout = std::to_string(limits.requestTimeoutMs);
    const std::string size = std::to_string(limits.maxRequestBytes);
    const char* options[] = {
        "listening_ports",
        ports.c_str(),
        "num_threads",
        threads.c_str(),
        "request_timeout_ms",
        timeout.c_str(),
        "max_request_size",
        size.c_str(),
        "enable_keep_alive",
        "no",
        nullptr,
    };
    static const unsigned initialized = mg_init_library(0);
    (void)initialized;
    static const mg_callbacks callbacks = [] {
        mg_callbacks c{};
        c.log_message = logMessage;
        c.begin_request = beginRequest;
        return c;
    }();
    mg_init_data init{&callbacks, m_source.get(), options};
    char errorText[256] = "";
    unsigned errorCode = 0;
    mg_error_data error{&errorCode, errorText, sizeof errorText};
    startMessage.clear();
    starting = true;
    m_context = mg_start2(&init, &error);
    starting = false;
    if (!m_context) {
        // The log's first message says why ("cannot bind to ...: Address already in use"); the
        // error text only that the ports failed.
        std::string reason = !startMessage.empty() ? startMessage : std::string(errorText);
        if (reason.empty()) reason = "the HTTP server did not start";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        throw Error(QStringLiteral("cannot serve metrics on %1: %2")
                        .arg(listen.trimmed(), QString::fromLocal8Bit(reason.c_str())));
    }
    mg_server_port bound[4] = {};
    const int count = mg_get_server_ports(m_context, 4, bound);
    m_port = count > 0 ? bound[0].port : address->port;
}

MetricsServer::~MetricsServer() {
    if (!m_context) return;
    // mg_stop joins civetweb's threads once they see its stop flag. It runs beside this
    // thread, which wakes the listening thread meanwhile and then waits for it, bounded: should
    // the server hang, the thread is left to finish with the source it needs.
    struct Stopping {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    auto stopping = std::make_shared<Stopping>();
    std::thread stopper([context = m_context, source = m_source, stopping] {
        mg_stop(context);
        std::lock_guard guard(stopping->lock);
        stopping->done = true;
        stopping->changed.notify_all();
    });
    m_context = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    std::unique_lock wait(stopping->lock);
    // Woken again while it runs: a connection made before mg_stop set its flag only starts
    // another poll.
    while (!stopping->done && std::chrono::steady_clock::now() < deadline) {
        wait.unlock();
        wakeListener(m_address, m_port);
        wait.lock();
        stopping->changed.wait_for(wait, std::chrono::milliseconds(100),
                                   [&] { return stopping->done; });
    }
    const bool done = stopping->done;
    wait.unlock();
    if (done)
        stopper.join();
    else
        stopper.detach();
}

void MetricsServer::publish(std::shared_ptr<const MetricsSnapshot> snapshot) {
    m_source->set(std::move(snapshot));
}

std::shared_ptr<const MetricsSnapshot> MetricsServer::published() const {
    return m_source->page()->snapshot;
}

std::uint64_t MetricsServer::renderedTexts() const { return m_source->rendered(); }

}  // namespace hv
