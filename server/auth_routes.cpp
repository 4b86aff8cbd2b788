// The account endpoints: register, login, logout, password change and
// account deletion.

#include <QRegularExpression>

#include "account_store.h"
#include "avatar_picture.h"
#include "local_server.h"
#include "media_store.h"
#include "request_body.h"
#include "routes.h"
#include "server_control.h"
#include "server_values.h"

namespace qv::server {
namespace {

// Joined once at start-up from the server's API base path, so the five routes registered at the
// end differ only in their last segment.
const QString kAuthApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/auth/");

// The rule the registration page checks, and no other: at least 3
// characters, only ASCII letters, digits and underscores (the name arrives
// trimmed); a password of at least 6 characters, any characters.
bool validUsername(const QString& name) {
    // Compiled on the first call and kept. The anchoring makes the whole name match: without it
    // "a-bcd" would pass on the strength of its "bcd".
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_]{3,}")));
    return pattern.match(name).hasMatch();
}

// Shared by registration and password change, so both hold to the same minimum. The size counts
// UTF-16 units, and the password is measured untrimmed, so blanks at its ends count.
bool validPassword(const QString& password) { return password.size() >= 6; }

// Runs every check before the first write, so a refused request leaves no account and no picture
// behind. The order of the checks decides which error a request with several faults gets: body,
// username, password, profile, invitation code, and last the name being taken.
ServerResponse registerUser(LocalServer& server, const ServerRequest& request) {
    BodyReader body(request);
    // Trimmed before the check because the pattern admits no blanks; login trims in the same way,
    // so a name typed with a stray blank finds the same account.
    const QString username = body.requiredString("username").trimmed();
    const QString password = body.requiredString("password");
    const QString inviteCode = body.string("inviteCode").trimmed();
    const QString displayName = body.string("displayName").trimmed();
    const QString avatarUrl = body.string("avatarUrl").trimmed();
    // Stays at 64 bits until its range has been checked. Cast to int any earlier, 4294967297 would
    // wrap to 1 and pass as a stated gender.
    const qint64 gender = body.integer("gender", 0);  // 0 not stated, 1 male, 2 female
    const QString bio = body.string("bio");
    if (!body.ok()) {
        return body.errorResponse();
    }
    if (!validUsername(username)) {
        return ServerResponse::error(400, QStringLiteral("用户名至少需要 3 个字符，且只能包含英文字母、数字和下划线"),
                                     QStringLiteral("INVALID_USERNAME"));
    }
    if (!validPassword(password)) {
        return ServerResponse::error(400, QStringLiteral("密码至少需要 6 个字符"), QStringLiteral("INVALID_PASSWORD"));
    }
    // The limits themselves are allowed: a name of 50 and a bio of 500 pass, 51 or 501 do not.
    // Empty texts pass too, since both fields are optional.
    if (displayName.size() > 50 || bio.size() > 500 || gender < 0 || gender > 2) {
        return ServerResponse::error(400, QStringLiteral("资料内容不合法"), QStringLiteral("INVALID_PROFILE"));
    }
    const RegisterConfig& config = server.control().registerConfig();
    // The code matters only while the configuration demands one; otherwise a missing or unknown
    // code is ignored. It is compared here, not used up.
    if (config.inviteCodeRequired && !config.inviteCodes.contains(inviteCode)) {
        return ServerResponse::error(400, QStringLiteral("邀请码无效"), QStringLiteral("INVALID_INVITE_CODE"));
    }
    UserRecord created;
    // The creation itself reports a taken name, so no separate lookup comes first. It also fills
    // created, whose id the picture below needs.
    if (server.accounts().createUser(username, password, displayName, avatarUrl, static_cast<int>(gender), bio,
                                     &created) == AccountStore::CreateResult::usernameTaken) {
        return ServerResponse::error(409, QStringLiteral("用户名已存在"), QStringLiteral("USERNAME_TAKEN"));
    }
    if (avatarUrl.isEmpty()) {
        // A picture of its own, from this server's object storage, so that
        // the account never points at a host the machine cannot reach.
        const QString bucket = QStringLiteral("avatars");
        // The key needs the account's id, so the picture can only follow the creation. Account 42
        // gets the object "u42.png" in the bucket "avatars", and the address stored below must
        // name the same bucket and key.
        const QString key = QStringLiteral("u%1.png").arg(created.id);
        server.media().putObject(bucket, key, drawnAvatarPng(QString::number(created.id) + username), "image/png");
        // Only the address is set in this change; the other fields stay unset, which leaves them
        // as createUser stored them.
        AccountStore::ProfileChange change;
        change.avatarUrl = server.origin() + QLatin1String(MediaStore::kBucketPath) + bucket + QLatin1Char('/') + key;
        server.accounts().updateProfile(created.id, change);
        // The update went to the store, not to this copy. Without this line the answer would still
        // carry an empty picture address.
        created.avatarUrl = *change.avatarUrl;
    }
    // The answer holds the profile but no token: registering does not sign in, and the client has
    // to call login next.
    return ServerResponse::ok(created.toJson(), QStringLiteral("注册成功"));
}

// Checks the credentials, then opens a session for the device described in the body. Each
// successful call makes a session of its own, so one account can be signed in on several devices.
ServerResponse login(LocalServer& server, const ServerRequest& request) {
    BodyReader body(request);
    const QString username = body.requiredString("username").trimmed();
    const QString password = body.requiredString("password");
    AccountStore::DeviceInfo device;
    // The device fields are optional and are cut rather than refused: of a device name of 60
    // characters the first 50 reach the session.
    device.deviceId = body.string("deviceId").left(128);
    device.deviceName = body.string("deviceName").left(50);
    device.platform = body.string("platform").left(32);
    device.clientVersion = body.string("clientVersion").left(50);
    if (!body.ok()) {
        return body.errorResponse();
    }
    const std::optional<UserRecord> user = server.accounts().checkPassword(username, password);
    // An unknown name and a wrong password get the same answer, because checkPassword returns
    // nothing in both cases.
    if (!user) {
        return ServerResponse::error(401, QStringLiteral("用户名或密码错误"), QStringLiteral("INVALID_CREDENTIALS"));
    }
    const QString token = server.accounts().createSession(user->id, device);
    return ServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("message"), QStringLiteral("登录成功")},
                                                 {QStringLiteral("token"), token},
                                                 {QStringLiteral("user"), user->toJson()}});
}

