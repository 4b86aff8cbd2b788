#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <memory>

#include "account_store.h"
#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/im_logger.h"
#include "core/net/network_monitor.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/db_handle.h"
#include "data/db/im_database.h"
#include "core/net/http_client.h"
#include "im/ws/ws_client.h"
#include "realtime_server.h"
#include "server/support/server_fixture.h"
#include "support/client_process_fixture.h"
#include "support/fake_session_credentials.h"
#include "support/test_support.h"

namespace qv::test {

inline server::ServerOptions fastServerOptions() {
    auto options = ServerFixture::defaultOptions();
    options.passwordIterations = 1;
    options.seedDemoAccounts = false;
    return options;
}

// Lets the sockets deliver what they have without moving the manual clock.
inline void settle(int ms = 100) {
    waitUntil([] { return false; }, ms);
}

// Collects the console lines while alive.
class ConsoleCapture {
public:
    ConsoleCapture() {
        previous_ = setDebugConsolePrint([this](const QString& line) { lines.append(line); });
        listener_ = ConsoleLogBuffer::instance().addListener([this] {
            const auto& entries = ConsoleLogBuffer::instance().entries();
            if (!entries.empty()) {
                lines.append(entries.back().text);
            }
        });
    }
    ~ConsoleCapture() {
        ConsoleLogBuffer::instance().removeListener(listener_);
        setDebugConsolePrint(previous_);
    }
    bool contains(const QString& part) const {
        for (const QString& l : lines) {
            if (l.contains(part)) return true;
        }
        return false;
    }
    QStringList lines;

private:
    DebugPrintFn previous_;
    int listener_ = 0;
};

// One account on the local server, signed in on a client with its own
// store file, the client's time on a manual clock.
struct WsAccount {
    qint64 userId = 0;
    QString token;
};

class WsFixture : public ClientProcessFixture {
protected:
    void SetUp() override {
        ClientProcessFixture::SetUp();
        server = std::make_unique<ServerFixture>(serverOptions());
        realtime = std::make_unique<server::RealtimeServer>(server->server().accounts());
        ASSERT_TRUE(realtime->start());
    }

    void TearDown() override {
        // Requests that outlive the test's own steps (the VoIP-token clear
        // after each sign-in) are answered while the servers still run; a
        // retry waiting on the manual clock is let go.
        for (int round = 0; round < 20 && HttpClient::requestsInFlight() > 0; ++round) {
            if (!waitUntil([] { return HttpClient::requestsInFlight() == 0; }, 100)) {
                clock.advance(1000);
            }
        }
        clients.clear();
        databases.clear();
        // A read served on this thread resumes its caller on the next turn
        // of the loop: let it, while the servers still run.
        waitUntil([] { return db::DbHandle::readsWaitingForTheirTurn() == 0; }, 2000);
        realtime.reset();
        server.reset();
        // Work that outlives its client (the VoIP-token clear after each
        // sign-in, retried after a connection error) may wait on the manual
        // clock: let it run out against the stopped servers, so that no
        // coroutine is left suspended past the test.
        for (int round = 0; round < 10 && clock.pendingTimers() > 0; ++round) {
            clock.advance(1000);
            waitUntil([&] { return clock.pendingTimers() > 0; }, 200);
        }
        DeviceIdentity::resetForTests();
        ClientProcessFixture::TearDown();
    }

    // The REST server's options (a fixture that needs TLS sets them).
    virtual server::ServerOptions serverOptions() const { return fastServerOptions(); }

    WsAccount makeAccount(const QString& username) {
        server::UserRecord user;
        server->server().accounts().createUser(username, "pw-123456", username, {}, 0, {}, &user);
        WsAccount account;
        account.userId = user.id;
        account.token = server->server().accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"});
        return account;
    }

    // A client signed in as the account (preferences, token, store file),
    // with the credentials given (the stored ones unless given).
    WsClient& signIn(const WsAccount& account, bool connect = true,
                     std::shared_ptr<SessionCredentials> credentials = std::make_shared<StoredSessionCredentials>()) {
        PreferencesStore::backend().setString("userId", QString::number(account.userId));
        SecureStorage::instance().writeToken(account.token);
        databases.push_back(std::make_unique<ImDatabase>());
        ImDatabase* db = databases.back().get();
        runTask(db->switchUser(QString::number(account.userId)));
        clients.push_back(std::make_unique<WsClient>(db, std::move(credentials)));
        WsClient& client = *clients.back();
        QObject::connect(&client, &WsClient::messageEvent, &client, [this, c = &client](const QVariantMap& event) {
            const QString type = event.value("type").toString();
            if (type == QLatin1String("v3_conversation_list_response") ||
                type == QLatin1String("v3_conversation_sync_response")) {
                conversationListAnswered.insert(c);
            }
        });
        if (connect) {
            client.setBaseUrl(realtime->url());
        }
        return client;
    }

    // A client of the account's own id and token whatever the process
    // keeps (two accounts in one process), not connected yet.
    WsClient& signInAs(const WsAccount& account) {
        return signIn(
            account, false,
            FakeSessionCredentials::of(QString::number(account.userId), std::optional<QString>(account.token)));
    }

    bool waitAuthenticated(WsClient& client, int ms = 10000) {
        return waitUntil([&] { return client.isAuthenticated(); }, ms);
    }

    // Authenticated, and the conversation list that every sign-in asks for
    // has come and been handled. Its answer comes in its own time: on a
    // loaded machine, in the middle of whatever the test did next.
    bool waitSignedIn(WsClient& client, int ms = 10000) {
        return waitUntil([&] { return client.isAuthenticated() && conversationListAnswered.contains(&client); }, ms);
    }

    int framesOfType(const QString& type) const { return static_cast<int>(realtime->framesOfType(type).size()); }

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::vector<std::unique_ptr<ImDatabase>> databases;
    std::vector<std::unique_ptr<WsClient>> clients;
    QSet<const WsClient*> conversationListAnswered;
};

}  // namespace qv::test
