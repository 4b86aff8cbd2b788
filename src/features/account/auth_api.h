#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// Removes every character below 32 (tab, line feed and carriage return
// included) and 127. The one rule for every password this client sends:
// passwords are never trimmed.
QString stripControlCharacters(const QString& text);

// On/off values that arrive as text: trimmed and lower-cased, "false" and
// "0" are false, every other text is true.
bool parseFlagText(const QString& text);

// The REST client of the account endpoints. Every operation goes through the
// shared HTTP client of ApiClient as it is at the moment of the call, and
// answers a result map; none throws. Passwords are sent through
// stripControlCharacters.
class AuthApi {
public:
    static AuthApi create(ApiClient* api = nullptr);

    struct Registration {
        QString username;
        QString password;
        std::optional<QString> inviteCode;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        std::optional<int> gender;
        std::optional<QString> bio;
    };
    struct ProfileUpdate {
        std::optional<QString> displayName;
        std::optional<int> gender;
        std::optional<QString> bio;
        std::optional<QString> avatarUrl;
        std::optional<QString> momentsBgUrl;
        std::optional<int> momentsVisibility;
    };

    QCoro::Task<QVariantMap> login(QString username, QString password) const;
    QCoro::Task<QVariantMap> registerUser(Registration registration) const;
    QCoro::Task<QVariantMap> deleteAccount(QString password) const;
    QCoro::Task<QVariantMap> changePassword(QString oldPassword, QString newPassword) const;
    QCoro::Task<QVariantMap> updateProfile(ProfileUpdate update) const;

    // The login request's body (device fields included).
    static QVariantMap loginBody(const QString& username, const QString& password);

private:
    explicit AuthApi(ApiClient* api) : api_(api) {}
    ApiClient* api_;
};

// The login page's entry: the SDK guard first, then AuthApi::login; a
// failure of either becomes a result map.
QCoro::Task<QVariantMap> loginForResult(QString username, QString password);

// AuthApi::updateProfile with momentsVisibility absent.
QCoro::Task<QVariantMap> updateMyProfile(AuthApi::ProfileUpdate update);

// The registration switches the server publishes.
class RegisterConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inviteCodeVisible READ inviteCodeVisible NOTIFY changed)
    Q_PROPERTY(bool inviteCodeRequired READ inviteCodeRequired NOTIFY changed)
public:
    static RegisterConfig& instance();
    explicit RegisterConfig(QObject* parent = nullptr) : QObject(parent) {}

    bool inviteCodeVisible() const { return inviteCodeVisible_; }
    bool inviteCodeRequired() const { return inviteCodeRequired_; }
    void setInviteCodeVisible(bool value);
    void setInviteCodeRequired(bool value);
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    bool inviteCodeVisible_ = true;
    bool inviteCodeRequired_ = false;
};

// Reads the registration switches into the record (the process's unless
// given); every failure is swallowed and leaves the fields not yet read.
QCoro::Task<void> fetchRegisterConfig(RegisterConfig* config = nullptr, ApiClient* api = nullptr);

}  // namespace qv
