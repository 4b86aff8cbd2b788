// Meeting invitation cards in a chat, against the local server over
// loopback: each card asks for its meeting's status when it is made, at
// most once per meeting within the status window. Counted, not timed:
//  - the yardstick: one card of one meeting, its status requests;
//  - a chat of 200 cards of 20 meetings (ten cards each) made at once, as
//    a page of the chat's rows is: its status requests, against 20;
//  - the same 200 cards made again (the chat reopened within the window):
//    its status requests, against none.
//
//   bench/qv_meeting_cards_bench

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "account_store.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/secure_storage.h"
#include "features/meetings/meeting_page_states.h"
#include "local_server.h"
#include "meeting_hub.h"
#include "realtime_server.h"
#include "rtc_credentials.h"
#include "server/support/server_fixture.h"

namespace {

constexpr int kMeetingCardsBenchMeetings = 20;
constexpr int kMeetingCardsBenchCards = 200;

bool meetingCardsBenchSettle(int limitMs = 30'000) {
    QElapsedTimer timer;
    timer.start();
    // Let the cards' requests start before asking whether any is in flight.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (qv::HttpClient::requestsInFlight() > 0) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

QString meetingCardsBenchContent(const QString& id, const QString& code) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("meetingId"), id},
                                                       {QStringLiteral("title"), QStringLiteral("周会 %1").arg(id)},
                                                       {QStringLiteral("meetingCode"), code},
                                                       {QStringLiteral("creatorName"), QStringLiteral("演示一")},
                                                       {QStringLiteral("status"), QStringLiteral("active")}})
                                 .toJson(QJsonDocument::Compact));
}

}  // namespace

int main(int argc, char** argv) {
    // Static: the client's singletons let go of their files before it goes.
    static QTemporaryDir home;
    qputenv("QUORVANE_HOME", home.path().toUtf8());
    qputenv("QUORVANE_SECRET_BACKEND", "file");
    QCoreApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});

    auto options = qv::test::ServerFixture::defaultOptions();
    options.passwordIterations = 1;
    qv::server::LocalServer http(options);
    QString error;
    if (!http.start(&error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    qv::server::RealtimeServer realtime(http.accounts());
    if (!realtime.start(0, &error)) {
        std::fprintf(stderr, "real-time server: %s\n", qPrintable(error));
        return 1;
    }
    const qv::server::RtcCredentials credentials;
    qv::server::MeetingHub meetings(http, realtime, credentials);
    const qint64 user = http.accounts().findUser("demo1")->id;
    meetings.setOperator(user, true);
    const QString token = http.accounts().createSession(user, {"dev", "dev", "linux", "1.0+1"});

    // The 20 meetings of the chat and one more for the single card, running.
    struct Made {
        QString id;
        QString code;
    };
    std::vector<Made> made;
    for (int i = 0; i <= kMeetingCardsBenchMeetings; ++i) {
        const qv::test::PlainReply reply = qv::test::plainRequest(
            "POST", http.apiBaseUrl() + QStringLiteral("/api/meeting/create"),
            QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("周会 %1").arg(i)}}).toJson(),
            {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}});
        const QJsonObject meeting =
            reply.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("meeting")).toObject();
        const Made m{meeting.value(QStringLiteral("meetingId")).toString(),
                     meeting.value(QStringLiteral("meetingCode")).toString()};
        if (reply.status != 200 || m.id.isEmpty()) {
            std::fprintf(stderr, "meeting %d was not made: %d %s\n", i, reply.status, reply.body.constData());
            return 1;
        }
        made.push_back(m);
    }

    qv::SecureStorage::instance().writeToken(token);
    qv::ApiClient::instance().setBaseUrl(http.apiBaseUrl());
    qv::ApiClient::instance().setToken(token, true);

    const auto statusRequests = [&](const QString& id) {
        return int(http.control()
                       .receivedFor(QString::fromLatin1(qv::server::LocalServer::kApiBasePath) +
                                    QStringLiteral("/api/meeting/") + id)
                       .size());
    };
    const auto chatRequests = [&] {
        int n = 0;
        for (int i = 0; i < kMeetingCardsBenchMeetings; ++i) n += statusRequests(made[i].id);
        return n;
    };

    const Made& lone = made.back();
    auto single = std::make_unique<qv::meetings::MeetingInvitationCardState>(
        meetingCardsBenchContent(lone.id, lone.code), QStringLiteral("演示一"));
    if (!meetingCardsBenchSettle()) return 1;
    const int singleRequests = statusRequests(lone.id);

    const auto makeChat = [&] {
        std::vector<std::unique_ptr<qv::meetings::MeetingInvitationCardState>> cards;
        for (int c = 0; c < kMeetingCardsBenchCards; ++c) {
            const Made& m = made[c % kMeetingCardsBenchMeetings];
            cards.push_back(std::make_unique<qv::meetings::MeetingInvitationCardState>(
                meetingCardsBenchContent(m.id, m.code), QStringLiteral("演示一")));
        }
        return cards;
    };
    auto chat = makeChat();
    if (!meetingCardsBenchSettle()) return 1;
    const int firstOpen = chatRequests();
    int ended = 0;
    for (const auto& card : chat) ended += card->ended() ? 1 : 0;
    chat.clear();
    chat = makeChat();
    if (!meetingCardsBenchSettle()) return 1;
    const int reopen = chatRequests() - firstOpen;

    std::printf("one card of one meeting:                          %d status request(s)\n", singleRequests);
    std::printf(
        "%d cards of %d meetings made at once:            %d status requests (%.2f per meeting, "
        "%.3f per card); cards shown ended: %d\n",
        kMeetingCardsBenchCards, kMeetingCardsBenchMeetings, firstOpen, double(firstOpen) / kMeetingCardsBenchMeetings,
        double(firstOpen) / kMeetingCardsBenchCards, ended);
    std::printf("the same %d cards made again within the window:  %d status requests\n", kMeetingCardsBenchCards,
                reopen);
    return 0;
}
