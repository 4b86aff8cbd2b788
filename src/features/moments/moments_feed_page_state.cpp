/*
 * Keeps the feed's posts, its footer and header states, and the user's name, avatar and cover in
 * step with the server, the local cache and socket events. First-page loads and refreshes raise
 * firstPageRequest_, and an answer whose number is no longer current does not touch the list;
 * loadMoreTask only remembers the number. The work runs in spawned tasks that can outlast the
 * page, so after an await they reach it through a QPointer, and they take a reference to the
 * service beforehand.
 */
#include "features/moments/moments_feed_page_state.h"

#include <QPointer>
#include <QSet>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"
#include "im/ws/ws_client.h"
#include "media/media_file_cache.h"

namespace qv {
namespace {

QVariantList mapsOf(const QList<Moment>& list) {
    QVariantList out;
    for (const Moment& m : list) out.append(m.toCacheJson());
    return out;
}

// Missing info, a missing key and a value that is not text all give an empty string, so callers
// treat empty as "not given".
QString infoText(const std::optional<QVariantMap>& info, const char* key) {
    if (!info) return QString();
    const QVariant v = info->value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

}  // namespace

MomentsFeedPageState::MomentsFeedPageState(QObject* parent, MomentService* service, WsClient* ws)
    : MomentListPageState(parent, service), ws_(ws ? ws : &WsClient::instance()) {}

void MomentsFeedPageState::start() {
    // The three tasks are not awaited and overlap freely. loadHeader asks the socket for the
    // current user info itself, so info that arrived before the connections below is still used.
    spawn(loadHeader(), QStringLiteral("moments header"));
    spawn(loadFirstPage(), QStringLiteral("moments first page"));
    spawn(service_.markMomentsViewed(), QStringLiteral("moments viewed"));
    connect(ws_, &WsClient::currentUserInfoChanged, this, &MomentsFeedPageState::onCurrentUserChanged);
    connect(ws_, &WsClient::momentEvent, this, &MomentsFeedPageState::onMomentDeleted);
}

QCoro::Task<void> MomentsFeedPageState::loadHeader() {
    QPointer<MomentsFeedPageState> self(this);
    auto idJob = prefsGetString(QStringLiteral("userId"));
    const std::optional<QString> userId = co_await std::move(idJob);
    auto avatarJob = prefsGetString(QStringLiteral("avatarUrl"));
    const std::optional<QString> avatar = co_await std::move(avatarJob);
    auto nameJob = prefsGetString(QStringLiteral("displayName"));
    const std::optional<QString> name = co_await std::move(nameJob);
    // Without a stored user id the header stays unset: no identity and no cover request.
    if (!self || !userId) co_return;
    const std::optional<QVariantMap> info = self->ws_->currentUserInfo();
    QString shownName = name.value_or(QStringLiteral("Me"));
    // Non-empty socket info wins over the stored value, and "Me" appears only when no name is
    // stored either. A stored "Ann" with an empty socket name stays "Ann".
    if (!infoText(info, "displayName").isEmpty()) shownName = infoText(info, "displayName");
    QString shownAvatar = avatar.value_or(QString());
    if (!infoText(info, "avatarUrl").isEmpty()) shownAvatar = infoText(info, "avatarUrl");
    // Set before identityChanged goes out, so its listeners see the new avatar and name together.
    self->myAvatarUrl_ = shownAvatar;
    self->setIdentity(*userId, shownName);
    Q_EMIT self->identityChanged();
    MomentService& service = service_;
    auto coverJob = service.getMyCoverUrl(*userId);
    const std::optional<QString> cover = co_await std::move(coverJob);
    if (self) self->setCover(cover);
}

QCoro::Task<void> MomentsFeedPageState::loadFirstPage() {
    QPointer<MomentsFeedPageState> self(this);
    MomentService& service = service_;
    // Taken before the first await, so a refresh started during the cache read or the request
    // makes this load outdated.
    const quint64 request = ++firstPageRequest_;
    try {
        auto cacheJob = service.readCachedMoments();
        const QList<Moment> cached = co_await std::move(cacheJob);
        // An empty cache is not shown, and neither is one read after a refresh has begun.
        if (self && self->firstPageRequest_ == request && !cached.isEmpty()) self->setMoments(cached);
    } catch (const std::exception&) {
        // An unreadable cache only costs the early paint; the network
        // answer follows.
    }
    if (self) self->page_ = 0;
    try {
        auto job = service.getTimeline(0);
        const MomentTimelinePage answer = co_await std::move(job);
        // A refresh asked after this load has the newer first page: this
        // one would put older posts back, in the list and in the cache.
        if (self && self->firstPageRequest_ != request) co_return;
        if (self) {
            QSet<QString> seen;
            QList<Moment> unique;
            // Keeps the first post for each id, in server order: ids 1, 2, 2, 3 become 1, 2, 3.
            for (const Moment& m : answer.items) {
                if (!seen.contains(m.id)) {
                    seen.insert(m.id);
                    unique.append(m);
                }
            }
            self->setMoments(unique);
            self->setFooter(answer.hasMore ? QStringLiteral("idle") : QStringLiteral("noMore"));
        }
        // Written also when the page closed meanwhile.
        auto save = service.saveMomentsToCache(mapsOf(answer.items), true);
        co_await std::move(save);
    } catch (const std::exception&) {
        // With cached posts on screen the failure stays silent; the header reports it only when
        // there is nothing to show.
        if (self && self->moments().isEmpty()) self->setHeader(QStringLiteral("failed"));
    }
}

void MomentsFeedPageState::refresh() { spawn(refreshTask(), QStringLiteral("moments refresh")); }

QCoro::Task<void> MomentsFeedPageState::refreshTask() {
    // A call during a running refresh does nothing. There is no await between this test and
    // setting the flag, so two calls cannot both pass.
    if (refreshing_) co_return;
    refreshing_ = true;
    page_ = 0;
    setHeader(QStringLiteral("refreshing"));
    QPointer<MomentsFeedPageState> self(this);
    MomentService& service = service_;
    // Raising the number also outdates a loadFirstPage or loadMoreTask that is still waiting for
    // its answer.
    const quint64 request = ++firstPageRequest_;
    try {
        auto job = service.getTimeline(0);
        const MomentTimelinePage answer = co_await std::move(job);
        if (!self) co_return;
        self->setHeader(QStringLiteral("completed"));
        if (self->firstPageRequest_ == request) {
            self->setMoments(answer.items);
            self->setFooter(answer.hasMore ? QStringLiteral("idle") : QStringLiteral("noMore"));
            auto save = service.saveMomentsToCache(mapsOf(answer.items), true);
            co_await std::move(save);
        }
    } catch (const std::exception&) {
        if (self) self->setHeader(QStringLiteral("failed"));
    }
    if (self) {
        // Cleared after success and failure alike; left set, it would make the test at the top
        // turn away later refreshes.
        self->refreshing_ = false;
        Q_EMIT self->listStateChanged();
    }
}

void MomentsFeedPageState::loadMore() { spawn(loadMoreTask(), QStringLiteral("moments load more")); }

QCoro::Task<void> MomentsFeedPageState::loadMoreTask() {
    QPointer<MomentsFeedPageState> self(this);
    MomentService& service = service_;
    // page_ moves on only when the answer arrives. With page_ at 2 this asks for page 3, and after
    // a failure the next call asks for 3 again.
    const int next = page_ + 1;
    const quint64 firstPage = firstPageRequest_;
    setFooter(QStringLiteral("loading"));
    try {
        auto job = service.getTimeline(next);
        const MomentTimelinePage answer = co_await std::move(job);
        if (!self) co_return;
        // The list was loaded afresh meanwhile: this page follows a list
        // that is no longer shown.
        if (self->firstPageRequest_ != firstPage) {
            // The newer load may already have set "noMore", which must stay; only this task's own
            // "loading" is taken back.
            if (self->footerState() == QStringLiteral("loading")) self->setFooter(QStringLiteral("idle"));
            co_return;
        }
        self->page_ = next;
        if (answer.items.isEmpty()) {
            // An empty page need not be the end. As page_ has already advanced, the next call asks
            // for the page after it, and this repeats until posts arrive, the server has no more
            // or a request fails.
            if (answer.hasMore) {
                self->setFooter(QStringLiteral("idle"));
                self->loadMore();
            } else {
                self->setFooter(QStringLiteral("noMore"));
            }
            co_return;
        }
        QList<Moment> list = self->moments();
        QSet<QString> shown;
        for (const Moment& m : list) shown.insert(m.id);
        for (const Moment& m : answer.items) {
            // A post published between two page reads pushes older ones onto the next page, so
            // some can come twice. With 5, 4, 3 shown, a page of 3, 2 adds only 2.
            if (!shown.contains(m.id)) list.append(m);
        }
        self->setMoments(list);
        self->setFooter(answer.hasMore ? QStringLiteral("idle") : QStringLiteral("noMore"));
        auto save = service.saveMomentsToCache(mapsOf(answer.items), false);
        co_await std::move(save);
    } catch (const std::exception&) {
        if (self) self->setFooter(QStringLiteral("failed"));
    }
}

void MomentsFeedPageState::deleteMoment(int index) { spawn(deleteMomentTask(index), QStringLiteral("moment delete")); }

QCoro::Task<void> MomentsFeedPageState::deleteMomentTask(int index) {
    QList<Moment> list = moments();
    // Only the user's own posts can be deleted; a stale index or another user's post is ignored
    // without a toast.
    if (index < 0 || index >= list.size() || list.at(index).userId != currentUserId_) co_return;
    // The id is kept because the index may point at another post once the list changes during the
    // await.
    const QString id = list.takeAt(index).id;
    // The post disappears before the server answers. If the deletion fails, the refresh below
    // fetches the server's list again.
    setMoments(list);
    QPointer<MomentsFeedPageState> self(this);
    MomentService& service = service_;
    auto job = service.deleteMoment(id);
    const bool ok = co_await std::move(job);
    if (!ok && self) {
        Q_EMIT self->toastRequested(QStringLiteral("删除失败"), QStringLiteral("error"));
        self->refresh();
    }
}

void MomentsFeedPageState::pickCover() { spawn(pickCoverTask(), QStringLiteral("moments cover pick")); }

QCoro::Task<void> MomentsFeedPageState::pickCoverTask() {
    if (uploadingCover_) co_return;
    QPointer<MomentsFeedPageState> self(this);
    auto job = service_.pickImages(1);
    const QStringList picked = co_await std::move(job);
    if (self && !picked.isEmpty()) self->changeCover(picked.first());
}

void MomentsFeedPageState::changeCover(const QString& localPath) {
    if (localPath.isEmpty()) return;
    spawn(changeCoverTask(localPath), QStringLiteral("moments cover"));
}

QCoro::Task<void> MomentsFeedPageState::changeCoverTask(QString localPath) {
    QPointer<MomentsFeedPageState> self(this);
    MomentService& service = service_;
    // Set before the first await, so pickCover is turned away while the upload runs.
    uploadingCover_ = true;
    Q_EMIT coverChanged();
    try {
        auto upload = service.uploadMomentFile(QStringLiteral("images"), localPath);
        const QString url = co_await std::move(upload);
        auto update = service.updateMyCoverUrl(url);
        const bool ok = co_await std::move(update);
        if (self && !ok) {
            Q_EMIT self->toastRequested(QStringLiteral("封面更新失败"), QStringLiteral("error"));
        } else if (self) {
            // Must come before setCover, while coverUrl_ still names the old picture. Both its
            // plain and its fitted address are evicted.
            if (self->coverUrl_ && !self->coverUrl_->isEmpty()) {
                evictCachedMediaFile(*self->coverUrl_);
                evictCachedMediaFile(fittedCoverUrl(*self->coverUrl_));
            }
            // The time makes the address differ from earlier ones, so a cache keyed by address
            // loads the picture anew: "/c.jpg" at 5000 ms becomes "/c.jpg?t=5000". The server was
            // given the address without this ending.
            self->setCover(url + QStringLiteral("?t=") + QString::number(Clock::instance().nowMs()));
        }
    } catch (const std::exception&) {
        if (self) Q_EMIT self->toastRequested(QStringLiteral("封面上传失败，请重试"), QStringLiteral("error"));
    }
    if (self) {
        self->uploadingCover_ = false;
        Q_EMIT self->coverChanged();
    }
}

void MomentsFeedPageState::onCurrentUserChanged() {
    const std::optional<QVariantMap> info = ws_->currentUserInfo();
    if (!info) return;
    const QString name = infoText(info, "displayName");
    const QString avatar = infoText(info, "avatarUrl");
    if (name == myDisplayName_ && avatar == myAvatarUrl_) return;
    // An empty avatar or name does not erase the known one: an update with only a new avatar keeps
    // the shown name.
    if (!avatar.isEmpty()) myAvatarUrl_ = avatar;
    setIdentity(currentUserId_, name.isEmpty() ? myDisplayName_ : name);
    Q_EMIT identityChanged();
}

void MomentsFeedPageState::onMomentDeleted(const QString& id) {
    QList<Moment> list = moments();
    const qsizetype removed = list.removeIf([&id](const Moment& m) { return m.id == id; });
    // An id that is not in the list changes nothing, as when deleteMomentTask has already taken
    // the post out.
    if (removed > 0) setMoments(list);
}

}  // namespace qv
