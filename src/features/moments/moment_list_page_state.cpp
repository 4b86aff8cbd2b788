/*
 * Carries the state a page of posts shows around its list, and the likes and comments a user adds
 * or takes back. Each of the three tasks copies the list, changes the copy and puts it into the
 * model before it waits for the service. After the wait the page may be gone and the rows may have
 * moved, so the tasks check a QPointer first, and a sent comment looks its post up again by id.
 * Sending and deleting a comment meet in deleteWhenPosted_, which remembers comments taken back
 * before they had a server id.
 */
#include "features/moments/moment_list_page_state.h"

#include <QPointer>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "media/oss_url_rules.h"

namespace qv {
namespace {

int indexOfId(const QList<Moment>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) return i;
    }
    return -1;
}

}  // namespace

MomentListPageState::MomentListPageState(QObject* parent, MomentService* service)
    : QObject(parent), service_(service ? *service : MomentService::instance()) {
    // The model is both a member and a child. Members are destroyed before the QObject base
    // deletes its children, and the model leaves the child list then, so it is destroyed once.
    model_.setParent(this);
}

// Asks for a picture that fits into 800 by 600 with its proportions kept: 1600 by 900 becomes 800
// by 450.
QString MomentListPageState::fittedCoverUrl(const QString& url) {
    return appendOssProcess(rewriteOssHostToFailback(url),
                            QStringLiteral("image/resize,m_lfit,w_800,h_600/quality,q_80"));
}

QString MomentListPageState::displayCoverUrl() const {
    // Without a cover the result stays empty, with no resize instruction attached to nothing.
    return coverUrl_ && !coverUrl_->isEmpty() ? fittedCoverUrl(*coverUrl_) : QString();
}

void MomentListPageState::setIdentity(const QString& id, const QString& name) {
    if (id == currentUserId_ && name == myDisplayName_) return;
    currentUserId_ = id;
    myDisplayName_ = name;
    // The model hears of the id before identityChanged goes out, so a handler finds page and rows
    // agreeing. A change of the name alone leaves the rows as they are, as the model ignores an
    // equal id.
    model_.setCurrentUserId(id);
    Q_EMIT identityChanged();
}

void MomentListPageState::setCover(const std::optional<QString>& url) {
    if (url == coverUrl_) return;
    coverUrl_ = url;
    Q_EMIT coverChanged();
}

void MomentListPageState::setHeader(const QString& s) {
    // Cancelled first, or the timer of an earlier "completed" would turn a refresh begun within
    // its 600 ms back to "idle".
    headerReset_.cancel();
    if (s == QLatin1String("completed")) {
        // "刷新完成" stays a moment before the header folds away.
        headerReset_ = Clock::instance().singleShot(kHeaderCompletedMs, [this] { setHeader(QStringLiteral("idle")); });
    }
    // Comes after the timer, so a second "completed" in a row starts the wait anew though nothing
    // is signalled.
    if (s == headerState_) return;
    headerState_ = s;
    Q_EMIT listStateChanged();
}

void MomentListPageState::setFooter(const QString& s) {
    if (s == footerState_) return;
    footerState_ = s;
    Q_EMIT listStateChanged();
}

void MomentListPageState::toggleLike(int index) { spawn(toggleLikeTask(index), QStringLiteral("moment like")); }

void MomentListPageState::deleteComment(int index, const QString& commentId) {
    spawn(deleteCommentTask(index, commentId), QStringLiteral("moment comment delete"));
}

void MomentListPageState::sendComment(int index, const QString& content, const QString& replyToUserId,
                                      const QString& replyToUserDisplayName) {
    std::optional<QString> replyTo;
    std::optional<QString> replyName;
    // An empty user id means a plain comment; the name is then dropped as well.
    if (!replyToUserId.isEmpty()) {
        replyTo = replyToUserId;
        replyName = replyToUserDisplayName;
    }
    spawn(sendCommentTask(index, content, replyTo, replyName), QStringLiteral("moment comment"));
}

