// quorvane-server: the local stand-in for the backend, on 127.0.0.1.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "friend_bridge.h"
#include "group_hub.h"
#include "account_store.h"
#include "local_server.h"
#include "meeting_hub.h"
#include "realtime_control.h"
#include "realtime_server.h"
#include "routes.h"
#include "call_hub.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"
#include "wallet_routes.h"

namespace {

// [0] is the end the event loop watches, [1] the end the handler writes to. It is global because a
// signal handler gets no argument but the signal number.
int signalPipe[2] = {-1, -1};

// Can interrupt the program at any point, so it may only use async-signal-safe calls: write is
// one, Qt's quit is not. The byte's value has no meaning; its arrival wakes the notifier.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the database is closed cleanly.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        // Without the pair no handler is installed, and the signals keep their default effect of
        // ending the process.
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // Installed last, when the pair and its notifier are ready for the first byte.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

std::optional<QSslConfiguration> loadTls(const QString& certPath, const QString& keyPath, QString* error) {
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or the key");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // Kept in a variable because readAll uses up the file and the key may be parsed twice.
    const QByteArray keyPem = keyFile.readAll();
    // The PEM is tried as an EC key and then as an RSA one, as QSslKey has to be told the
    // algorithm. A key of another kind stays null and is refused below.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("the certificate or the key is not valid PEM");
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    return config;
}

}  // namespace

