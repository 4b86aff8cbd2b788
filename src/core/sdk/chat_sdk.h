#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace qv {

// The server addresses the SDK starts with.
struct ServerEndpoints {
    QString apiBaseUrl;
    QString cdnConfigFallbackUrl;
    QStringList extraCdnConfigUrls;
};

// Where applied endpoints go (the REST client's base URL).
class EndpointsTarget {
public:
    virtual ~EndpointsTarget() = default;
    virtual void apply(const ServerEndpoints& endpoints) = 0;
};

// Nothing to apply them to: the SDK before the wiring attached the REST
// client, and tests of the SDK layer alone.
class NoEndpointsTarget final : public EndpointsTarget {
public:
    void apply(const ServerEndpoints&) override {}
};

struct SdkConfiguration {
    ServerEndpoints endpoints;
    QString appKey = QStringLiteral("quorvane");
    bool enabled = true;
};

// Thrown by every SDK entry point used before ChatSdk::initialize.
class ChatSdkStateError : public std::logic_error {
public:
    ChatSdkStateError();
};

// The root of the SDK layer. Its one job is to prove that the SDK was
// configured: entry points call ChatSdk::instance() first and fail with the
// state error before initialize has run.
class ChatSdk {
public:
    explicit ChatSdk(SdkConfiguration configuration) : configuration_(std::move(configuration)) {}

    // Applies the endpoints, then stores a new instance in place of any
    // earlier one.
    static ChatSdk& initialize(SdkConfiguration configuration);
    // The guard: the stored instance, or ChatSdkStateError.
    static ChatSdk& instance();
    static bool isInitialized();

    const SdkConfiguration& configuration() const { return configuration_; }

    // Where every later initialize applies the endpoints, handed once by the
    // wiring, which owns the REST client; a null one until then (and null
    // here goes back to it).
    static void attach(std::shared_ptr<EndpointsTarget> target);

    // Tests only: back to the uninitialised state, endpoints applied to
    // nothing.
    static void resetForTests();

private:
    SdkConfiguration configuration_;
};

// The first step of initialize: remembers the node-list addresses and hands
// the base URL to the REST client.
void applySdkEndpoints(const SdkConfiguration& configuration);

// The API base URL the SDK layer considers current. Starts at the built-in
// default and is overwritten when a server node is applied.
QString currentApiBaseUrl();
void setCurrentApiBaseUrl(const QString& url);
QString defaultApiBaseUrl();
// The built-in node's WebSocket address (before the node list is known).
QString defaultWebSocketUrl();
QString defaultCdnConfigFallbackUrl();

// Copies of the node-list addresses of the last initialize.
QString cdnConfigFallbackUrl();
QStringList extraCdnConfigUrls();

}  // namespace qv
