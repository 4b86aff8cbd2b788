/*
 * Runs the client's meeting code against a local server in one process, with fake devices, windows
 * and account around it. Setting up goes from the server outwards: the socket server, the meeting
 * hub on it, the REST client's address, the two accounts, and last the room and the session. The
 * session holds plain pointers into the fixture, so tearing down starts with it. Tests switch the
 * REST identity as they go and read results from the engine's operations, the window counters or
 * the server's received requests.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include "core/net/api_client.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"
#include "im/ws/ws_test_support.h"
#include "meeting_hub.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "rtc_credentials.h"
#include "support/fake_meeting_environment.h"

namespace qv::test {

// The local server with its meetings, the process's REST client pointed at
// it, a host (an operator) and a guest, and a meeting session of the test's
// own over the fake engine, whose pages and toasts are counted.
class MeetingFixture : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        hub = std::make_unique<server::MeetingHub>(server->server(), *realtime, credentials);
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        ApiClient::instance().clearToken();
        host = makeAccount(QStringLiteral("host"));
        guest = makeAccount(QStringLiteral("guest"));
        hub->setOperator(host.userId, true);
        room = std::make_unique<meetings::MeetingMediaRoom>(std::make_shared<FakeMeetingRoomDevices>(&engine),
                                                            std::make_shared<meetings::QtLogMeetingConsole>());
        auto account = std::make_shared<FakeMeetingAccount>();
        account->operatorAccount = true;
        session = std::make_unique<meetings::MeetingFloating>(
            windows, std::make_shared<meetings::NoMeetingSignalling>(), account, &state, &notifier, room.get());
    }
    void TearDown() override {
        // The session was given the room's raw pointer, so it goes before the room. The hub stands
        // on the base fixture's server and must be gone before the base tears that down.
        session.reset();
        room.reset();
        ApiClient::instance().clearToken();
        hub.reset();
        WsFixture::TearDown();
    }
    // The REST client signs in as the account.
    void actAs(const WsAccount& account) {
        // The stored identity is shared by the whole process: it stays in force for later REST
        // calls until the next switch.
        PreferencesStore::backend().setString("userId", QString::number(account.userId));
        SecureStorage::instance().writeToken(account.token);
        ApiClient::instance().clearToken();
    }
    QList<server::ReceivedRequest> requests(const QString& apiPath) {
        return server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath);
    }
    int enterCount() const { return int(engine.operationNames().count(QStringLiteral("enterRoom"))); }

    server::RtcCredentials credentials;
    std::unique_ptr<server::MeetingHub> hub;
    WsAccount host;
    WsAccount guest;
    platform::FakeRtcEngine engine;
    meetings::MeetingState state;
    meetings::MeetingStatusNotifier notifier;
    std::unique_ptr<meetings::MeetingMediaRoom> room;
    std::unique_ptr<meetings::MeetingFloating> session;
    std::shared_ptr<FakeMeetingWindows> windows = std::make_shared<FakeMeetingWindows>();
    // Bound once while the fixture is built, so windows has to be declared above; putting another
    // object into windows would not move these references.
    bool& overlayAvailable = windows->overlayAvailable;
    int& pagesPushed = windows->pushes;
    int& pagesPopped = windows->pops;
    QStringList& toasts = windows->toasts;
};

}  // namespace qv::test
