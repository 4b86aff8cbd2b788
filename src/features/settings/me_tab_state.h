#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {

class WsClient;
enum class WsStatus;

// The connection block of the Me tab: the status line, the node line (empty
// when there is none) and which button shows.
struct MeConnectionLines {
    enum class Button { none, connecting, reconnect };
    QString status;
    QString node;
    Button button = Button::none;
};
// "isOperator" counts only as the boolean true; a node id longer than five
// characters contributes its last five.
MeConnectionLines meConnectionLines(WsStatus status, std::optional<qint64> rttMs, const QVariant& isOperator,
                                    const std::optional<QString>& appliedNodeName,
                                    const std::optional<QString>& nodeId);

// The Me tab's head and connection block. The head starts from the profile
// the preferences cached at login and takes each later user-info map of
// the connection; a field only changes when the map brings a different
// value, and a map is applied again only when it is a newer one (each
// notice of the connection is a new revision).
// The connection as the Me tab shows it: the signed-in user's map, the
// status, the round-trip time and the node, the user's reconnect, and the
// commands ({type, ...}) it sends.
class ConnectionStatus {
public:
    virtual ~ConnectionStatus() = default;
    virtual void send(QVariantMap command) = 0;
    virtual std::optional<QVariantMap> currentUserInfo() = 0;
    virtual WsStatus status() = 0;
    virtual std::optional<qint64> rttMs() = 0;
    virtual std::optional<QString> nodeId() = 0;
    // The name of the node the user chose, none while none is applied.
    virtual std::optional<QString> appliedNodeName() = 0;
    virtual void reconnect() = 0;
};

// Over a connection and the process's node service.
class WsConnectionStatus final : public ConnectionStatus {
public:
    explicit WsConnectionStatus(WsClient& connection) : connection_(connection) {}
    void send(QVariantMap command) override;
    std::optional<QVariantMap> currentUserInfo() override;
    WsStatus status() override;
    std::optional<qint64> rttMs() override;
    std::optional<QString> nodeId() override;
    std::optional<QString> appliedNodeName() override;
    void reconnect() override;

private:
    WsClient& connection_;
};

// The preferences cached on this device, read by key (none when unset).
class StoredPreferences {
public:
    virtual ~StoredPreferences() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
};

// Over the preference store.
class PreferencesStoreReads final : public StoredPreferences {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
};

// The program's version as the Me tab's line shows it.
class AppVersionText {
public:
    virtual ~AppVersionText() = default;
    virtual QCoro::Task<QString> read() = 0;
};

// The application's own version, for a tab made without the page's.
class ApplicationVersionText final : public AppVersionText {
public:
    QCoro::Task<QString> read() override;
};

class MeTabState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString nameText READ nameText NOTIFY profileChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY profileChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY profileChanged)
    Q_PROPERTY(QVariantMap currentUser READ currentUser NOTIFY profileChanged)
    Q_PROPERTY(bool hasCurrentUser READ hasCurrentUser NOTIFY profileChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY connectionChanged)
    Q_PROPERTY(QString nodeLine READ nodeLine NOTIFY connectionChanged)
    // 0 no button, 1 the inactive "连接中…", 2 "点击重连".
    Q_PROPERTY(int connectionButton READ connectionButton NOTIFY connectionChanged)

public:
    MeTabState(std::shared_ptr<ConnectionStatus> connection, std::shared_ptr<StoredPreferences> preferences,
               std::shared_ptr<AppVersionText> version, QObject* parent = nullptr);
    // Bound to the process's connection, node service and preferences, and
    // following the connection's changes; the version from version.
    static MeTabState* forClient(WsClient& ws, std::shared_ptr<AppVersionText> version, QObject* parent);

    // The creation steps: asks for the user's info, then loads the version
    // and the cached profile without waiting.
    void start();

    QString nameText() const;
    QString accountText() const;
    QString avatarUrl() const { return avatarUrl_.value_or(QString()); }
    QVariantMap currentUser() const { return currentUser_.value_or(QVariantMap()); }
    bool hasCurrentUser() const { return currentUser_.has_value(); }
    QString versionLine() const;
    QString statusLine() const { return lines_.status; }
    QString nodeLine() const { return lines_.node; }
    int connectionButton() const { return int(lines_.button); }

    // A new user-info map from the connection (one revision more).
    void currentUserInfoChanged();
    // Status, round-trip time or node id changed.
    void refreshConnection();
    Q_INVOKABLE void requestManualReconnect();

    QCoro::Task<void> loadCachedProfile();
    QCoro::Task<void> loadAppVersion();
    void applyCurrentUserInfo();

Q_SIGNALS:
    void profileChanged();
    void versionChanged();
    void connectionChanged();

private:
    std::shared_ptr<ConnectionStatus> connection_;
    std::shared_ptr<StoredPreferences> preferences_;
    std::shared_ptr<AppVersionText> version_;
    QString appVersion_;
    std::optional<QString> displayName_;
    std::optional<QString> accountName_;
    std::optional<QString> avatarUrl_;
    std::optional<QVariantMap> currentUser_;
    quint64 userRevision_ = 0;
    std::optional<quint64> appliedRevision_;
    MeConnectionLines lines_;
    LifeGuard guard_;
};

}  // namespace qv