// An index outside the list ends the task with nothing changed or sent. The state shown, not the
// server, decides between like and unlike.
QCoro::Task<void> MomentListPageState::toggleLikeTask(int index) {
    QList<Moment> list = moments();
    if (index < 0 || index >= list.size()) co_return;
    Moment post = list.at(index);
    const QString me = currentUserId_;
    bool liked = false;
    for (const MomentLike& l : post.likes) liked = liked || l.userId == me;
    if (liked) {
        post.likes.removeIf([&me](const MomentLike& l) { return l.userId == me; });
    } else {
        // The entry needs no id of its own later: a like is recognised by its user id here.
        post.likes.append(MomentLike{QStringLiteral("temp"), me, myDisplayName_, Clock::instance().nowMs()});
    }
    list[index] = post;
    setMoments(list);
    QPointer<MomentListPageState> self(this);
    // Taken before the wait, as members are out of reach once the page is destroyed. The service
    // has to outlive the tasks.
    MomentService& service = service_;
    // liked is the state before the tap, hence true sends the unlike.
    auto job = liked ? service.unlikeMoment(post.id) : service.likeMoment(post.id);
    const bool ok = co_await std::move(job);
    if (!ok && self) {
        if (self->toastOnRefusedLike())
            Q_EMIT self->toastRequested(QStringLiteral("操作失败"), QStringLiteral("error"));
        self->refresh();
    }
}

// commentId is a copy, because the coroutine may go on after the caller's string is gone.
QCoro::Task<void> MomentListPageState::deleteCommentTask(int index, QString commentId) {
    QList<Moment> list = moments();
    if (index < 0 || index >= list.size()) co_return;
    list[index].comments.removeIf([&commentId](const MomentComment& c) { return c.id == commentId; });
    setMoments(list);
    if (commentId.startsWith(QLatin1String("temp_"))) {
        // Still on its way: the server has no id for it yet.
        deleteWhenPosted_.insert(commentId);
        co_return;
    }
    QPointer<MomentListPageState> self(this);
    MomentService& service = service_;
    auto job = service.deleteComment(commentId);
    const bool ok = co_await std::move(job);
    if (!ok && self) {
        Q_EMIT self->toastRequested(QStringLiteral("删除评论失败"), QStringLiteral("error"));
        self->refresh();
    }
}

// The answer has three forms: no value is a refusal, an empty id means posted but without a known
// id, and any other text is the server's id. With an empty id the comment stays shown under its
// temporary one.
QCoro::Task<void> MomentListPageState::sendCommentTask(int index, QString content, std::optional<QString> replyTo,
                                                       std::optional<QString> replyToName) {
    QList<Moment> list = moments();
    if (index < 0 || index >= list.size()) co_return;
    const qint64 now = Clock::instance().nowMs();
    const QString tempId = QStringLiteral("temp_") + QString::number(now);
    // The post is remembered by id, since a reload during the wait may put another post at this
    // index.
    const QString momentId = list.at(index).id;
    list[index].comments.append(
        MomentComment{tempId, currentUserId_, myDisplayName_, replyTo, replyToName, content, now});
    setMoments(list);
    QPointer<MomentListPageState> self(this);
    MomentService& service = service_;
    auto job = service.addComment(momentId, content, replyTo);
    const std::optional<QString> postedId = co_await std::move(job);
    if (!self) co_return;
    if (postedId) {
        // remove() tells whether the comment was taken back and clears the mark in one step.
        if (self->deleteWhenPosted_.remove(tempId)) {
            if (postedId->isEmpty()) co_return;
            auto removal = service.deleteComment(*postedId);
            const bool removed = co_await std::move(removal);
            // A second wait has passed, so the page is checked again.
            if (!removed && self) {
                Q_EMIT self->toastRequested(QStringLiteral("删除评论失败"), QStringLiteral("error"));
                self->refresh();
            }
            co_return;
        }
        if (postedId->isEmpty()) co_return;
        // From now on the comment goes by the server's id.
        QList<Moment> shown = self->moments();
        const int at = indexOfId(shown, momentId);
        // A reload has dropped the post; there is nothing left to rename.
        if (at < 0) co_return;
        for (MomentComment& c : shown[at].comments) {
            // The content is compared too, as two comments of one millisecond share the temporary
            // id.
            if (c.id == tempId && c.content == content) {
                c.id = *postedId;
                self->setMoments(shown);
                break;
            }
        }
        co_return;
    }
    if (self->deleteWhenPosted_.remove(tempId)) co_return;  // taken back already: nothing to say
    // Refused: the comment must not stay shown as posted.
    Q_EMIT self->toastRequested(QStringLiteral("评论发送失败"), QStringLiteral("error"));
    QList<Moment> now2 = self->moments();
    const int at = indexOfId(now2, momentId);
    if (at >= 0) {
        // Two comments written within one millisecond share their id: only
        // this one goes.
        QList<MomentComment>& comments = now2[at].comments;
        // Goes from the end and stops after one removal, so of two equal comments the later one is
        // dropped and the other stays.
        for (qsizetype i = comments.size() - 1; i >= 0; --i) {
            if (comments.at(i).id == tempId && comments.at(i).content == content) {
                comments.removeAt(i);
                self->setMoments(now2);
                break;
            }
        }
    }
}

}  // namespace qv
