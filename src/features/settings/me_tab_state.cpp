#include "features/settings/me_tab_state.h"

#include <QCoreApplication>

#include "core/base/spawn.h"
#include "core/net/node_service.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

const QString kLoading = QStringLiteral("加载中...");

QCoro::Task<QString> applicationVersion() { co_return QCoreApplication::applicationVersion(); }

// A present text value of the map, else none.
std::optional<QString> presentText(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

}  // namespace

MeConnectionLines meConnectionLines(WsStatus status, std::optional<qint64> rttMs, const QVariant& isOperator,
                                    const std::optional<QString>& appliedNodeName,
                                    const std::optional<QString>& nodeId) {
    MeConnectionLines lines;
    switch (status) {
        case WsStatus::connected: {
            lines.status = QStringLiteral("WebSocket: 已连接");
            if (rttMs) lines.status += QStringLiteral("  %1ms").arg(*rttMs);
            if (isOperator.typeId() == QMetaType::Bool && isOperator.toBool()) lines.status += QStringLiteral("  运营");
            lines.status += QStringLiteral("  fix iOS 相册权限走系统默认弹窗");
            const QString tail = nodeId ? (nodeId->size() > 5 ? nodeId->right(5) : *nodeId) : QString();
            if (appliedNodeName) {
                lines.node = *appliedNodeName + (nodeId ? QStringLiteral("-") + tail : QString());
            } else if (nodeId) {
                lines.node = QStringLiteral("node-") + tail;
            }
            lines.button = MeConnectionLines::Button::none;
            break;
        }
        case WsStatus::connecting:
            lines.status = QStringLiteral("WebSocket: 连接中…");
            lines.button = MeConnectionLines::Button::connecting;
            break;
        case WsStatus::disconnected:
            lines.status = QStringLiteral("WebSocket: 未连接");
            lines.button = MeConnectionLines::Button::reconnect;
            break;
    }
    return lines;
}

MeTabState::MeTabState(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.readPreference) {
        deps_.readPreference = [](QString key) { return prefsGetString(key); };
    }
    if (!deps_.appVersion) {
        deps_.appVersion = applicationVersion;
    }
    refreshConnection();
}

MeTabState* MeTabState::forClient(WsClient& ws, std::function<QCoro::Task<QString>()> appVersion, QObject* parent) {
    Deps deps;
    deps.appVersion = std::move(appVersion);
    deps.send = [&ws](QVariantMap command) { ws.sendMap(command); };
    deps.currentUserInfo = [&ws] { return ws.currentUserInfo(); };
    deps.status = [&ws] { return ws.status(); };
    deps.rttMs = [&ws] { return ws.rttMs(); };
    deps.nodeId = [&ws] { return ws.nodeId(); };
    deps.appliedNodeName = []() -> std::optional<QString> {
        const auto& node = NodeService::instance().currentNode();
        return node ? std::optional<QString>(node->name) : std::nullopt;
    };
    deps.reconnect = [&ws] { ws.userInitiatedReconnect(); };
    auto* state = new MeTabState(std::move(deps), parent);
    QObject::connect(&ws, &WsClient::currentUserInfoChanged, state, &MeTabState::currentUserInfoChanged);
    QObject::connect(&ws, &WsClient::statusChanged, state, &MeTabState::refreshConnection);
    QObject::connect(&ws, &WsClient::rttMsChanged, state, &MeTabState::refreshConnection);
    QObject::connect(&ws, &WsClient::nodeIdChanged, state, &MeTabState::refreshConnection);
    return state;
}

void MeTabState::start() {
    if (deps_.send) {
        deps_.send({{QStringLiteral("type"), QStringLiteral("getUserInfo")}});
    }
    spawn(loadAppVersion(), QStringLiteral("me tab version"));
    spawn(loadCachedProfile(), QStringLiteral("me tab profile"));
}

QString MeTabState::nameText() const { return displayName_.value_or(kLoading); }

QString MeTabState::accountText() const { return QStringLiteral("ID：") + accountName_.value_or(kLoading); }

QString MeTabState::versionLine() const {
    return QStringLiteral("当前版本V") + appVersion_ + QStringLiteral(" H 1.0.2");
}

void MeTabState::currentUserInfoChanged() {
    ++userRevision_;
    applyCurrentUserInfo();
}

void MeTabState::refreshConnection() {
    const WsStatus status = deps_.status ? deps_.status() : WsStatus::disconnected;
    const std::optional<QVariantMap> user = deps_.currentUserInfo ? deps_.currentUserInfo() : std::nullopt;
    MeConnectionLines lines = meConnectionLines(status, deps_.rttMs ? deps_.rttMs() : std::nullopt,
                                                user ? user->value(QStringLiteral("isOperator")) : QVariant(),
                                                deps_.appliedNodeName ? deps_.appliedNodeName() : std::nullopt,
                                                deps_.nodeId ? deps_.nodeId() : std::nullopt);
    if (lines.status == lines_.status && lines.node == lines_.node && lines.button == lines_.button) {
        return;  // a pong with the same time redraws nothing
    }
    lines_ = std::move(lines);
    Q_EMIT connectionChanged();
}

void MeTabState::requestManualReconnect() {
    if (deps_.reconnect) deps_.reconnect();
}

QCoro::Task<void> MeTabState::loadAppVersion() {
    auto alive = guard_.token();
    auto reading = deps_.appVersion();
    const QString version = co_await std::move(reading);
    if (!alive) co_return;
    appVersion_ = version;
    Q_EMIT versionChanged();
}

QCoro::Task<void> MeTabState::loadCachedProfile() {
    auto alive = guard_.token();
    auto name = deps_.readPreference(QStringLiteral("displayName"));
    const std::optional<QString> displayName = co_await std::move(name);
    if (!alive) co_return;
    auto user = deps_.readPreference(QStringLiteral("username"));
    std::optional<QString> account = co_await std::move(user);
    if (!alive) co_return;
    if (!account) {
        auto id = deps_.readPreference(QStringLiteral("userId"));
        account = co_await std::move(id);
        if (!alive) co_return;
    }
    auto avatar = deps_.readPreference(QStringLiteral("avatarUrl"));
    const std::optional<QString> avatarUrl = co_await std::move(avatar);
    if (!alive) co_return;
    // Never back to none once a value is shown: a later user-info map may
    // have come first.
    if (displayName && !displayName_) displayName_ = displayName;
    if (account && !accountName_) accountName_ = account;
    if (avatarUrl && !avatarUrl_) avatarUrl_ = avatarUrl;
    Q_EMIT profileChanged();
    applyCurrentUserInfo();
}

void MeTabState::applyCurrentUserInfo() {
    const std::optional<QVariantMap> info = deps_.currentUserInfo ? deps_.currentUserInfo() : std::nullopt;
    if (!info) return;
    bool changed = false;
    const auto take = [&](std::optional<QString>& field, const QString& key) {
        const std::optional<QString> value = presentText(*info, key);
        if (value && value != field) {
            field = value;
            changed = true;
        }
    };
    take(displayName_, QStringLiteral("displayName"));
    take(accountName_, QStringLiteral("username"));
    take(avatarUrl_, QStringLiteral("avatarUrl"));
    if (!changed && appliedRevision_ == userRevision_) return;
    currentUser_ = info;
    appliedRevision_ = userRevision_;
    Q_EMIT profileChanged();
    // The operator mark of the status line reads the map.
    refreshConnection();
}

}  // namespace qv
