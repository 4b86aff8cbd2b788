#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "ui/seams/moments_badge.h"

class QQmlEngine;
class QJSEngine;

namespace qv {
class WsClient;
}

namespace qv::ui {

class PageServices;

// The signed-in user's home: the tab of the narrow layout, the badge values
// of both layouts, the signed-in user's avatar and the hidden tap sequence
// on "我". Forced logouts are not handled here: the account wiring owns
// them (toast or update prompt, then the login page), also while no home
// shell is shown, so a second listener here would show them twice.
class HomeShellState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int friendRequestCount READ friendRequestCount NOTIFY badgesChanged)
    Q_PROPERTY(int momentsUnreadCount READ momentsUnreadCount NOTIFY badgesChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)

public:
    static constexpr qint64 kMomentsPeriodMs = 120'000;
    static constexpr qint64 kHiddenTapGapMs = 600;
    static constexpr int kHiddenTapCount = 7;

    // From QML: starts on the process's WebSocket client once created, with
    // the badge sources and the update check of its engine.
    explicit HomeShellState(QObject* parent = nullptr);
    // Tests: its own client and services (else its engine's), started at
    // once.
    explicit HomeShellState(WsClient* ws, PageServices* services = nullptr, QObject* parent = nullptr);
    ~HomeShellState() override;

    int currentTab() const { return currentTab_; }
    int friendRequestCount() const { return friendRequestCount_; }
    int momentsUnreadCount() const { return momentsUnreadCount_; }
    QString avatarUrl() const { return avatarUrl_; }

    Q_INVOKABLE void onBottomTabTap(int index);
    // The quick taps on "我" alone, for the wide layout's rail, whose tabs
    // are its own: the narrow layout keeps its tab.
    Q_INVOKABLE void countHiddenEntryTap(int index);
    // The local friend or group lists changed.
    void onLocalListsChanged();
    QCoro::Task<void> refreshFriendRequestBadge();
    QCoro::Task<void> refreshMomentsBadge();
    QCoro::Task<void> checkForUpdateOnStart();

    // A forced-update reason ("force_update|url|message|forced|inApp") as the
    // update prompt's description; none for any other reason.
    static std::optional<QVariantMap> parseForceUpdateReason(const QString& reason);
    // On/off values that arrive as text: "false" and "0" (trimmed, any
    // case) are off, every other text is on.
    static bool parseFlagText(const QString& text);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void currentTabChanged();
    void badgesChanged();
    void avatarUrlChanged();
    // The update prompt with that description.
    void updatePromptRequested(const QVariantMap& info);

private:
    void start(WsClient* ws);
    void readAvatarUrl();
    void setFriendRequestCount(int count);
    void setMomentsUnreadCount(int count);

    WsClient* ws_ = nullptr;
    PageServices* services_ = nullptr;
    bool started_ = false;
    int currentTab_ = 0;
    int friendRequestCount_ = 0;
    int momentsUnreadCount_ = 0;
    QString avatarUrl_;
    int hiddenTapCount_ = 0;
    std::optional<qint64> lastHiddenTapMs_;
    Timer momentsTimer_;
};

}  // namespace qv::ui
