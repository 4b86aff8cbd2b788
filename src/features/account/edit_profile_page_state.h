#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "features/account/auth_api.h"

namespace qv {

// Where a new avatar picture comes from and how it reaches the server. The
// media subsystem provides it; until it is bound, picking answers nothing
// and uploading answers a failure.
struct AvatarUploadRoad {
    struct Upload {
        bool success = false;
        QString url;      // empty when the server gave none
        QString message;  // the failure's text
    };
    std::function<QCoro::Task<std::optional<QString>>(QString title)> pickImage;
    std::function<QCoro::Task<Upload>(QString filePath, QString category)> upload;

    static AvatarUploadRoad& slot();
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
    struct Deps {
        std::function<QCoro::Task<QVariantMap>(AuthApi::ProfileUpdate)> updateProfile;  // updateMyProfile
        std::function<QCoro::Task<void>(QString key, QString value)> setPreference;
        std::function<void(QVariantMap command)> send;  // the WebSocket's
        AvatarUploadRoad* avatars = nullptr;            // AvatarUploadRoad::slot()
    };

    EditProfilePageState(QVariantMap user, bool wideLayout, QObject* parent = nullptr);
    EditProfilePageState(QVariantMap user, bool wideLayout, Deps deps, QObject* parent = nullptr);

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

    Deps deps_;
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
