#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "core/net/cdn_config.h"
#include "core/net/server_node.h"
#include "core/net/transport_security.h"
#include "core/net/realtime_session.h"

#include "support/qstring_printer.h"

namespace qv {
namespace {

QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

const QString kOss = QStringLiteral("https://bucket.oss-cn-east.objects.quorvane.example/config/cdn.json");
const QString kCdn = QStringLiteral("https://cdn.quorvane.example/cdn/quorvane/cdn.json");

TEST(NodeList, CandidateUrlsInTheirOrder) {
    using Opt = std::optional<QString>;
    struct Case {
        const char* name;
        Opt success, oss, failback;
        QStringList expected;
    };
    const Case cases[] = {
        {"first start", {}, {}, {}, {kOss, kCdn}},
        {"stored oss folder with trailing slash",
         {},
         QStringLiteral(" https://o.example/folder/ "),
         {},
         {QStringLiteral("https://o.example/folder/config/cdn.json"), kOss, kCdn}},
        {"stored oss with empty path",
         {},
         QStringLiteral("https://o.example"),
         QStringLiteral("https://f.example/x/CDN.JSON"),
         {QStringLiteral("https://o.example/config/cdn.json"), QStringLiteral("https://f.example/x/CDN.JSON"), kOss,
          kCdn}},
        {"success equal to the CDN URL stays last, once", kCdn, {}, {}, {kOss, kCdn}},
        {"repeats dropped", kOss, kOss, {}, {kOss, kCdn}},
        {"insecure and malformed entries dropped",
         QStringLiteral("http://plain.example/cdn.json"),
         QStringLiteral("ftp://o.example/"),
         QStringLiteral("   "),
         {kOss, kCdn}},
        {"loopback http allowed",
         QStringLiteral("http://127.0.0.1:18480/config/cdn.json"),
         {},
         {},
         {QStringLiteral("http://127.0.0.1:18480/config/cdn.json"), kOss, kCdn}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildCdnConfigCandidates(c.success, c.oss, c.failback, kOss, kCdn), c.expected) << c.name;
    }
}

TEST(NodeList, NormalisingObjectStorageUrls) {
    struct Case {
        const char* in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {"https://o.example/a/b/", QStringLiteral("https://o.example/a/b/config/cdn.json")},
        {"https://o.example", QStringLiteral("https://o.example/config/cdn.json")},
        {"https://o.example/x/Config/CDN.json", QStringLiteral("https://o.example/x/Config/CDN.json")},
        {"https://o.example/cdn.json?v=2", QStringLiteral("https://o.example/cdn.json?v=2")},
        {"HTTPS://o.example", std::nullopt},  // the prefix is compared exactly
        {"http://o.example/", std::nullopt},  // clear text off loopback
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normaliseCdnConfigUrl(QLatin1String(c.in)), c.out) << c.in;
    }
}

TEST(NodeList, EndpointBasesAndBuckets) {
    struct Case {
        const char* in;
        std::optional<QString> base;
    };
    const Case cases[] = {
        {"https://b.example/config/cdn.json?sig=1#x", QStringLiteral("https://b.example")},
        {"https://u:p@b.example:8443/root/CDN.JSON", QStringLiteral("https://u:p@b.example:8443/root")},
        {"https://b.example/media///", QStringLiteral("https://b.example/media")},
        {"  https://b.example/  ", QStringLiteral("https://b.example")},
        {"http://evil.example/config/cdn.json", std::nullopt},
        {"ws://b.example", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ossEndpointBase(QLatin1String(c.in)), c.base) << c.in;
    }
    const QString domain = ossProviderDomain();
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://my-bucket.oss-cn-north-2.") + domain),
              QStringLiteral("my-bucket"));
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://MY-BUCKET.OSS-X.") + domain.toUpper()),
              QStringLiteral("my-bucket"));
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://ab.oss-x.") + domain),
              std::nullopt);  // too short
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://-bad.oss-x.") + domain), std::nullopt);
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://bucket.oss-x.") + domain + QStringLiteral(".evil.example")),
              std::nullopt);
    EXPECT_EQ(bucketNameOfEndpoint(QStringLiteral("https://bucket.cdn.") + domain), std::nullopt);
}

