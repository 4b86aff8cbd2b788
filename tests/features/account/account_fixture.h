/*
 * Runs account tests with the process's own REST client talking to a server inside the same
 * process, so both ends can be checked directly. SetUp points process-wide singletons at per-test
 * state and TearDown undoes it, so a subclass overriding either must call this one too. A test
 * usually creates a user, hands the token to the client, acts, then reads the server's request
 * record or the captured console lines.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "account_store.h"
#include "core/base/debug_console.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "features/account/account_test_support.h"
#include "features/account/auth_api.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv::test {

// A temporary home with fake platform, the SDK initialised, scoped
// preferences, and the local server in this process with the process's
// REST client pointed at it.
class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home->file(QStringLiteral("prefs.json")));
        auto options = ServerFixture::defaultOptions();
        options.passwordIterations = 1;
        // Only accounts a test creates exist, so its usernames cannot clash with seeded ones.
        options.seedDemoAccounts = false;
        server = std::make_unique<ServerFixture>(options);
        // The server has to be running first, since the address comes from that instance.
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        ApiClient::instance().clearToken();
        previousPrint = setDebugConsolePrint([this](const QString& line) { debugLines.append(line); });
    }

    void TearDown() override {
        // The installed hook captures this fixture, so the earlier one must be back before the
        // fixture is destroyed.
        setDebugConsolePrint(previousPrint);
        ApiClient::instance().clearToken();
        server.reset();
        PreferencesBackend::instance().resetForTests();
        ChatSdk::resetForTests();
        DeviceIdentity::resetForTests();
        // Released last, because the preferences were scoped to a file inside it.
        home.reset();
    }

    // A user on the server and its bearer token.
    QString createUser(const QString& username, const QString& password, qint64* id = nullptr) {
        server::UserRecord user;
        server->server().accounts().createUser(username, password, username, {}, 0, {}, &user);
        if (id) {
            *id = user.id;
        }
        // The session is made on the account store directly; the REST client stays signed out
        // until signInHttp gets this token.
        return server->server().accounts().createSession(user.id, {"dev", "dev", "linux", "1.0+1"});
    }

    // The process's REST client signed in with the token.
    void signInHttp(const QString& token) {
        SecureStorage::instance().writeToken(token);
        ApiClient::instance().setToken(token);
    }

    // The JSON body of the last request the server received on an API path.
    QJsonObject lastBody(const QString& apiPath) {
        const auto received = server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath);
        // An empty object also results when the body is not a JSON object; requestsTo tells that
        // apart from no request at all.
        return received.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(received.last().body).object();
    }
    int requestsTo(const QString& apiPath) {
        return static_cast<int>(server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath).size());
    }
    void script(const QByteArray& method, const QString& apiPath, int status, const QByteArray& body,
                const QByteArray& contentType = "application/json") {
        // Only one scripted answer is held at a time: a second call drops the first, even for
        // another path.
        server->control().clearScripts();
        server::ScriptedAnswer answer;
        answer.method = method;
        answer.path = server::LocalServer::kApiBasePath + apiPath;
        answer.status = status;
        answer.headers = {{"Content-Type", contentType}};
        answer.body = body;
        server->control().addScript(answer);
    }
    // Matches a substring of any line captured since SetUp.
    bool printed(const QString& part) const {
        for (const QString& line : debugLines) {
            if (line.contains(part)) return true;
        }
        return false;
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<ServerFixture> server;
    QStringList debugLines;
    DebugPrintFn previousPrint;
};

}  // namespace qv::test
