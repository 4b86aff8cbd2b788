/*
 * Decides whether a URL taken from a message may be fetched and where the connection then goes.
 * isFetchableSenderUrl judges the URL text alone, against the list that trustedOrigins() builds
 * afresh from the server's origins and the added ones. fetchTarget runs that check first, then
 * resolves a host name and holds its addresses to the same local-network test as literal ones. Its
 * result pins the connection to an address that passed, so a fetch has to use the returned target
 * and not the URL it began with.
 */
#include "media/sender_url_policy.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <memory>

#include "core/net/oss_url_helper.h"
#include "core/net/shared_flight.h"
#include "core/sdk/chat_sdk.h"

namespace qv {
namespace {

// Other schemes yield -1, the value QUrl::port() itself uses for "no port".
int defaultPort(const QString& scheme) { return scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1; }

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QString sa = a.scheme().toLower();
    const QString sb = b.scheme().toLower();
    // An explicit default port equals an absent one: https without a port and https with :443 both
    // compare as 443.
    return sa == sb && !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(sa)) == b.port(defaultPort(sb));
}

QList<QUrl> processServerOrigins() {
    QList<QUrl> out;
    const auto add = [&out](const QString& text) {
        const QUrl u(text.trimmed());
        // Unset or unparsable settings are dropped here; an origin without a host could match
        // nothing in sameOrigin.
        if (u.isValid() && !u.host().isEmpty()) {
            out.append(u);
        }
    };
    // The node in use reaches here through the API base it sets and the
    // storage endpoints of its configuration.
    add(currentApiBaseUrl());
    if (ChatSdk::isInitialized()) {
        add(ChatSdk::instance().configuration().endpoints.apiBaseUrl);
    }
    add(OssUrlHelper::instance().primaryEndpoint());
    add(OssUrlHelper::instance().fallbackEndpoint());
    return out;
}

QCoro::Task<QList<QHostAddress>> systemLookup(QString host) {
    // The callback and this coroutine share the flight, so it lives until both are done with it. A
    // failed lookup resolves to an empty list, which fetchTarget refuses.
    auto flight = std::make_shared<SharedFlight<QList<QHostAddress>>>();
    QHostInfo::lookupHost(host, QCoreApplication::instance(), [flight](const QHostInfo& info) {
        flight->resolve(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    });
    const QList<QHostAddress> addresses = co_await flight->wait();
    co_return addresses;
}

bool isLiteralAddress(const QString& host) {
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) {
        bare = bare.mid(1, bare.size() - 2);
    }
    return QHostAddress().setAddress(bare);
}

}  // namespace

bool isLocalNetworkHost(const QString& rawHost) {
    QString host = rawHost.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    // A fully qualified name may end in a dot, and "localhost." must meet the comparison below as
    // "localhost". A host of nothing but dots ends up empty and counts as local.
    while (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    if (host.isEmpty() || host == u"localhost" || host.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    QHostAddress address;
    if (!address.setAddress(host)) {
        return false;  // a name: what it resolves to is the resolver's business
    }
    bool mapped = false;
    // An IPv4-mapped IPv6 address sets mapped and is judged by the IPv4 ranges; the IPv6 prefixes
    // further down would not recognise it.
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv4Protocol || mapped) {
        // Compares only the leading bits. For the /12 range both sides shift by 20: 0xAC140101
        // gives 0xAC1, the same as 0xAC100000, while 0xAC200001 gives 0xAC2 and falls outside.
        const auto in = [v4](quint32 net, int bits) { return (v4 >> (32 - bits)) == (net >> (32 - bits)); };
        return in(0x00000000, 8) ||   // 0/8 "this network"
               in(0x0A000000, 8) ||   // 10/8
               in(0x64400000, 10) ||  // 100.64/10 shared address space
               in(0x7F000000, 8) ||   // 127/8
               in(0xA9FE0000, 16) ||  // 169.254/16 link-local
               in(0xAC100000, 12) ||  // 172.16/12
               in(0xC0A80000, 16) ||  // 192.168/16
               in(0xE0000000, 3);     // multicast and reserved
    }
    if (address.isLoopback() || address.isNull() || address == QHostAddress(QHostAddress::AnyIPv6)) {
        return true;
    }
    const Q_IPV6ADDR a = address.toIPv6Address();
    return (a[0] & 0xFE) == 0xFC ||                    // fc00::/7 unique local
           (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) ||  // fe80::/10 link-local
           (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) ||  // fec0::/10 old site-local
           a[0] == 0xFF;                               // multicast
}

bool isFetchableSenderUrl(const QUrl& url, const QList<QUrl>& trustedOrigins) {
    // Credentials in the URL are refused before the origins are looked at, so a trusted origin
    // does not excuse them.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http") {
        return false;
    }
    // Trusted origins come before the public-host rule because they alone may use plain http or a
    // local address.
    for (const QUrl& origin : trustedOrigins) {
        if (sameOrigin(url, origin)) {
            return true;
        }
    }
    // A host name passes here whatever it resolves to; only fetchTarget looks at its addresses.
    return scheme == u"https" && !isLocalNetworkHost(url.host());
}