TEST(NodeList, ObjectStorageFields) {
    const CdnOssFields fields = CdnOssFields::fromConfig(parse(R"({
        "oss_url": " https://b.example/config/cdn.json ",
        "oss_failback_url": "http://plain.example/",
        "oss_key_id": null, "oss_access_key_id": " ENC:A256GCM:v1:a:b:c ",
        "oss_key": "  ", "oss_access_key_secret": "ignored, the first key is present",
        "oss_failback_key_id": 42
    })"));
    EXPECT_EQ(fields.ossUrl, QStringLiteral("https://b.example/config/cdn.json"));
    EXPECT_EQ(fields.ossFailbackUrl, std::nullopt);
    EXPECT_EQ(fields.keyId, QStringLiteral("ENC:A256GCM:v1:a:b:c"));
    EXPECT_EQ(fields.keySecret, std::nullopt);
    EXPECT_EQ(fields.failbackKeyId, std::nullopt);
    EXPECT_EQ(fields.failbackKeySecret, std::nullopt);
}

TEST(NodeList, PoolFromNodesOrFromBothRegions) {
    const QList<ServerNode> unified = parseNodePool(parse(R"({
        "nodes": [{"id": "a"}, {"id": "a", "name": "again"}],
        "china": [{"id": "c"}]
    })"));
    ASSERT_EQ(unified.size(), 2);  // "nodes" alone, repeats kept
    EXPECT_EQ(unified[1].name, QStringLiteral("again"));

    const QList<ServerNode> merged = parseNodePool(parse(R"({
        "nodes": [],
        "china": [{"id": "x", "name": "china x"}, {"id": "y"}],
        "international": [{"id": "x", "name": "intl x"}, {"id": "z"}]
    })"));
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].name, QStringLiteral("china x"));
    EXPECT_EQ(merged[2].id, QStringLiteral("z"));

    const QList<ServerNode> sparse = parseNodePool(parse(R"({"international": [{"id": null}]})"));
    ASSERT_EQ(sparse.size(), 1);
    EXPECT_EQ(sparse[0].appServerUrl, QString());
    EXPECT_FALSE(sparse[0].ossPublicEndpoint.has_value());

    for (const char* bad : {R"({"nodes": {"id": "a"}})", R"({"nodes": ["a"]})", R"({"china": "x"})",
                            R"({"nodes": [{"id": 7}]})", R"({"international": [{"speedTestUrl": []}]})"}) {
        EXPECT_THROW(parseNodePool(parse(bad)), NodeListFormatError) << bad;
    }
}

TEST(NodeList, ServerNodeJsonAndKinds) {
    ServerNode node;
    node.id = QStringLiteral("n");
    node.appServerUrl = QStringLiteral("https://api.example/appserver");
    node.websocketUrl = QStringLiteral("https://TEST.example/ws");
    EXPECT_EQ(ServerNode::fromJson(node.toJson()), node);
    EXPECT_TRUE(node.toJson().value("ossPublicEndpoint").isNull());
    EXPECT_EQ(node.toJson().keys().size(), 7);
    EXPECT_TRUE(node.isTestNode());
    node.websocketUrl = QStringLiteral("wss://api.example/ws");
    EXPECT_FALSE(node.isTestNode());
    EXPECT_TRUE(node.insecureUrl().isEmpty());
    node.speedTestUrl = QStringLiteral("http://api.example/ping");
    EXPECT_EQ(node.insecureUrl(), node.speedTestUrl);

    const ServerNode builtin = builtinFallbackNode();
    EXPECT_EQ(builtin.id, QStringLiteral("builtin-quorvane-primary"));
    EXPECT_EQ(builtin.name, QStringLiteral("默认节点"));
    EXPECT_TRUE(builtin.appServerUrl.endsWith(QStringLiteral("/appserver")));
    EXPECT_TRUE(builtin.speedTestUrl.endsWith(QStringLiteral("/appserver/ping")));
    EXPECT_TRUE(builtin.insecureUrl().isEmpty());
}

