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
        meetings::MeetingMediaRoom::Hooks media;
        media.engine = [this] { return &engine; };
        room = std::make_unique<meetings::MeetingMediaRoom>(media);
        session = std::make_unique<meetings::MeetingFloating>(&state, &notifier, room.get());
        meetings::MeetingFloating::Hooks hooks;
        hooks.pushPage = [this] {
            ++pagesPushed;
            return true;
        };
        hooks.popPage = [this] { ++pagesPopped; };
        hooks.showOverlay = [this] { return overlayAvailable; };
        hooks.removeOverlay = [] {};
        hooks.toast = [this](const QString& text, meetings::MeetingToast) { toasts.append(text); };
        hooks.isOperator = [] { return true; };
        session->setHooks(hooks);
    }
    void TearDown() override {
        session.reset();
        room.reset();
        ApiClient::instance().clearToken();
        hub.reset();
        WsFixture::TearDown();
    }
    // The REST client signs in as the account.
    void actAs(const WsAccount& account) {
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
    bool overlayAvailable = true;
    int pagesPushed = 0;
    int pagesPopped = 0;
    QStringList toasts;
};

}  // namespace qv::test
