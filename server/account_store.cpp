/*
 * Keeps users and their sign-in sessions in the server's database and tells which user a name,
 * password or token belongs to. The user lookups select the same six columns in the same order and
 * share one row reader, which adds the operator flag from a set held in memory. A password is
 * stored as salt, hash and iteration count, so a check works from the row's own values. Changing a
 * password ends the user's other sessions, and deleting a user ends them all, each in one
 * transaction with the change itself.
 */
#include "account_store.h"

#include <QUuid>

#include <QCryptographicHash>
#include <QDateTime>

#include "password_hash.h"
#include "server_values.h"

namespace qv::server {
// The id goes out as a string, since a reader that holds JSON numbers as doubles would lose
// exactness above 2^53. An empty avatar becomes JSON null, while an empty bio stays an empty
// string.
QJsonObject UserRecord::toJson() const {
    return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("avatarUrl"), avatarUrl.isEmpty() ? QJsonValue() : QJsonValue(avatarUrl)},
                       {QStringLiteral("gender"), gender},
                       {QStringLiteral("bio"), bio},
                       {QStringLiteral("myInviteCode"), inviteCode()},
                       {QStringLiteral("isOperator"), isOperator}};
}

// Derived from the id and stored nowhere. The id is padded to six digits and never cut: 42 gives
// QV000042, and 1234567 gives QV1234567.
QString UserRecord::inviteCode() const { return QStringLiteral("QV%1").arg(id, 6, 10, QLatin1Char('0')); }

AccountStore::AccountStore(ServerDatabase& db, int passwordIterations) : db_(db), iterations_(passwordIterations) {}

QList<DemoAccount> AccountStore::demoAccounts() {
    return {
        {QStringLiteral("demo1"), QStringLiteral("demo1234"), QStringLiteral("演示用户一")},
        {QStringLiteral("demo2"), QStringLiteral("demo1234"), QStringLiteral("演示用户二")},
        {QStringLiteral("demo3"), QStringLiteral("demo1234"), QStringLiteral("演示用户三")},
    };
}

// Names already present are skipped, so a repeated call adds nothing and leaves a changed password
// or profile as it is.
void AccountStore::seedDemoAccounts() {
    for (const DemoAccount& account : demoAccounts()) {
        if (!findUser(account.username)) {
            createUser(account.username, account.password, account.displayName, QString(), 0, QString());
        }
    }
}

// Returns the account's id whether it was found or just made. The password is a fresh UUID of
// which only the hash is kept, so the caller never learns it.
qint64 AccountStore::seedOfficialAccount() {
    const QString username = QString::fromLatin1(kOfficialUsername);
    if (const auto existing = findUser(username)) {
        return existing->id;
    }
    UserRecord created;
    createUser(username, QUuid::createUuid().toString(QUuid::Id128), QStringLiteral("Quorvane 官方"), QString(), 0,
               QStringLiteral("官方公众号：产品消息与使用提示"), &created);
    return created.id;
}

