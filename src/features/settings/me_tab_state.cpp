/*
 * Feeds a profile-and-connection tab from three sources: a live connection, cached preferences and
 * a version text. forClient wires the connection's signals to the state; start, called separately,
 * requests the user's info and launches the two loads. Cached values only fill fields that are
 * still empty, while user-info maps may replace them, so the order of arrival does not matter.
 * Each refresh rebuilds the connection lines and signals only when they differ.
 */
#include "features/settings/me_tab_state.h"

#include <QCoreApplication>

#include "core/base/spawn.h"
#include "core/net/node_service.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

const QString kLoading = QStringLiteral("加载中...");

// A present text value of the map, else none.
std::optional<QString> presentText(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    // A null counts as missing, but an empty text is present and can replace a shown value.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

}  // namespace

// Builds the lines from its arguments alone. Only a connected status can fill the node line; in
// the other states it stays empty.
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
            // With id "abcdefgh" the tail is "defgh", giving "Tokyo-defgh" under an applied name
            // "Tokyo" and "node-defgh" without one; an id "n12" is used whole. A name without an
            // id stands alone, with no dash.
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

void WsConnectionStatus::send(QVariantMap command) { connection_.sendMap(command); }
std::optional<QVariantMap> WsConnectionStatus::currentUserInfo() { return connection_.currentUserInfo(); }
WsStatus WsConnectionStatus::status() { return connection_.status(); }
std::optional<qint64> WsConnectionStatus::rttMs() { return connection_.rttMs(); }
std::optional<QString> WsConnectionStatus::nodeId() { return connection_.nodeId(); }
// The name comes from the node service, not the connection, and is copied out so the caller holds
// no reference into the service.
std::optional<QString> WsConnectionStatus::appliedNodeName() {
    const auto& node = NodeService::instance().currentNode();
    return node ? std::optional<QString>(node->name) : std::nullopt;
}
void WsConnectionStatus::reconnect() { connection_.userInitiatedReconnect(); }

QCoro::Task<std::optional<QString>> PreferencesStoreReads::read(QString key) { return prefsGetString(key); }

QCoro::Task<QString> ApplicationVersionText::read() { co_return QCoreApplication::applicationVersion(); }

