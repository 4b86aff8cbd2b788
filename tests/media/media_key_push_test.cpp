/*
 * Follows one media key push from the test server through a signed-in WsClient and
 * WsMediaKeyPushes into MediaKeyService, then reads the protected storage to see what was kept.
 * The client must be authenticated and the pushes attached before the event is sent.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "im/ws/media_key_pushes.h"
#include "im/ws/ws_test_support.h"
#include "media/media_key_service.h"
#include "media/media_key_storage.h"

namespace qv {
namespace {

class MediaKeyPushTest : public test::WsFixture {};

// A key set pushed over the real socket reaches the key service through
// the connection's pushes, replaces its keys and is stored protected.
TEST_F(MediaKeyPushTest, APushOverTheSocketChangesTheKeysAndTheirStoredForm) {
    const test::WsAccount account = makeAccount("pusher");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));

    // Without an HTTP client the service cannot ask a server, so the keys it ends up with must
    // come from the push.
    MediaKeyService service(nullptr, std::make_shared<DeviceMediaKeyStorage>());
    WsMediaKeyPushes pushes(client);
    service.attachPushes(pushes);
    const QString keyB64 = QString::fromLatin1(QByteArray(32, 'z').toBase64());
    realtime->pushEvent(
        account.userId,
        {{"type", "media_keys_push"},
         {"data", QVariantMap{{"currentKeyId", "w1"},
                              {"alg", "AES-256-GCM"},
                              {"keys", QVariantList{QVariantMap{{"keyId", "w1"}, {"keyB64", keyB64}}}}}}});
    // The push arrives asynchronously, so the test waits for its effect before it looks at the ids
    // and the storage.
    ASSERT_TRUE(test::waitUntil([&] { return service.currentKeyId() == QStringLiteral("w1"); }));
    EXPECT_EQ(service.keyIds(), QStringList({"w1"}));
    const auto text = SecureStorage::instance().readEntry(MediaKeyService::kStorageKey);
    ASSERT_TRUE(text.has_value());
    const QJsonObject stored = QJsonDocument::fromJson(text->toUtf8()).object();
    // Pushed keys come as a list of entries but are stored as an object from id to key.
    EXPECT_EQ(stored.value("keys").toObject().value("w1").toString(), keyB64);
    EXPECT_EQ(stored.value("currentKeyId").toString(), "w1");
}

}  // namespace
}  // namespace qv