// The name is looked up before the costly hash, so a taken name returns early and leaves the
// output record untouched. That pointer may be null.
AccountStore::CreateResult AccountStore::createUser(const QString& username, const QString& password,
                                                    const QString& displayName, const QString& avatarUrl, int gender,
                                                    const QString& bio, UserRecord* created) {
    if (findUser(username)) {
        return CreateResult::usernameTaken;
    }
    const PasswordHash hash = hashPassword(password, iterations_);
    Statement insert = db_.prepare(
        "INSERT INTO users (username, display_name, avatar_url, gender, bio, password_salt, "
        "password_hash,"
        " password_iterations, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // An empty display name falls back to the username. An empty avatar or bio is passed as a null
    // QVariant instead of empty text, as in updateProfile.
    insert.bind(1, username)
        .bind(2, displayName.isEmpty() ? username : displayName)
        .bind(3, avatarUrl.isEmpty() ? QVariant() : QVariant(avatarUrl))
        .bind(4, gender)
        .bind(5, bio.isEmpty() ? QVariant() : QVariant(bio))
        .bind(6, hash.salt)
        .bind(7, hash.hash)
        .bind(8, hash.iterations)
        .bind(9, nowMs());
    insert.run();
    // Read back by the id of the insert just run, so the caller sees the stored values, fallback
    // name included. Another insert in between would change that id.
    if (created) {
        *created = *userById(db_.lastInsertId());
    }
    return CreateResult::created;
}

// Columns are read by position: id, username, display name, avatar, gender, bio. A change of that
// order has to be made here and in all three queries that end in this reader.
std::optional<UserRecord> AccountStore::readUser(Statement& stmt) {
    if (!stmt.step()) {
        return std::nullopt;
    }
    UserRecord user;
    user.id = stmt.columnInt(0);
    user.username = stmt.columnText(1);
    user.displayName = stmt.columnText(2);
    user.avatarUrl = stmt.columnText(3);
    user.gender = static_cast<int>(stmt.columnInt(4));
    user.bio = stmt.columnText(5);
    user.isOperator = operators_.contains(user.id);
    return user;
}

// Changes only the set in memory, not the users table. The next lookup shows the new flag, but
// records already handed out keep the old one.
void AccountStore::setOperator(qint64 userId, bool isOperator) {
    if (isOperator) {
        operators_.insert(userId);
    } else {
        operators_.remove(userId);
    }
}

std::optional<UserRecord> AccountStore::findUser(const QString& username) {
    Statement stmt =
        db_.prepare("SELECT id, username, display_name, avatar_url, gender, bio FROM users WHERE username = ?1");
    stmt.bind(1, username);
    return readUser(stmt);
}

std::optional<UserRecord> AccountStore::userById(qint64 id) {
    Statement stmt = db_.prepare("SELECT id, username, display_name, avatar_url, gender, bio FROM users WHERE id = ?1");
    stmt.bind(1, id);
    return readUser(stmt);
}

// An unknown name and a wrong password give the same empty result.
std::optional<UserRecord> AccountStore::checkPassword(const QString& username, const QString& password) {
    const std::optional<UserRecord> user = findUser(username);
    if (!user || !checkPasswordOf(user->id, password)) {
        return std::nullopt;
    }
    return user;
}

bool AccountStore::checkPasswordOf(qint64 userId, const QString& password) {
    Statement stmt = db_.prepare("SELECT password_salt, password_hash, password_iterations FROM users WHERE id = ?1");
    stmt.bind(1, userId);
    if (!stmt.step()) {
        return false;
    }
    // The row's own iteration count is used, not the store's current setting, so accounts hashed
    // under another count can still sign in.
    const PasswordHash stored{stmt.columnBytes(0), stmt.columnBytes(1), static_cast<int>(stmt.columnInt(2))};
    return verifyPassword(password, stored);
}

// Each call adds a row, so a user can hold several sessions at once, even from one device.
QString AccountStore::createSession(qint64 userId, const DeviceInfo& device) {
    const QString token = randomHex(32);
    Statement stmt = db_.prepare(
        "INSERT INTO sessions (token, user_id, device_id, device_name, platform, client_version, "
        "created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    stmt.bind(1, token)
        .bind(2, userId)
        .bind(3, device.deviceId)
        .bind(4, device.deviceName)
        .bind(5, device.platform)
        .bind(6, device.clientVersion)
        .bind(7, nowMs());
    stmt.run();
    return token;
}

std::optional<UserRecord> AccountStore::userForToken(const QString& token) {
    if (token.isEmpty()) {
        return std::nullopt;
    }
    // The inner join yields no row for a session whose user is gone, so such a token gives no
    // user.
    Statement stmt = db_.prepare(
        "SELECT u.id, u.username, u.display_name, u.avatar_url, u.gender, u.bio FROM sessions s JOIN users u ON "
        "u.id = s.user_id"
        " WHERE s.token = ?1");
    stmt.bind(1, token);
    return readUser(stmt);
}

void AccountStore::deleteSession(const QString& token) {
    Statement stmt = db_.prepare("DELETE FROM sessions WHERE token = ?1");
    stmt.bind(1, token);
    stmt.run();
}

int AccountStore::sessionCount(qint64 userId) {
    Statement stmt = db_.prepare("SELECT COUNT(*) FROM sessions WHERE user_id = ?1");
    stmt.bind(1, userId);
    return stmt.step() ? static_cast<int>(stmt.columnInt(0)) : 0;
}

// Oldest first. The token settles the order of sessions with equal creation times, so the list
// stays the same between calls.
QList<AccountStore::SessionRecord> AccountStore::sessionsOf(qint64 userId) {
    Statement stmt = db_.prepare(
        "SELECT token, device_name, platform, created_at FROM sessions WHERE user_id = ?1 ORDER BY created_at, token");
    stmt.bind(1, userId);
    QList<SessionRecord> out;
    while (stmt.step()) {
        out.append({stmt.columnText(0), stmt.columnText(1), stmt.columnText(2), stmt.columnInt(3)});
    }
    return out;
}

// The first 24 of the SHA-256's 64 hex digits name a session without showing its token. The name
// is the same on each call and is not stored here, so finding its session means hashing the tokens
// from sessionsOf.
QString AccountStore::publicSessionId(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

void AccountStore::setPassword(qint64 userId, const QString& password, const QString& keepToken) {
    // Hashed before the transaction opens, so the slow work does not lengthen it.
    const PasswordHash hash = hashPassword(password, iterations_);
    db_.transaction([&] {
        Statement update = db_.prepare(
            "UPDATE users SET password_salt = ?1, password_hash = ?2, password_iterations = ?3 "
            "WHERE id = ?4");
        update.bind(1, hash.salt).bind(2, hash.hash).bind(3, hash.iterations).bind(4, userId);
        update.run();
        Statement others = db_.prepare("DELETE FROM sessions WHERE user_id = ?1 AND token <> ?2");
        others.bind(1, userId).bind(2, keepToken);
        others.run();
    });
}

// An unset field is left alone, while a set but empty text clears the bio or avatar. All fields
// given are written together or not at all.
void AccountStore::updateProfile(qint64 userId, const ProfileChange& change) {
    db_.transaction([&] {
        if (change.displayName) {
            // The fallback is taken from the row itself, so no read is needed first: an empty name
            // for demo1 stores "demo1".
            Statement stmt = db_.prepare(
                "UPDATE users SET display_name = CASE WHEN ?1 = '' THEN username ELSE ?1 END WHERE id = ?2");
            stmt.bind(1, *change.displayName).bind(2, userId);
            stmt.run();
        }
        if (change.bio) {
            Statement stmt = db_.prepare("UPDATE users SET bio = ?1 WHERE id = ?2");
            stmt.bind(1, change.bio->isEmpty() ? QVariant() : QVariant(*change.bio)).bind(2, userId);
            stmt.run();
        }
        if (change.avatarUrl) {
            Statement stmt = db_.prepare("UPDATE users SET avatar_url = ?1 WHERE id = ?2");
            stmt.bind(1, change.avatarUrl->isEmpty() ? QVariant() : QVariant(*change.avatarUrl)).bind(2, userId);
            stmt.run();
        }
        if (change.gender) {
            Statement stmt = db_.prepare("UPDATE users SET gender = ?1 WHERE id = ?2");
            stmt.bind(1, *change.gender).bind(2, userId);
            stmt.run();
        }
    });
}

// Sessions go first, so no step leaves a session row pointing at a missing user.
void AccountStore::deleteUser(qint64 userId) {
    db_.transaction([&] {
        Statement sessions = db_.prepare("DELETE FROM sessions WHERE user_id = ?1");
        sessions.bind(1, userId);
        sessions.run();
        Statement user = db_.prepare("DELETE FROM users WHERE id = ?1");
        user.bind(1, userId);
        user.run();
    });
}

}  // namespace qv::server