SenderUrlPolicy& SenderUrlPolicy::instance() {
    static SenderUrlPolicy policy;
    return policy;
}

QList<QUrl> SenderUrlPolicy::trustedOrigins() const {
    // The source is asked on every call, so a changed server configuration counts from the next
    // check on.
    QList<QUrl> out = serverOrigins_ ? serverOrigins_() : processServerOrigins();
    out.append(added_);
    return out;
}

bool SenderUrlPolicy::allows(const QUrl& url) const { return isFetchableSenderUrl(url, trustedOrigins()); }

QCoro::Task<std::optional<FetchTarget>> SenderUrlPolicy::fetchTarget(QUrl url) const {
    // One snapshot serves both the check and the origin loop, so the two cannot disagree.
    const QList<QUrl> trusted = trustedOrigins();
    if (!isFetchableSenderUrl(url, trusted)) {
        co_return std::nullopt;
    }
    // A trusted origin may live on this machine or network (the bundled
    // server); a literal address was checked above.
    for (const QUrl& origin : trusted) {
        if (sameOrigin(url, origin)) {
            co_return FetchTarget{url, {}, {}};
        }
    }
    if (isLiteralAddress(url.host())) {
        co_return FetchTarget{url, {}, {}};
    }
    // The encoded form is plain ASCII (Punycode for international names), as the Host header and
    // the certificate check need it.
    const QString name = url.host(QUrl::FullyEncoded);
    auto lookup = resolver_ ? resolver_(name) : systemLookup(name);
    const QList<QHostAddress> addresses = co_await std::move(lookup);
    if (addresses.isEmpty()) {
        co_return std::nullopt;
    }
    // Every address of the name must be public: a name that answers with a
    // public and a local address is not trusted with either.
    for (const QHostAddress& address : addresses) {
        // A scope id would appear in the text as a "%" suffix; without it the range test sees the
        // bare address.
        QHostAddress bare = address;
        bare.setScopeId({});
        if (isLocalNetworkHost(bare.toString())) {
            co_return std::nullopt;
        }
    }
    // Every address has passed by now, so the first will do.
    QHostAddress chosen = addresses.first();
    chosen.setScopeId({});
    FetchTarget target;
    target.url = url;
    target.url.setHost(chosen.toString());
    target.hostHeader = name.toUtf8();
    // The Host header carries a port only when the URL names one: port 8443 gives "name:8443", no
    // port gives "name".
    if (url.port() != -1) {
        target.hostHeader += ':' + QByteArray::number(url.port());
    }
    target.verifyName = name;
    co_return target;
}

void SenderUrlPolicy::addTrustedOrigin(const QUrl& origin) { added_.append(origin); }

void SenderUrlPolicy::removeTrustedOrigin(const QUrl& origin) {
    // Removes one match only, the latest added, so an origin added twice stays trusted until it is
    // removed twice.
    for (qsizetype i = added_.size() - 1; i >= 0; --i) {
        if (sameOrigin(added_[i], origin)) {
            added_.removeAt(i);
            break;
        }
    }
}

}  // namespace qv