// The connection must not be null: it is asked for its status right here, so the lines are filled
// before anyone reads them.
MeTabState::MeTabState(std::shared_ptr<ConnectionStatus> connection, std::shared_ptr<StoredPreferences> preferences,
                       std::shared_ptr<AppVersionText> version, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      preferences_(std::move(preferences)),
      version_(std::move(version)) {
    refreshConnection();
}

// The caller still has to call start(). The adapter keeps a reference to ws, so ws must outlive
// the state; the parent, when given, owns the state. Since the state is the receiver of the
// signals, Qt cuts these links when it is destroyed.
MeTabState* MeTabState::forClient(WsClient& ws, std::shared_ptr<AppVersionText> version, QObject* parent) {
    auto* state = new MeTabState(std::make_shared<WsConnectionStatus>(ws), std::make_shared<PreferencesStoreReads>(),
                                 std::move(version), parent);
    QObject::connect(&ws, &WsClient::currentUserInfoChanged, state, &MeTabState::currentUserInfoChanged);
    QObject::connect(&ws, &WsClient::statusChanged, state, &MeTabState::refreshConnection);
    QObject::connect(&ws, &WsClient::rttMsChanged, state, &MeTabState::refreshConnection);
    QObject::connect(&ws, &WsClient::nodeIdChanged, state, &MeTabState::refreshConnection);
    return state;
}

void MeTabState::start() {
    // The reply is not awaited here; it shows up later as a user-info change.
    connection_->send({{QStringLiteral("type"), QStringLiteral("getUserInfo")}});
    spawn(loadAppVersion(), QStringLiteral("me tab version"));
    spawn(loadCachedProfile(), QStringLiteral("me tab profile"));
}

// The loading text stands in only while no name is known; a known but empty name shows as empty.
QString MeTabState::nameText() const { return displayName_.value_or(kLoading); }

QString MeTabState::accountText() const { return QStringLiteral("ID：") + accountName_.value_or(kLoading); }

QString MeTabState::versionLine() const {
    return QStringLiteral("当前版本V") + appVersion_ + QStringLiteral(" H 1.0.2");
}

void MeTabState::currentUserInfoChanged() {
    // Raised before applying, so a notice whose three shown fields are unchanged still counts as
    // new and its whole map is stored.
    ++userRevision_;
    applyCurrentUserInfo();
}

// Takes the operator mark from the connection's present map, not from currentUser_; with no map an
// invalid variant is passed, which does not count as operator.
void MeTabState::refreshConnection() {
    const std::optional<QVariantMap> user = connection_->currentUserInfo();
    MeConnectionLines lines = meConnectionLines(connection_->status(), connection_->rttMs(),
                                                user ? user->value(QStringLiteral("isOperator")) : QVariant(),
                                                connection_->appliedNodeName(), connection_->nodeId());
    if (lines.status == lines_.status && lines.node == lines_.node && lines.button == lines_.button) {
        return;  // a pong with the same time redraws nothing
    }
    lines_ = std::move(lines);
    Q_EMIT connectionChanged();
}

void MeTabState::requestManualReconnect() { connection_->reconnect(); }

QCoro::Task<void> MeTabState::loadAppVersion() {
    auto alive = guard_.token();
    auto reading = version_->read();
    const QString version = co_await std::move(reading);
    if (!alive) co_return;
    // Written only after the token test, as this object may have been destroyed during the read.
    appVersion_ = version;
    Q_EMIT versionChanged();
}

// Reads the keys one after another into locals and tests the token after each wait. Fields are set
// only once all reads are in, so the page sees a single change.
QCoro::Task<void> MeTabState::loadCachedProfile() {
    auto alive = guard_.token();
    auto name = preferences_->read(QStringLiteral("displayName"));
    const std::optional<QString> displayName = co_await std::move(name);
    if (!alive) co_return;
    auto user = preferences_->read(QStringLiteral("username"));
    std::optional<QString> account = co_await std::move(user);
    if (!alive) co_return;
    // The user id is read only when no username is stored; an empty stored username still counts
    // as one.
    if (!account) {
        auto id = preferences_->read(QStringLiteral("userId"));
        account = co_await std::move(id);
        if (!alive) co_return;
    }
    auto avatar = preferences_->read(QStringLiteral("avatarUrl"));
    const std::optional<QString> avatarUrl = co_await std::move(avatar);
    if (!alive) co_return;
    // Never back to none once a value is shown: a later user-info map may
    // have come first.
    if (displayName && !displayName_) displayName_ = displayName;
    if (account && !accountName_) accountName_ = account;
    if (avatarUrl && !avatarUrl_) avatarUrl_ = avatarUrl;
    Q_EMIT profileChanged();
    // Picks up a map that was already there without a notice. appliedRevision_ starts as none,
    // which differs from revision 0, so the first map is applied in any case.
    applyCurrentUserInfo();
}

// Merges the connection's map into the shown fields and stores it when a field changed or its
// revision is new. A key missing from the map leaves the old value standing.
void MeTabState::applyCurrentUserInfo() {
    const std::optional<QVariantMap> info = connection_->currentUserInfo();
    if (!info) return;
    bool changed = false;
    const auto take = [&](std::optional<QString>& field, const QString& key) {
        const std::optional<QString> value = presentText(*info, key);
        // An empty field differs from any present value, so the first value is taken even if it is
        // an empty text.
        if (value && value != field) {
            field = value;
            changed = true;
        }
    };
    take(displayName_, QStringLiteral("displayName"));
    take(accountName_, QStringLiteral("username"));
    take(avatarUrl_, QStringLiteral("avatarUrl"));
    // Example: after revision 3 was applied, another call with the same texts stops here, while a
    // notice raising it to 4 goes on even with the same texts.
    if (!changed && appliedRevision_ == userRevision_) return;
    currentUser_ = info;
    // Recorded before the signal, so a handler that calls back in with the same map finds nothing
    // new and the calls end.
    appliedRevision_ = userRevision_;
    Q_EMIT profileChanged();
    // The operator mark of the status line reads the map.
    refreshConnection();
}

}  // namespace qv