// The order of the steps matters: options are checked, the HTTP side starts, then the real-time
// side and the room relay, then the hubs that refer to them are made, and the demo data goes in
// through the hubs. The hubs are locals declared after the servers they use, so they are destroyed
// before them. Ends with 2 for a bad option, 1 when a part cannot start, otherwise with the event
// loop's code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local server for the Quorvane client (127.0.0.1 only)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("port"),
                                        QString::number(qv::server::ServerOptions::kDefaultPort));
    const QCommandLineOption stateOption(QStringLiteral("state-dir"),
                                         QStringLiteral("Folder of the server's database (default: in memory)."),
                                         QStringLiteral("dir"));
    const QCommandLineOption controlOption(QStringLiteral("enable-control"),
                                           QStringLiteral("Serve the test control API under /control/."));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate chain for https."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("PEM private key for https."),
                                       QStringLiteral("file"));
    const QCommandLineOption seedConversationsOption(
        QStringLiteral("seed-conversations"),
        QStringLiteral("Give the seed user this many one-to-one conversations (benchmarks)."), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption seedMessagesOption(QStringLiteral("seed-messages"),
                                                QStringLiteral("Messages in each seeded conversation."),
                                                QStringLiteral("m"), QStringLiteral("1"));
    const QCommandLineOption seedUserOption(QStringLiteral("seed-user"),
                                            QStringLiteral("The account the seeded conversations belong to."),
                                            QStringLiteral("username"), QStringLiteral("demo1"));
    parser.addOptions({portOption, stateOption, controlOption, certOption, keyOption, seedConversationsOption,
                       seedMessagesOption, seedUserOption});
    parser.process(app);

    qv::server::ServerOptions options;
    bool portOk = false;
    // The text must be a whole number that fits in 16 bits: 70000 is refused here, as the cast
    // below would wrap it to 4464.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "quorvane-server: invalid port %s\n", qUtf8Printable(parser.value(portOption)));
        return 2;
    }
    options.port = static_cast<quint16>(port);
    options.stateDir = parser.value(stateOption);
    options.enableControl = parser.isSet(controlOption);
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        std::fprintf(stderr, "quorvane-server: --tls-cert and --tls-key go together\n");
        return 2;
    }
    if (parser.isSet(certOption)) {
        QString error;
        options.tls = loadTls(parser.value(certOption), parser.value(keyOption), &error);
        if (!options.tls) {
            std::fprintf(stderr, "quorvane-server: %s\n", qUtf8Printable(error));
            return 2;
        }
    }

    // The server takes a copy, so options can still be read below. There options.port stays the
    // number asked for, while server.port() is the bound one.
    qv::server::LocalServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "quorvane-server: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("quorvane-server listening on %s (API %s, state %s)\n", qUtf8Printable(server.origin()),
                qUtf8Printable(server.apiBaseUrl()),
                options.stateDir.isEmpty() ? "in memory" : qUtf8Printable(options.stateDir));
    // The real-time side listens on the next port.
    qv::server::RealtimeServer realtime(server.accounts());
    // With 0 asked for, both sides take any free port; otherwise a server on 8000 puts this one on
    // 8001. The server has to be started first, as its bound port is used.
    if (!realtime.start(options.port == 0 ? 0 : quint16(server.port() + 1), &error)) {
        std::fprintf(stderr, "quorvane-server: real-time side: %s\n", qUtf8Printable(error));
        return 1;
    }
    // The real-time rooms: control sockets under "/rtc" of the real-time
    // side, media on a UDP port of their own.
    const qv::server::RtcCredentials rtcCredentials;
    qv::server::RtcRoomRelay rtcRelay(rtcCredentials);
    if (!rtcRelay.start()) {
        std::fprintf(stderr, "quorvane-server: room relay: no UDP port\n");
        return 1;
    }
    realtime.setRtcSocketHandler([&rtcRelay](QWebSocket* socket) { rtcRelay.acceptSocket(socket); });
    qv::server::connectFriendsToRealtime(server, realtime);
    qv::server::connectMomentsToRealtime(server, realtime);
    if (options.enableControl) {
        qv::server::registerRealtimeControl(server, realtime);
    }
    qv::server::registerConversationRoutes(server, realtime);
    qv::server::GroupHub groups(server.accounts(), realtime);
    qv::server::CallHub calls(server.accounts(), realtime, rtcCredentials);
    // Routes can still be added after start, because requests are handled from the event loop,
    // which runs at the end of main.
    qv::server::registerGroupInviteRoutes(server, groups);
    qv::server::MeetingHub meetings(server, realtime, rtcCredentials, &rtcRelay);
    qv::server::WalletHub wallet(server, realtime);
    {
        auto& accounts = server.accounts();
        const auto d1 = accounts.findUser(QStringLiteral("demo1"));
        const auto d2 = accounts.findUser(QStringLiteral("demo2"));
        const auto d3 = accounts.findUser(QStringLiteral("demo3"));
        // On a kept state a demo account may have been deleted; then none of these sets is seeded,
        // as each needs all three ids.
        if (d1 && d2 && d3) {
            // Both seed a new state only; a kept one goes on as it was.
            realtime.seedDemoConversations(d1->id, d2->id, d3->id);
            groups.seedDemoGroup(d1->id, d2->id, d3->id);
            wallet.seedDemoBalances({d1->id, d2->id, d3->id}, 100000);
            realtime.seedOfficialChannels(accounts.seedOfficialAccount(), {d1->id, d2->id, d3->id});
        }
        // Text that is no number reads as 0 and seeds nothing.
        const int bulk = parser.value(seedConversationsOption).toInt();
        if (bulk > 0) {
            const auto owner = accounts.findUser(parser.value(seedUserOption));
            if (!owner) {
                std::fprintf(stderr, "quorvane-server: no account %s to seed\n",
                             qUtf8Printable(parser.value(seedUserOption)));
                return 2;
            }
            // At least one message each: "0", a negative number or unreadable text all become 1.
            realtime.seedBulkConversations(owner->id, bulk, std::max(1, parser.value(seedMessagesOption).toInt()));
        }
    }
    // The port is known only after realtime.start when 0 was asked for. Until this call the node
    // list gives the HTTP origin as the WebSocket address.
    server.setRealtimeOrigin(QStringLiteral("http://127.0.0.1:%1").arg(realtime.port()));
    std::printf("quorvane-server real-time side on %s\n", qUtf8Printable(realtime.url()));
    // Into a pipe stdout is buffered in blocks, so without this a program waiting for these lines
    // might not get them while the server runs.
    std::fflush(stdout);
    // Needs app, which owns the notifier. Until here a signal ends the process by its default
    // effect; from here on it makes exec return.
    quitOnSignals(app);
    return app.exec();
}
