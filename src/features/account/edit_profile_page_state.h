#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "features/account/auth_api.h"

namespace qv {

class AccountServer;
class WsClient;

// Where a new avatar picture comes from and how it reaches the server (the
// media subsystem's, made by the application).
class AvatarUploader {
public:
    struct Upload {
        bool success = false;
        QString url;      // empty when the server gave none
        QString message;  // the failure's text
    };
    virtual ~AvatarUploader() = default;
    // The picture the user chose, or none.
    virtual QCoro::Task<std::optional<QString>> pickImage(QString title) = 0;
    virtual QCoro::Task<Upload> upload(QString filePath, QString category) = 0;
};

// For the page shown where the application installed no uploader: picking
// answers nothing and uploading answers a failure.
class NoAvatarUploader final : public AvatarUploader {
public:
    QCoro::Task<std::optional<QString>> pickImage(QString title) override;
    QCoro::Task<Upload> upload(QString filePath, QString category) override;
};

// The signed-in identity cached on this device (its preference keys such
// as "displayName" and "avatarUrl"), kept in step with a saved profile.
class ProfileCache {
public:
    virtual ~ProfileCache() = default;
    virtual QCoro::Task<void> store(QString key, QString value) = 0;
};

// Over the preference store.
class PreferencesProfileCache final : public ProfileCache {
public:
    QCoro::Task<void> store(QString key, QString value) override;
};

// The profile page's requests to the server over the connection (its
// re-reads of the user's information, {type: "getUserInfo"}), answered by
// the connection's user-info events.
class ProfileCommands {
public:
    virtual ~ProfileCommands() = default;
    virtual void send(QVariantMap command) = 0;
};

// Over a connection (the process's WsClient in the application).
class WsProfileCommands final : public ProfileCommands {
public:
    explicit WsProfileCommands(WsClient& connection) : connection_(connection) {}
    void send(QVariantMap command) override;

private:
    WsClient& connection_;
};

// For the page shown where the application installed none: nothing is
// cached or sent.
class NoProfileCache final : public ProfileCache {
public:
    QCoro::Task<void> store(QString key, QString value) override;
};
class NoProfileCommands final : public ProfileCommands {
public:
    void send(QVariantMap) override {}
};

// The own-profile page: a new avatar, and saving nickname, gender (0 not
// stated, 1 male, 2 female: the codes every profile card reads) and bio. Both refresh the cached identity and ask
// the server for the user's information again. Outcomes are toasts
// (toastRequested); on narrow layouts a save closes the page. User-info
// answers keep the page in step, except for a field the user has changed
// and while a save or an avatar change runs.
class EditProfilePageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString bio READ bio WRITE setBio NOTIFY changed)
    Q_PROPERTY(int gender READ gender WRITE setGender NOTIFY changed)
    // The gender segments, {code, label} each; 0 (not stated) has none, so
    // that an account that never chose shows neither selected.
    Q_PROPERTY(QVariantList genderChoices READ genderChoices CONSTANT)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY changed)

public:
    // The page of user: saves go to server, the saved fields to cache, the
    // re-reads of the user's information over commands, a new avatar
    // through avatars.
    EditProfilePageState(QVariantMap user, bool wideLayout, std::shared_ptr<AccountServer> server,
                         std::shared_ptr<ProfileCache> cache, std::shared_ptr<ProfileCommands> commands,
                         std::shared_ptr<AvatarUploader> avatars, QObject* parent = nullptr);

    QString displayName() const { return displayName_; }
    void setDisplayName(const QString& text);
    QString bio() const { return bio_; }
    void setBio(const QString& text);
    int gender() const { return gender_; }
    void setGender(int gender);
    static QVariantList genderChoices();
    bool isBusy() const { return isBusy_; }
    QVariantMap profile() const { return profile_; }

    // Asks the server for the user's information (the page's opening step).
    void start();
    // One user-info event of the connection (the whole event map).
    void onUserInfoEvent(const QVariantMap& event);

    Q_INVOKABLE void startChangeAvatar();
    Q_INVOKABLE void startSaveProfile();
    QCoro::Task<void> changeAvatar();
    QCoro::Task<void> saveProfile();

Q_SIGNALS:
    void changed();
    // success: true for AppToastType success, false for error.
    void toastRequested(const QString& text, bool success);
    void closeRequested();

private:
    void setBusy(bool busy);

    std::shared_ptr<AccountServer> server_;
    std::shared_ptr<ProfileCache> cache_;
    std::shared_ptr<ProfileCommands> commands_;
    std::shared_ptr<AvatarUploader> avatars_;
    bool wideLayout_;
    QString displayName_;
    QString bio_;
    int gender_ = 0;
    bool isBusy_ = false;
    QVariantMap profile_;
    QVariantMap opening_;  // the map the page was opened with
    LifeGuard guard_;
};

}  // namespace qv