// Ends the one session whose token came with the request; the account's other sessions stay. The
// token must still belong to a user, so repeating a logout gets the unauthorized answer.
ServerResponse logout(LocalServer& server, const ServerRequest& request) {
    const QString token = request.bearerToken();
    if (!server.accounts().userForToken(token)) {
        return unauthorized();
    }
    server.accounts().deleteSession(token);
    return ServerResponse::ok(QJsonValue(), QStringLiteral("已退出登录"));
}

// Needs both a valid token and the old password. The old password is checked before the length of
// the new one, so a request wrong in both is told WRONG_PASSWORD.
ServerResponse changePassword(LocalServer& server, const ServerRequest& request) {
    const QString token = request.bearerToken();
    const std::optional<UserRecord> user = server.accounts().userForToken(token);
    if (!user) {
        return unauthorized();
    }
    BodyReader body(request);
    const QString oldPassword = body.requiredString("oldPassword");
    const QString newPassword = body.requiredString("newPassword");
    if (!body.ok()) {
        return body.errorResponse();
    }
    // A wrong old password is a refusal of this request, not an expired
    // session: it must never answer 401, which would sign the client out.
    if (!server.accounts().checkPasswordOf(user->id, oldPassword)) {
        return ServerResponse::error(400, QStringLiteral("原密码错误"), QStringLiteral("WRONG_PASSWORD"));
    }
    if (!validPassword(newPassword)) {
        return ServerResponse::error(400, QStringLiteral("密码至少需要 6 个字符"), QStringLiteral("INVALID_PASSWORD"));
    }
    // The request's own token is passed along so that this session survives while the account's
    // others end.
    server.accounts().setPassword(user->id, newPassword, token);
    return ServerResponse::ok(QJsonValue(), QStringLiteral("密码修改成功"));
}

// The token alone is not enough: the password has to be given again. A wrong one answers 400, as
// in changePassword, so the client stays signed in.
ServerResponse deleteAccount(LocalServer& server, const ServerRequest& request) {
    const std::optional<UserRecord> user = server.accounts().userForToken(request.bearerToken());
    if (!user) {
        return unauthorized();
    }
    BodyReader body(request);
    const QString password = body.requiredString("password");
    if (!body.ok()) {
        return body.errorResponse();
    }
    if (!server.accounts().checkPasswordOf(user->id, password)) {
        return ServerResponse::error(400, QStringLiteral("密码错误"), QStringLiteral("WRONG_PASSWORD"));
    }
    // This ends the account's sessions as well, the one making the request included, so no
    // deleteSession call is needed.
    server.accounts().deleteUser(user->id);
    return ServerResponse::ok(QJsonValue(), QStringLiteral("账号已注销"));
}

}  // namespace

// The handlers hold a bare pointer to the server, which must therefore exist for as long as a
// route can be called.
void registerAuthRoutes(LocalServer& server) {
    LocalServer* s = &server;
    server.addRoute("POST", kAuthApi + QStringLiteral("register"),
                    [s](const ServerRequest& r) { return registerUser(*s, r); });
    server.addRoute("POST", kAuthApi + QStringLiteral("login"), [s](const ServerRequest& r) { return login(*s, r); });
    server.addRoute("POST", kAuthApi + QStringLiteral("logout"), [s](const ServerRequest& r) { return logout(*s, r); });
    server.addRoute("POST", kAuthApi + QStringLiteral("change-password"),
                    [s](const ServerRequest& r) { return changePassword(*s, r); });
    // A DELETE that carries a body: deleteAccount reads the password from it.
    server.addRoute("DELETE", kAuthApi + QStringLiteral("delete-account"),
                    [s](const ServerRequest& r) { return deleteAccount(*s, r); });
}

}  // namespace qv::server
