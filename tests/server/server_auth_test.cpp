/*
 * Drives the server's account endpoints over HTTP and checks replies, sessions and stored
 * accounts. Each test starts its own ServerFixture; the helpers post JSON to it and log in, and
 * some tests also reach into the running server's account store, configuration or database. Tests
 * of persistence run two fixtures one after the other on the same state directory, which therefore
 * has to outlive both.
 */
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "account_store.h"
#include "server/support/server_fixture.h"
#include "server_database.h"

using qv::test::PlainReply;
using qv::test::plainRequest;
using qv::test::ServerFixture;

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

PlainReply post(ServerFixture& s, const QString& path, const QJsonObject& body, const QString& token = {}) {
    QList<QPair<QByteArray, QByteArray>> headers;
    // An empty token sends no Authorization header at all, which is how the tests make an
    // unauthenticated request.
    if (!token.isEmpty()) {
        headers.append({"Authorization", "Bearer " + token.toUtf8()});
    }
    return plainRequest("POST", s.api(path), json(body), headers);
}

// Returns the session token, or an empty string for any status other than 200, so callers test for
// a refused login with isEmpty(). Each call opens a further session, although the device id is the
// same.
QString login(ServerFixture& s, const QString& user, const QString& password) {
    const PlainReply reply =
        post(s, QStringLiteral("/api/auth/login"), {{"username", user}, {"password", password}, {"deviceId", "dev-1"}});
    return reply.status == 200 ? reply.json().value("token").toString() : QString();
}

}  // namespace

TEST(ServerAuth, DemoAccountsLogInAndGetTheirProfile) {
    ServerFixture s;
    for (const qv::server::DemoAccount& demo : qv::server::AccountStore::demoAccounts()) {
        const PlainReply reply =
            post(s, QStringLiteral("/api/auth/login"), {{"username", demo.username}, {"password", demo.password}});
        ASSERT_EQ(reply.status, 200) << reply.body.constData();
        const QJsonObject body = reply.json();
        EXPECT_TRUE(body.value("success").toBool());
        EXPECT_EQ(body.value("token").toString().size(), 64);
        const QJsonObject user = body.value("user").toObject();
        EXPECT_EQ(user.value("username").toString(), demo.username);
        EXPECT_EQ(user.value("displayName").toString(), demo.displayName);
        EXPECT_TRUE(user.value("id").isString());
        // The picture is this server's own, a PNG (the client draws no SVG).
        const QString avatar = user.value("avatarUrl").toString();
        // The URL must carry the address of this very fixture, because the picture is fetched from
        // it next.
        ASSERT_EQ(avatar, s.url(QStringLiteral("/oss/avatars/%1.png").arg(demo.username)));
        const PlainReply picture = plainRequest("GET", avatar);
        EXPECT_EQ(picture.status, 200);
        EXPECT_EQ(picture.header("Content-Type"), QByteArray("image/png"));
        // The content type is only a claim by the server, so the body is also checked for the
        // eight-byte PNG signature.
        EXPECT_TRUE(picture.body.startsWith("\x89PNG\r\n\x1a\n")) << picture.body.left(16).toHex().constData();
    }
}

TEST(ServerAuth, DemoPicturesFollowTheServersAddressOnAKeptStateAndKeepAChosenOne) {
    QTemporaryDir state;
    auto options = ServerFixture::defaultOptions();
    options.stateDir = state.path();
    const QString chosen = QStringLiteral("https://cdn.example/me.jpg");
    {
        // The inner scope shuts the first server down before the second one opens the same state
        // directory.
        ServerFixture s(options);
        auto& accounts = s.server().accounts();
        // demo1's picture as an earlier run on another port named it.
        qv::server::AccountStore::ProfileChange stale;
        stale.avatarUrl = QStringLiteral("http://127.0.0.1:1/oss/avatars/demo1.png");
        accounts.updateProfile(accounts.findUser(QStringLiteral("demo1"))->id, stale);
        qv::server::AccountStore::ProfileChange own;
        own.avatarUrl = chosen;
        accounts.updateProfile(accounts.findUser(QStringLiteral("demo2"))->id, own);
    }
    ServerFixture again(options);
    auto& accounts = again.server().accounts();
    // The stored URL named the demo picture at an old address, so the restarted server is expected
    // to replace it with its own. The picture demo2 chose lies on another host and has to survive
    // the restart.
    EXPECT_EQ(accounts.findUser(QStringLiteral("demo1"))->avatarUrl,
              again.url(QStringLiteral("/oss/avatars/demo1.png")));
    EXPECT_EQ(accounts.findUser(QStringLiteral("demo2"))->avatarUrl, chosen);
    EXPECT_EQ(plainRequest("GET", again.url(QStringLiteral("/oss/avatars/demo1.png"))).status, 200);
}

