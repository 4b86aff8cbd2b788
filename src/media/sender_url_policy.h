#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Hosts a message's sender can name that must never be fetched: literal
// loopback, private, link-local, shared (carrier) and unspecified
// addresses, and "localhost" with its subdomains.
bool isLocalNetworkHost(const QString& host);

// Whether a URL named in someone else's message may be fetched: https to a
// public host, or any http(s) URL of one of the trusted origins (the
// configured server's own hosts, with their ports). Every other scheme
// (file:, data:, ftp:, ...) and every other local-network host is refused,
// so a message cannot make the client probe services on its own machine
// or network.
bool isFetchableSenderUrl(const QUrl& url, const QList<QUrl>& trustedOrigins);

// One lookup of a host name: its addresses, none when it has none.
using HostResolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

// Where a fetch of an allowed URL connects. For a host name checked by its
// addresses, url names the checked address itself, and the name goes into
// the Host header and the certificate check; otherwise url is the URL
// given and the other two are empty.
struct FetchTarget {
    QUrl url;
    QByteArray hostHeader;
    QString verifyName;
};

// The process's answer: the origins are those of the configured server
// (the API base URL of the node in use, the storage endpoints) and
// any added for the bundled server or a test's own server.
class SenderUrlPolicy {
public:
    static SenderUrlPolicy& instance();

    bool allows(const QUrl& url) const;
    bool allows(const QString& url) const { return allows(QUrl(url.trimmed(), QUrl::StrictMode)); }
    QList<QUrl> trustedOrigins() const;
    // The URL checked, then its host name looked up once and its addresses
    // checked as literal ones are: a name that leads to a loopback,
    // private or link-local address is refused unless the URL is of a
    // trusted origin. The fetch connects to the address checked here, so
    // a second lookup cannot send it elsewhere. None: refused.
    QCoro::Task<std::optional<FetchTarget>> fetchTarget(QUrl url) const;
    // Empty: the system's lookup.
    void setResolver(HostResolver resolver) { resolver_ = std::move(resolver); }

    void addTrustedOrigin(const QUrl& origin);
    void removeTrustedOrigin(const QUrl& origin);
    // Where the configured server's origins come from; empty: the SDK's
    // API base and the storage endpoints.
    void setServerOrigins(std::function<QList<QUrl>()> origins) { serverOrigins_ = std::move(origins); }

private:
    QList<QUrl> added_;
    std::function<QList<QUrl>()> serverOrigins_;
    HostResolver resolver_;
};

}  // namespace qv
