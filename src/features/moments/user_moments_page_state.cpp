#include "features/moments/user_moments_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"

namespace qv {

UserMomentsPageState::UserMomentsPageState(QObject* parent, MomentService* service, WsClient* ws)
    : MomentListPageState(parent, service), ws_(ws ? ws : &WsClient::instance()) {}

void UserMomentsPageState::start(const QString& userId) {
    userId_ = userId;
    Q_EMIT identityChanged();
    spawn(loadIdentityAndCover(), QStringLiteral("user moments identity"));
    refresh();
}

QCoro::Task<void> UserMomentsPageState::loadIdentityAndCover() {
    QPointer<UserMomentsPageState> self(this);
    auto idJob = prefsGetString(QStringLiteral("userId"));
    const std::optional<QString> me = co_await std::move(idJob);
    auto nameJob = prefsGetString(QStringLiteral("displayName"));
    const std::optional<QString> name = co_await std::move(nameJob);
    if (!self) co_return;
    if (me) {
        QString shown = name.value_or(QStringLiteral("Me"));
        const std::optional<QVariantMap> info = self->ws_->currentUserInfo();
        const QVariant infoName = info ? info->value(QStringLiteral("displayName")) : QVariant();
        if (infoName.typeId() == QMetaType::QString && !infoName.toString().isEmpty()) shown = infoName.toString();
        self->setIdentity(*me, shown);
    }
    MomentService& service = service_;
    auto coverJob = service.getMyCoverUrl(self->userId_);
    const std::optional<QString> cover = co_await std::move(coverJob);
    if (self) self->setCover(cover);
}

void UserMomentsPageState::refresh() { spawn(refreshTask(), QStringLiteral("user moments refresh")); }

QCoro::Task<void> UserMomentsPageState::refreshTask() {
    QPointer<UserMomentsPageState> self(this);
    MomentService& service = service_;
    page_ = 0;
    setHeader(QStringLiteral("refreshing"));
    try {
        auto job = service.getUserMoments(userId_, 0);
        const QList<Moment> answer = co_await std::move(job);
        if (!self) co_return;
        self->setMoments(answer);
        self->isLoading_ = false;
        self->setHeader(QStringLiteral("completed"));
        self->setFooter(answer.size() >= 10 ? QStringLiteral("idle") : QStringLiteral("noMore"));
        Q_EMIT self->listStateChanged();
    } catch (const std::exception&) {
        if (!self) co_return;
        self->isLoading_ = false;
        self->setHeader(QStringLiteral("failed"));
        Q_EMIT self->listStateChanged();
    }
}

void UserMomentsPageState::loadMore() { spawn(loadMoreTask(), QStringLiteral("user moments more")); }

QCoro::Task<void> UserMomentsPageState::loadMoreTask() {
    QPointer<UserMomentsPageState> self(this);
    MomentService& service = service_;
    const int next = page_ + 1;
    setFooter(QStringLiteral("loading"));
    try {
        auto job = service.getUserMoments(userId_, next);
        const QList<Moment> answer = co_await std::move(job);
        if (!self) co_return;
        self->page_ = next;
        if (answer.isEmpty()) {
            self->setFooter(QStringLiteral("noMore"));
            co_return;
        }
        self->setMoments(self->moments() + answer);
        self->setFooter(QStringLiteral("idle"));
    } catch (const std::exception&) {
        if (self) self->setFooter(QStringLiteral("failed"));
    }
}

}  // namespace qv