// The user's information carries what the profile page edits, the own
// invite code (one per account) and the operator mark; an edit shows in
// the next reading.
TEST(ServerAuth, TheUserRecordCarriesGenderBioAndTheInviteCode) {
    ServerFixture s;
    auto& accounts = s.server().accounts();
    const qint64 demo1 = accounts.findUser(QStringLiteral("demo1"))->id;
    const qint64 demo2 = accounts.findUser(QStringLiteral("demo2"))->id;
    QJsonObject info = accounts.userById(demo1)->toJson();
    // The fallback of -1 tells a missing field from a real 0, and the "absent" fallback below does
    // the same for an empty bio.
    EXPECT_EQ(info.value("gender").toInt(-1), 0) << "not stated until the user says";
    EXPECT_EQ(info.value("bio").toString(QStringLiteral("absent")), QString());
    // Checked for its type first, because toBool() would also give false if the field were
    // missing.
    EXPECT_TRUE(info.value("isOperator").isBool());
    EXPECT_FALSE(info.value("isOperator").toBool());
    const QString code = info.value("myInviteCode").toString();
    EXPECT_FALSE(code.isEmpty());
    // A second reading must give the same code, which rules out one generated afresh for each
    // record.
    EXPECT_EQ(accounts.userById(demo1)->toJson().value("myInviteCode").toString(), code);
    EXPECT_NE(accounts.userById(demo2)->toJson().value("myInviteCode").toString(), code);

    qv::server::AccountStore::ProfileChange change;
    change.gender = 1;
    change.bio = QStringLiteral("新签名");
    accounts.updateProfile(demo1, change);
    // Reads the account again by name, so the values come from the store and not from the record
    // fetched before the change.
    info = accounts.findUser(QStringLiteral("demo1"))->toJson();
    EXPECT_EQ(info.value("gender").toInt(-1), 1);
    EXPECT_EQ(info.value("bio").toString(), QStringLiteral("新签名"));
}

TEST(ServerAuth, RegisterLoginChangePasswordLogoutAndDelete) {
    ServerFixture s;
    // The optional fields are sent as explicit JSON nulls, which the server has to accept like
    // absent ones.
    PlainReply reply = post(s, QStringLiteral("/api/auth/register"),
                            {{"username", "alice"},
                             {"password", "secret1"},
                             {"inviteCode", QJsonValue()},
                             {"displayName", "Alice"},
                             {"avatarUrl", QJsonValue()},
                             {"gender", 0},
                             {"bio", QJsonValue()}});
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    EXPECT_TRUE(reply.json().value("success").toBool());

    // User names are unique regardless of case, so ALICE collides with alice and gets a 409.
    reply = post(s, QStringLiteral("/api/auth/register"), {{"username", "ALICE"}, {"password", "secret1"}});
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.json().value("message").toString(), QStringLiteral("用户名已存在"));

    // Two sessions of the same account are needed: the first changes the password, and the second
    // shows what happens to the others.
    const QString first = login(s, "alice", "secret1");
    const QString second = login(s, "alice", "secret1");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);

    // A wrong old password is refused with 400, never 401 (which would sign
    // the client out).
    reply = post(s, QStringLiteral("/api/auth/change-password"), {{"oldPassword", "nope"}, {"newPassword", "secret2"}},
                 first);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json().value("code").toString(), QStringLiteral("WRONG_PASSWORD"));

    reply = post(s, QStringLiteral("/api/auth/change-password"),
                 {{"oldPassword", "secret1"}, {"newPassword", "secret2"}}, first);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(login(s, "alice", "secret1").isEmpty());
    EXPECT_FALSE(login(s, "alice", "secret2").isEmpty());
    // The other session ended with the change; the one that made it stays.
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/logout"), {}, second).status, 401);
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/logout"), {}, first).status, 200);
    // The token was used up by the logout just before, so repeating it is refused as unauthorized.
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/logout"), {}, first).status, 401);

    // The earlier sessions are over by now, so deleting the account needs a new login with the
    // changed password.
    const QString token = login(s, "alice", "secret2");
    const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + token.toUtf8()}};
    reply =
        plainRequest("DELETE", s.api(QStringLiteral("/api/auth/delete-account")), json({{"password", "bad"}}), auth);
    // A wrong password must leave both account and session intact, as the next request uses the
    // same token and has to succeed.
    EXPECT_EQ(reply.status, 400);
    reply = plainRequest("DELETE", s.api(QStringLiteral("/api/auth/delete-account")), json({{"password", "secret2"}}),
                         auth);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(login(s, "alice", "secret2").isEmpty());
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/logout"), {}, token).status, 401);
}

