#pragma once

#include <QSet>

#include <QJsonObject>
#include <QString>
#include <optional>

#include "server_database.h"

namespace qv::server {

struct UserRecord {
    qint64 id = 0;
    QString username;
    QString displayName;
    QString avatarUrl;
    int gender = 0;  // 0 not stated, 1 male, 2 female
    QString bio;
    // May create meetings (the service's operators).
    bool isOperator = false;

    // The code others register with on this account's invitation: one per
    // account, made from its id.
    QString inviteCode() const;

    // {id, username, displayName, avatarUrl, gender, bio, myInviteCode,
    // isOperator}; the id as text.
    QJsonObject toJson() const;
};

struct DemoAccount {
    QString username;
    QString password;
    QString displayName;
};

// The accounts and login sessions of the server, in its SQLite file.
class AccountStore {
public:
    AccountStore(ServerDatabase& db, int passwordIterations);

    // The server's file, which the real-time side and the groups keep their
    // state in too.
    ServerDatabase& database() { return db_; }

    // The accounts a fresh server offers (username, password, display name).
    static QList<DemoAccount> demoAccounts();
    // Creates the demo accounts that do not exist yet.
    void seedDemoAccounts();
    // The service's official account, whose conversations are channels
    // (type 2); no one signs in to it (its password is random).
    static constexpr const char* kOfficialUsername = "quorvane_official";
    // Creates it unless it exists; its id.
    qint64 seedOfficialAccount();

    enum class CreateResult { created, usernameTaken };
    CreateResult createUser(const QString& username, const QString& password, const QString& displayName,
                            const QString& avatarUrl, int gender, const QString& bio, UserRecord* created = nullptr);

    std::optional<UserRecord> findUser(const QString& username);
    std::optional<UserRecord> userById(qint64 id);
    // The user when the password is right; nullopt for an unknown user too.
    std::optional<UserRecord> checkPassword(const QString& username, const QString& password);
    bool checkPasswordOf(qint64 userId, const QString& password);

    struct DeviceInfo {
        QString deviceId;
        QString deviceName;
        QString platform;
        QString clientVersion;
    };
    // A new bearer token for the user.
    QString createSession(qint64 userId, const DeviceInfo& device);
    std::optional<UserRecord> userForToken(const QString& token);
    void deleteSession(const QString& token);
    int sessionCount(qint64 userId);
    struct SessionRecord {
        QString token;
        QString deviceName;
        QString platform;
        qint64 createdAt = 0;
    };
    // The user's login sessions, oldest first.
    QList<SessionRecord> sessionsOf(qint64 userId);
    // The id under which a session is shown to clients: derived from the
    // token, never the token itself.
    static QString publicSessionId(const QString& token);

    // Replaces the password; other sessions than keepToken end.
    void setPassword(qint64 userId, const QString& password, const QString& keepToken);
    struct ProfileChange {
        std::optional<QString> displayName;
        std::optional<QString> bio;
        std::optional<QString> avatarUrl;
        std::optional<int> gender;
    };
    // Changes the fields that are set; an empty name keeps the username.
    void updateProfile(qint64 userId, const ProfileChange& change);
    // Removes the account and every session of it.
    void deleteUser(qint64 userId);
    // The operator mark, which every reading of the account carries: in the
    // sign-in answer, the profile and the connection's user information.
    void setOperator(qint64 userId, bool isOperator);
    bool isOperator(qint64 userId) const { return operators_.contains(userId); }

private:
    std::optional<UserRecord> readUser(Statement& stmt);

    ServerDatabase& db_;
    int iterations_;
    QSet<qint64> operators_;
};

}  // namespace qv::server