TEST(NodeList, WebSocketUrls) {
    struct Case {
        const char* node;
        const char* full;
    };
    const Case cases[] = {
        {"http://h.example:81/ws/v3", "ws://h.example:81/ws/v3"},
        {"https://h.example/ws", "wss://h.example/ws/v3"},
        {"https://h.example/ws/V3", "wss://h.example/ws/V3/v3"},
        {"wss://h.example/socket", "wss://h.example/socket/v3"},
        {"https://h.example/v3/v3", "wss://h.example/v3/v3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wsFullUrlForBase(websocketUrlForNode(QLatin1String(c.node))), QLatin1String(c.full)) << c.node;
    }
}

TEST(NodeList, TransportRule) {
    for (const char* ok : {"https://a.example", "wss://a.example/x", "http://127.0.0.1:1/x", "http://127.8.9.1/",
                           "ws://localhost:5/v3", "http://[::1]:80/"}) {
        EXPECT_TRUE(isAllowedTransportUrl(QLatin1String(ok))) << ok;
    }
    for (const char* refused : {"http://a.example", "ws://10.0.0.1/v3", "ftp://127.0.0.1/", "https://", "",
                                "http://127.0.0.1.evil.example/"}) {
        EXPECT_FALSE(isAllowedTransportUrl(QLatin1String(refused))) << refused;
    }
}

// A random JSON value of a random type.
QJsonValue randomValue(QRandomGenerator& random, int depth = 0) {
    switch (random.bounded(depth > 2 ? 5 : 7)) {
        case 0:
            return QJsonValue();
        case 1:
            return random.bounded(2) == 1;
        case 2:
            return random.bounded(-1000000, 1000000) * 1.5;
        case 3:
            return QStringLiteral("https://x.example/") + QString::number(random.bounded(100));
        case 4:
            return QString(random.bounded(3), QChar(0xD800));  // lone surrogates
        case 5:
            return QJsonArray{randomValue(random, depth + 1), randomValue(random, depth + 1)};
        default:
            return QJsonObject{{QStringLiteral("id"), randomValue(random, depth + 1)}};
    }
}

// Replaces one value somewhere in the document by a value of a random type.
QJsonValue mutate(const QJsonValue& value, QRandomGenerator& random) {
    if (random.bounded(4) == 0) {
        return randomValue(random);
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        const QStringList keys = object.keys();
        if (!keys.isEmpty()) {
            const QString key = keys[random.bounded(static_cast<int>(keys.size()))];
            object.insert(key, mutate(object.value(key), random));
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        if (!array.isEmpty()) {
            const int at = random.bounded(static_cast<int>(array.size()));
            array.replace(at, mutate(array.at(at), random));
        }
        return array;
    }
    return randomValue(random);
}

TEST(NodeList, MangledListsParseOrFailCleanly) {
    const QByteArray seed =
        R"({"nodes":[{"id":"a","name":"A","appServerUrl":"https://a.example/appserver",
        "websocketUrl":"https://a.example/ws","baseUrl":"https://a.example","speedTestUrl":"https://a.example/ping",
        "ossPublicEndpoint":null}],"china":[{"id":"c"}],"international":[{"id":"i"}],
        "oss_url":"https://b.oss-x.objects.quorvane.example/config/cdn.json","oss_key_id":"ENC:A256GCM:v1:a:b:c"})";
    const QByteArray alphabet = "{}[]\":,0123456789nulltruefalse \\/.-abcxyz\xff\x00";
    QRandomGenerator random(20240611);
    int parsed = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = seed;
        const int edits = 1 + random.bounded(8);
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const int at = random.bounded(static_cast<int>(input.size()));
            switch (random.bounded(3)) {
                case 0:
                    input[at] = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
                    break;
                case 1:
                    input.insert(at, alphabet[random.bounded(static_cast<int>(alphabet.size()))]);
                    break;
                default:
                    input.remove(at, 1 + random.bounded(4));
                    break;
            }
        }
        QJsonDocument doc = QJsonDocument::fromJson(input);
        if (!doc.isObject()) {
            // Broken syntax: mangle the structure of the good list instead.
            doc = QJsonDocument::fromJson(seed);
            QJsonValue value = doc.object();
            for (int e = 0; e < edits; ++e) {
                value = mutate(value, random);
            }
            if (!value.isObject()) {
                continue;
            }
            doc = QJsonDocument(value.toObject());
        }
        const QJsonObject config = doc.object();
        try {
            for (const ServerNode& node : parseNodePool(config)) {
                (void)node.insecureUrl();
                (void)node.isTestNode();
                (void)websocketUrlForNode(node.websocketUrl);
            }
            ++parsed;
        } catch (const NodeListFormatError&) {
            ++refused;
        }
        const CdnOssFields fields = CdnOssFields::fromConfig(config);
        for (const auto& url : {fields.ossUrl, fields.ossFailbackUrl}) {
            if (url) {
                if (const auto base = ossEndpointBase(*url)) {
                    (void)bucketNameOfEndpoint(*base);
                }
                (void)normaliseCdnConfigUrl(*url);
            }
        }
    }
    EXPECT_GT(parsed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace qv
