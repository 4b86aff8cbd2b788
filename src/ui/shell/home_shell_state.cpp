/*
 * Keeps the home shell's tab, badge counts and avatar current and announces them only when they
 * differ. start() runs once, connects the WebSocket client's signals to the refreshes, and sets
 * off the periodic moments read and one update check. The refreshes are spawned coroutines: each
 * takes its source from the page services, ends quietly without one, and checks after waiting that
 * the shell still exists before touching it. The tap count for the hidden entry is kept apart from
 * the tab.
 */
#include "ui/shell/home_shell_state.h"

#include <QJSEngine>
#include <QPointer>

#include "core/base/spawn.h"
#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"
#include "ui/kit/page_services.h"
#include "ui/seams/youth_mode_service.h"
#include "ui/shell/home_badge_sources.h"

namespace qv::ui {

HomeShellState::HomeShellState(QObject* parent) : QObject(parent) {}

HomeShellState::HomeShellState(WsClient* ws, PageServices* services, QObject* parent)
    : QObject(parent), services_(services) {
    start(ws);
}

HomeShellState::~HomeShellState() = default;

void HomeShellState::componentComplete() { start(&WsClient::instance()); }

void HomeShellState::start(WsClient* ws) {
    // The constructor that takes a client has already started, so a later componentComplete() must
    // not connect everything a second time.
    if (started_) {
        return;
    }
    started_ = true;
    ws_ = ws;
    if (ws_) {
        connect(ws_, &WsClient::friendEvent, this,
                [this] { spawn(refreshFriendRequestBadge(), QStringLiteral("friend request badge")); });
        connect(ws_, &WsClient::authSuccessSignal, this, [this] {
            spawn(refreshFriendRequestBadge(), QStringLiteral("friend request badge"));
            spawn(refreshMomentsBadge(), QStringLiteral("moments badge"));
        });
        connect(ws_, &WsClient::currentUserInfoChanged, this, &HomeShellState::readAvatarUrl);
    }
    readAvatarUrl();
    connect(&MomentsBadge::instance(), &MomentsBadge::unreadCountChanged, this,
            [this] { setMomentsUnreadCount(MomentsBadge::instance().unreadCount()); });
    spawn(refreshMomentsBadge(), QStringLiteral("moments badge"));
    momentsTimer_ = Clock::instance().repeating(
        kMomentsPeriodMs, [this] { spawn(refreshMomentsBadge(), QStringLiteral("moments badge")); });
    spawn(checkForUpdateOnStart(), QStringLiteral("update check"));
}

void HomeShellState::onLocalListsChanged() {
    spawn(refreshFriendRequestBadge(), QStringLiteral("friend request badge"));
}

void HomeShellState::readAvatarUrl() {
    QString url;
    if (ws_) {
        if (const auto info = ws_->currentUserInfo()) {
            url = toStringOrEmpty(info->value(QStringLiteral("avatarUrl")));
        }
    }
    if (url != avatarUrl_) {
        avatarUrl_ = url;
        Q_EMIT avatarUrlChanged();
    }
}

void HomeShellState::setFriendRequestCount(int count) {
    if (count != friendRequestCount_) {
        friendRequestCount_ = count;
        Q_EMIT badgesChanged();
    }
}

void HomeShellState::setMomentsUnreadCount(int count) {
    if (count != momentsUnreadCount_) {
        momentsUnreadCount_ = count;
        Q_EMIT badgesChanged();
    }
}

void HomeShellState::onBottomTabTap(int index) {
    // Counted before the comparison, because the taps of the sequence repeat on a tab that is
    // already selected.
    countHiddenEntryTap(index);
    if (index != currentTab_) {
        currentTab_ = index;
        Q_EMIT currentTabChanged();
    }
}

void HomeShellState::countHiddenEntryTap(int index) {
    if (index == 3) {
        const qint64 now = Clock::instance().monotonicMs();
        // The gap runs from the previous tap, not from the first. Taps at 0, 600 and 1200 ms count
        // 1, 2, 3; one at 1801 ms comes 601 ms later and starts again at 1.
        if (!lastHiddenTapMs_ || now - *lastHiddenTapMs_ > kHiddenTapGapMs) {
            hiddenTapCount_ = 1;
        } else {
            ++hiddenTapCount_;
        }
        lastHiddenTapMs_ = now;
        if (hiddenTapCount_ >= kHiddenTapCount) {
            hiddenTapCount_ = 0;
            lastHiddenTapMs_.reset();
            DebugEntrySwitch::instance().toggle();
        }
    } else {
        hiddenTapCount_ = 0;
        lastHiddenTapMs_.reset();
    }
}

bool HomeShellState::parseFlagText(const QString& text) {
    // Empty text counts as on, so an empty flag field in an update reason reads like an absent
    // one.
    const QString value = text.trimmed().toLower();
    return value != QLatin1String("false") && value != QLatin1String("0");
}

std::optional<QVariantMap> HomeShellState::parseForceUpdateReason(const QString& reason) {
    if (!reason.startsWith(QLatin1String("force_update|"))) {
        return std::nullopt;
    }
    // The prefix includes its bar, so there are at least two parts, though the URL may be empty.
    // "force_update|u|m|0" gives the message m, not forced, and in-app by default. The default
    // message is used only when the third part is absent, not when it is empty.
    const QStringList parts = reason.split(QLatin1Char('|'));
    const QString url = parts.value(1);
    // The server's message is shown in a dialog that scrolls; beyond this it
    // is not read, only laid out.
    constexpr qsizetype kShownMessageLimit = 2000;
    QString message = parts.size() > 2 ? parts[2] : QStringLiteral("请更新客户端");
    if (message.size() > kShownMessageLimit) message = leftWhole(message, kShownMessageLimit) + QStringLiteral("…");
    const bool forced = parts.size() > 3 ? parseFlagText(parts[3]) : true;
    const bool inApp = parts.size() > 4 ? parseFlagText(parts[4]) : true;
    return QVariantMap{{QStringLiteral("hasUpdate"), true},    {QStringLiteral("forceUpdate"), forced},
                       {QStringLiteral("inAppUpdate"), inApp}, {QStringLiteral("downloadUrl"), url},
                       {QStringLiteral("updateUrl"), url},     {QStringLiteral("releaseNotes"), message}};
}

QCoro::Task<void> HomeShellState::refreshFriendRequestBadge() {
    const std::shared_ptr<HomeBadgeSources> sources = serviceOf(&PageServices::homeBadges, services_, this);
    if (!sources) {
        co_return;
    }
    QPointer<HomeShellState> self(this);
    const QVariantMap result = co_await sources->friendRequests();
    const QVariant success = result.value(QStringLiteral("success"));
    // Only a real boolean counts as success, not the text "true" or a 1. After a failed read the
    // last count stays rather than dropping to 0.
    if (!self || success.typeId() != QMetaType::Bool || !success.toBool()) {
        co_return;
    }
    setFriendRequestCount(int(result.value(QStringLiteral("data")).toList().size()));
}

QCoro::Task<void> HomeShellState::refreshMomentsBadge() {
    const std::shared_ptr<HomeBadgeSources> sources = serviceOf(&PageServices::homeBadges, services_, this);
    if (!sources) {
        co_return;
    }
    QPointer<HomeShellState> self(this);
    // Both reads are started before the first is awaited, so their waiting times overlap instead
    // of adding up.
    auto latestTask = sources->latestMomentTimestamp();
    auto unreadTask = sources->momentsUnreadCount();
    const qint64 latest = co_await std::move(latestTask);
    const qint64 unread = co_await std::move(unreadTask);
    MomentsBadge& badge = MomentsBadge::instance();
    // Without a timestamp the "new" mark stays as it is and only the count is written. With one,
    // 700 against a last viewed 500 is new, and so is 500 against 500 while the unread count is
    // above 0.
    if (latest > 0) {
        badge.setLatestTimestamp(latest);
        const std::optional<qint64> viewed = co_await prefsGetInt(QStringLiteral("lastViewedMomentTimestamp"));
        badge.setHasNew(latest > viewed.value_or(0) || unread > 0);
    }
    badge.setUnreadCount(int(unread));
    // The shared badge is updated even when this shell is gone. The setter ignores an equal value,
    // so a count that already came through unreadCountChanged is not announced twice.
    if (self) {
        self->setMomentsUnreadCount(int(unread));
    }
}

QCoro::Task<void> HomeShellState::checkForUpdateOnStart() {
    const std::shared_ptr<UpdateCheck> updates = serviceOf(&PageServices::updates, services_, this);
    if (!updates) {
        co_return;
    }
    QPointer<HomeShellState> self(this);
    const std::optional<QVariantMap> info = co_await updates->check();
    if (self && info && info->value(QStringLiteral("hasUpdate")).toBool()) {
        Q_EMIT self->updatePromptRequested(*info);
    }
}

}  // namespace qv::ui
