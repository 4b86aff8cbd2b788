#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "features/settings/feedback_page_state.h"
#include "features/settings/font_size_choice.h"
#include "features/settings/me_tab_state.h"

class QQmlEngine;
class QJSEngine;

namespace qv {

class AvatarSaver;
class CardSaver;
class FontSizePageState;
class YouthModePageState;

// What the Me tab and the settings pages reach from QML: their page
// states, the signed-in user's map, the links of the card pages and the
// copy to the clipboard.
class SettingsUi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The connection's user-info map, or null before the first one.
    Q_PROPERTY(QVariant currentUserInfo READ currentUserInfo NOTIFY currentUserInfoChanged)
    // The client's download page: the applied node's web origin, else the
    // built-in one.
    Q_PROPERTY(QString downloadLink READ downloadLink NOTIFY currentUserInfoChanged)
    // The built-in public web origin the invite links use.
    Q_PROPERTY(QString inviteOrigin READ inviteOrigin CONSTANT)
    Q_PROPERTY(QString youthModeDefaultCode READ youthModeDefaultCode CONSTANT)
    Q_PROPERTY(QString userAgreementUrl READ userAgreementUrl CONSTANT)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)

public:
    static SettingsUi& instance();
    static SettingsUi* create(QQmlEngine*, QJSEngine*);
    explicit SettingsUi(QObject* parent);

    // The Me tab's state, owned by the tab, started.
    Q_INVOKABLE qv::MeTabState* createMeTabState(QObject* owner);
    Q_INVOKABLE qv::settings::FeedbackPageState* createFeedbackPageState(QObject* owner);
    Q_INVOKABLE qv::FontSizePageState* createFontSizePageState(QObject* owner);
    Q_INVOKABLE qv::YouthModePageState* createYouthModePageState(QObject* owner);
    Q_INVOKABLE qv::CardSaver* createCardSaver(QObject* owner);
    Q_INVOKABLE qv::AvatarSaver* createAvatarSaver(QObject* owner);
    // Copies the text and toasts "已复制", or the failure.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void sendGetUserInfo();

    QVariant currentUserInfo() const;
    QString downloadLink() const;
    QString inviteOrigin() const;
    QString youthModeDefaultCode() const;
    QString userAgreementUrl() const;
    QString privacyPolicyUrl() const;

Q_SIGNALS:
    void currentUserInfoChanged();
};

// The font size page: the scale it shows (the stored one within the
// slider's range) and the slider's moves, applied app-wide at once.
class FontSizePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SettingsUi")
    Q_PROPERTY(double current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)

public:
    explicit FontSizePageState(double storedScale, QObject* parent = nullptr);
    double current() const { return selection_.current(); }
    QVariantList choices() const;
    Q_INVOKABLE void onSliderChanged(double value);

Q_SIGNALS:
    void currentChanged();

private:
    FontSizeSelection selection_;
};

// The youth mode page: its own copy of the switch, turned on freely and
// off only with the password.
class YouthModePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SettingsUi")
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY switchOnChanged)

public:
    explicit YouthModePageState(QObject* parent = nullptr);
    bool switchOn() const { return switchOn_; }
    Q_INVOKABLE void turnOn();
    // Checks the entered password; wrongPassword() when it does not match.
    Q_INVOKABLE void turnOff(const QString& password);

Q_SIGNALS:
    void switchOnChanged();
    void wrongPassword();

private:
    QCoro::Task<void> doTurnOn();
    QCoro::Task<void> doTurnOff(QString password);
    void setSwitchOn(bool on);

    bool switchOn_ = false;
    LifeGuard guard_;
};

// Saves a card item as a PNG at three times its size into the downloads
// folder, as "<prefix><milliseconds>.png". One save at a time: a second
// request while one runs does nothing.
class CardSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SettingsUi")
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    using QObject::QObject;
    bool saving() const { return saving_; }
    Q_INVOKABLE void saveQrImage(QQuickItem* card, const QString& prefix);

Q_SIGNALS:
    void savingChanged();
    void saved(const QString& path);
    void failed();

private:
    void finish();
    bool saving_ = false;
    QSharedPointer<QQuickItemGrabResult> pending_;  // the running grab
};

}  // namespace qv

namespace qv {

class SaveFileDialog;

// The avatar viewer's save: the picture is downloaded into the temporary
// folder, the user picks where its copy goes, and the temporary file goes
// either way, through the save dialog it is made with (the one of its
// engine's media backends); without one a save fails.
class AvatarSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SettingsUi")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AvatarSaver(SaveFileDialog* dialog = nullptr, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    Q_INVOKABLE void save(const QString& avatarUrl);
    QCoro::Task<void> saveAvatar(QString avatarUrl);

Q_SIGNALS:
    void busyChanged();
    void saved(const QString& path);
    void failed(const QString& reason);

private:
    void setBusy(bool busy);
    SaveFileDialog* dialog_;
    bool busy_ = false;
    LifeGuard guard_;
};

}  // namespace qv
