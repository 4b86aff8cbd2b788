#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/http_settings.h"
#include "core/net/oss_url_helper.h"
#include "core/net/realtime_session.h"
#include "support/fake_realtime_session.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "server/support/server_fixture.h"
#include "support/fake_client_identity.h"
#include "support/fake_stored_token.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv::test {

// Log records, kept for assertions.
class CapturingSink final : public LogSink {
public:
    QString name() const override { return QStringLiteral("capture"); }
    void write(const LogRecord& record) override { records.append(record); }
    bool has(const QString& level, const QString& event) const {
        for (const LogRecord& r : records) {
            if (r.level == level && r.event == event) {
                return true;
            }
        }
        return false;
    }
    QList<LogRecord> records;
};

// A token read that stays pending until the test releases it.
class GatedTokenReader {
public:
    // The stored token this gate answers; it must outlive the client.
    std::shared_ptr<StoredToken> reader() {
        struct Gated final : StoredToken {
            explicit Gated(GatedTokenReader* gate) : gate(gate) {}
            QCoro::Task<std::optional<QString>> read() override { return GatedTokenReader::read(gate); }
            GatedTokenReader* gate;
        };
        return std::make_shared<Gated>(this);
    }
    void release() {
        auto gate = std::exchange(gate_, nullptr);
        if (gate) {
            gate->resolve(true);
        }
    }
    bool pending() const { return gate_ != nullptr; }
    int reads = 0;
    std::optional<QString> stored;

private:
    static QCoro::Task<std::optional<QString>> read(GatedTokenReader* self) {
        ++self->reads;
        auto gate = std::make_shared<SharedFlight<bool>>();
        self->gate_ = gate;
        co_await gate->wait();
        co_return std::optional<QString>(self->stored);  // a copy: co_return moves from lvalues
    }
    std::shared_ptr<SharedFlight<bool>> gate_;
};

// A fresh SDK state around each test: a temporary home with fake platform
// services, preferences in a file of the test, the SDK initialised against
// an in-process local server, default hooks, and the console captured.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home_->file(QStringLiteral("prefs.json")));
        server_ = std::make_unique<ServerFixture>(serverOptions());
        ChatSdk::resetForTests();
        SdkConfiguration config;
        config.endpoints.apiBaseUrl = server_->server().apiBaseUrl();
        ChatSdk::initialize(config);
        HttpSettings::instance().resetForTests();
        OssUrlHelper::instance().resetForTests();
        sink_ = std::make_shared<CapturingSink>();
        ImLogger::instance().setSinks({sink_});
        ImLogger::instance().setLevelForTests(LogLevel::debug);
        previousPrint_ = setDebugConsolePrint([this](const QString& line) { console_.append(line); });
        ConsoleLogBuffer::instance().clear();
    }

    void TearDown() override {
        setDebugConsolePrint(previousPrint_);
        ImLogger::instance().setSinks({});
        ImLogger::instance().setLevelForTests(LogLevel::warn);
        HttpSettings::instance().resetForTests();
        ChatSdk::resetForTests();
        server_.reset();
        finishNetworkWork();
        InstanceScope::instance().release();
        PreferencesBackend::instance().resetForTests();
        home_.reset();
    }

    virtual server::ServerOptions serverOptions() const { return ServerFixture::defaultOptions(); }

    // A request a test left waiting (a server told to hang, a race's loser)
    // ends once its server is gone: the event loop runs until no manager of
    // the application has an unfinished reply. Left waiting, its manager is
    // deleted with the application, and the work of its network thread that
    // was still queued then is never freed.
    static void finishNetworkWork() {
        const auto unfinished = [] {
            const auto managers =
                QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly);
            for (const QNetworkAccessManager* manager : managers) {
                for (const QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
                    if (!reply->isFinished()) return true;
                }
            }
            return false;
        };
        waitUntil([&] { return !unfinished(); }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A client on the test server with explicit client information.
    // A null token reads the protected store.
    std::unique_ptr<ApiClient> makeClient(std::shared_ptr<StoredToken> token = nullptr, HttpClientOptions http = {}) {
        ApiClient::Options options;
        options.http = http;
        if (options.http.baseUrl.isEmpty()) {
            options.http.baseUrl = server_->server().apiBaseUrl();
        }
        if (token) {
            options.storedToken = std::move(token);
        }
        options.identity = std::make_shared<FakeClientIdentity>();
        return std::make_unique<ApiClient>(options);
    }

    // The account code's login: the token into protected storage and the client.
    void storeToken(ApiClient& api, const QString& token) {
        SecureStorage::instance().writeToken(token);
        api.setToken(token);
    }

    // The console-buffer lines and the debug-console lines of this test.
    QStringList consoleLines() const {
        QStringList lines = console_;
        for (const ConsoleLogEntry& entry : ConsoleLogBuffer::instance().entries()) {
            lines.append(entry.text);
        }
        return lines;
    }
    bool consoleHas(const QString& fragment) const { return consoleCount(fragment) > 0; }
    int consoleCount(const QString& fragment) const {
        int n = 0;
        for (const QString& line : consoleLines()) {
            n += line.contains(fragment) ? 1 : 0;
        }
        return n;
    }

    ServerFixture& server() { return *server_; }
    platform::FakePlatform& platform() { return home_->platform(); }
    CapturingSink& log() { return *sink_; }

private:
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<ServerFixture> server_;
    std::shared_ptr<CapturingSink> sink_;
    QStringList console_;
    DebugPrintFn previousPrint_;
};

// Starts a task and keeps its result for the test to look at later.
template <typename T>
struct Pending {
    bool done = false;
    std::optional<T> value;
};

template <typename T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task) {
    auto pending = std::make_shared<Pending<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> p) -> QCoro::Task<void> {
        p->value.emplace(co_await std::move(t));
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

inline std::shared_ptr<Pending<bool>> start(QCoro::Task<void> task) {
    auto pending = std::make_shared<Pending<bool>>();
    [](QCoro::Task<void> t, std::shared_ptr<Pending<bool>> p) -> QCoro::Task<void> {
        co_await std::move(t);
        p->value = true;
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

}  // namespace qv::test
