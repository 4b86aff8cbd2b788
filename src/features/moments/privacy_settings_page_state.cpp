#include "features/moments/privacy_settings_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

QString privacyUserOf(const std::optional<QVariantMap>& info) {
    return info ? info->value(QStringLiteral("id")).toString() : QString();
}

}  // namespace

PrivacySettingsPageState::PrivacySettingsPageState(QObject* parent, MomentService* service, WsClient* ws)
    : QObject(parent), service_(service ? *service : MomentService::instance()), ws_(ws ? ws : &WsClient::instance()) {}

QStringList PrivacySettingsPageState::labels() const {
    QStringList out;
    for (MomentsVisibility v : allMomentsVisibilities()) out.append(momentsVisibilityLabel(v));
    return out;
}

void PrivacySettingsPageState::start() { spawn(loadMomentsVisibility(), QStringLiteral("privacy load")); }

void PrivacySettingsPageState::select(int value) {
    if (value < 0 || value >= allMomentsVisibilities().size()) return;
    spawn(selectMomentsVisibility(allMomentsVisibilities().at(value)), QStringLiteral("privacy save"));
}

QCoro::Task<void> PrivacySettingsPageState::loadMomentsVisibility() {
    const std::optional<QVariantMap> info = ws_->currentUserInfo();
    const QVariant v = info ? info->value(QStringLiteral("momentsVisibility")) : QVariant();
    if (v.typeId() == QMetaType::QString) {
        selected_ = momentsVisibilityFromWire(v.toString());
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer<PrivacySettingsPageState> self(this);
    auto job = prefsGetString(QStringLiteral("moments_visibility"));
    const std::optional<QString> stored = co_await std::move(job);
    if (!self) co_return;
    self->selected_ = momentsVisibilityFromWire(stored.value_or(QString()));
    self->loading_ = false;
    Q_EMIT self->changed();
}

QCoro::Task<void> PrivacySettingsPageState::selectMomentsVisibility(MomentsVisibility value) {
    if (value == selected_ || saving_) co_return;
    const MomentsVisibility previous = selected_;
    const QString userAtStart = privacyUserOf(ws_->currentUserInfo());
    selected_ = value;
    saving_ = true;
    Q_EMIT changed();
    QPointer<PrivacySettingsPageState> self(this);
    const QString wire = momentsVisibilityWire(value);
    MomentService& service = service_;
    WsClient* ws = ws_;
    auto job = service.updateGlobalPrivacy(wire);
    const bool ok = co_await std::move(job);
    if (!self) co_return;
    if (!ok) {
        self->selected_ = previous;
        self->saving_ = false;
        Q_EMIT self->changed();
        Q_EMIT self->toastRequested(QStringLiteral("设置失败，请稍后再试"), QStringLiteral("error"));
        co_return;
    }
    if (privacyUserOf(ws->currentUserInfo()) != userAtStart) {
        // Another account signed in meanwhile: the choice was the previous
        // one's and belongs to neither its info nor the preference now.
        self->saving_ = false;
        Q_EMIT self->changed();
        co_return;
    }
    if (std::optional<QVariantMap> info = ws->currentUserInfo()) {
        // A copy of the info as it is now, changed and published at once:
        // nothing newer can come between.
        info->insert(QStringLiteral("momentsVisibility"), wire);
        ws->publishCurrentUserInfo(*info, ws->currentUserInfoRevision());
    }
    auto write = prefsSetString(QStringLiteral("moments_visibility"), wire);
    co_await std::move(write);
    if (!self) co_return;
    self->saving_ = false;
    Q_EMIT self->changed();
}

}  // namespace qv