TEST(ServerAuth, RefusalsCarryMessageAndCode) {
    ServerFixture s;
    struct Case {
        const char* path;
        QJsonObject body;
        int status;
        const char* code;
    };
    // An unknown user and a wrong password must give the same status and code, so a reply does not
    // reveal which names exist. The last case is sent without a token and is refused for that.
    const Case cases[] = {
        {"/api/auth/login", {{"username", "demo1"}, {"password", "wrong"}}, 401, "INVALID_CREDENTIALS"},
        {"/api/auth/login", {{"username", "nobody"}, {"password", "demo1234"}}, 401, "INVALID_CREDENTIALS"},
        {"/api/auth/register", {{"username", "ab"}, {"password", "secret1"}}, 400, "INVALID_USERNAME"},
        {"/api/auth/register", {{"username", "../x"}, {"password", "secret1"}}, 400, "INVALID_USERNAME"},
        {"/api/auth/register", {{"username", "bobby"}, {"password", "123"}}, 400, "INVALID_PASSWORD"},
        {"/api/auth/change-password", {{"oldPassword", "a"}, {"newPassword", "b"}}, 401, "UNAUTHORIZED"},
    };
    for (const Case& c : cases) {
        const PlainReply reply = post(s, QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << reply.body.constData();
        const QJsonObject body = reply.json();
        // The fallback is true, so a reply without a success field fails the check instead of
        // passing as a refusal.
        EXPECT_FALSE(body.value("success").toBool(true));
        EXPECT_EQ(body.value("code").toString(), QLatin1String(c.code)) << c.path;
        EXPECT_FALSE(body.value("message").toString().isEmpty());
    }
}

TEST(ServerAuth, InviteCodeRequiredWhenConfigured) {
    ServerFixture s;
    // Changes the configuration of the running server, so it applies to the next request without a
    // restart.
    s.control().registerConfig().inviteCodeRequired = true;
    // The refused attempt must not create the account; otherwise the same name would be taken and
    // the second request would get 409 instead of 200.
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/register"), {{"username", "carol"}, {"password", "secret1"}}).status,
              400);
    EXPECT_EQ(post(s, QStringLiteral("/api/auth/register"),
                   {{"username", "carol"}, {"password", "secret1"}, {"inviteCode", "QUORVANE"}})
                  .status,
              200);
}

TEST(ServerAuth, StatePersistsAcrossRestartsWithSaltedHashes) {
    QTemporaryDir state;
    auto options = ServerFixture::defaultOptions();
    options.stateDir = state.path();
    {
        ServerFixture s(options);
        ASSERT_EQ(
            post(s, QStringLiteral("/api/auth/register"), {{"username", "dave"}, {"password", "demo1234"}}).status,
            200);
        // Same password as the demo accounts, different salt and hash.
        qv::server::Statement stmt = s.server().database().prepare(
            "SELECT COUNT(DISTINCT password_salt), COUNT(DISTINCT password_hash), COUNT(*) FROM "
            "users");
        ASSERT_TRUE(stmt.step());
        // Three demo accounts and dave make four rows. With four distinct salts and four distinct
        // hashes, no two accounts share either, even where their passwords are equal.
        EXPECT_EQ(stmt.columnInt(2), 4);
        EXPECT_EQ(stmt.columnInt(0), 4);
        EXPECT_EQ(stmt.columnInt(1), 4);
    }
    ServerFixture again(options);
    // Logging in with the password set before the restart shows that salt and hash were both
    // stored and are read back correctly.
    EXPECT_FALSE(login(again, "dave", "demo1234").isEmpty());
    qv::server::Statement count = again.server().database().prepare("SELECT COUNT(*) FROM users");
    ASSERT_TRUE(count.step());
    // Seeding again on the second start would give seven rows.
    EXPECT_EQ(count.columnInt(0), 4);  // demo accounts are not seeded twice
}
