#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/moments/moment_list_model.h"
#include "features/moments/moment_service.h"

namespace qv {

// What the feed and one user's page share: the list of posts and the
// changes a user makes to it. Every change is shown at once and sent
// afterwards; a refusal reloads the first page. Answers that arrive after
// the page closed change nothing.
class MomentListPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::MomentListModel* model READ model CONSTANT)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY identityChanged)
    Q_PROPERTY(QString myDisplayName READ myDisplayName NOTIFY identityChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY coverChanged)
    Q_PROPERTY(QString displayCoverUrl READ displayCoverUrl NOTIFY coverChanged)
    // "idle", "refreshing", "completed", "failed".
    Q_PROPERTY(QString headerState READ headerState NOTIFY listStateChanged)
    // "idle", "loading", "failed", "noMore".
    Q_PROPERTY(QString footerState READ footerState NOTIFY listStateChanged)

public:
    // How long the header shows "刷新完成".
    static constexpr qint64 kHeaderCompletedMs = 600;

    explicit MomentListPageState(QObject* parent = nullptr, MomentService* service = nullptr);

    MomentListModel* model() { return &model_; }
    QString currentUserId() const { return currentUserId_; }
    QString myDisplayName() const { return myDisplayName_; }
    QString coverUrl() const { return coverUrl_.value_or(QString()); }
    QString displayCoverUrl() const;
    QString headerState() const { return headerState_; }
    QString footerState() const { return footerState_; }
    const QList<Moment>& moments() const { return model_.items(); }
    int page() const { return page_; }

    Q_INVOKABLE void toggleLike(int index);
    Q_INVOKABLE void deleteComment(int index, const QString& commentId);
    // A comment written in the sheet: shown at once as "temp_<ms>", then
    // sent, and given the server's id once it answers; a refusal drops it
    // again with "评论发送失败". One deleted before the answer goes on the
    // server as soon as its id is known.
    Q_INVOKABLE void sendComment(int index, const QString& content, const QString& replyToUserId,
                                 const QString& replyToUserDisplayName);
    Q_INVOKABLE virtual void refresh() = 0;
    Q_INVOKABLE virtual void loadMore() = 0;

    // The cover's display address: the fitted object-storage picture.
    static QString fittedCoverUrl(const QString& url);

    QCoro::Task<void> toggleLikeTask(int index);
    QCoro::Task<void> deleteCommentTask(int index, QString commentId);
    QCoro::Task<void> sendCommentTask(int index, QString content, std::optional<QString> replyTo,
                                      std::optional<QString> replyToName);

Q_SIGNALS:
    void identityChanged();
    void coverChanged();
    void listStateChanged();
    void toastRequested(const QString& message, const QString& type);

protected:
    void setMoments(const QList<Moment>& list) { model_.setItems(list); }
    void setIdentity(const QString& id, const QString& name);
    void setCover(const std::optional<QString>& url);
    void setHeader(const QString& s);
    void setFooter(const QString& s);
    // Whether a refused like shows "操作失败" before the reload.
    virtual bool toastOnRefusedLike() const { return true; }

    MomentService& service_;
    MomentListModel model_;
    QString currentUserId_;
    QString myDisplayName_;
    std::optional<QString> coverUrl_;
    QString headerState_ = QStringLiteral("idle");
    QString footerState_ = QStringLiteral("idle");
    int page_ = 0;
    Timer headerReset_;
    // Comments shown as "temp_<ms>" whose answer has not come: deleted
    // meanwhile, they are deleted on the server once their id is known.
    QSet<QString> deleteWhenPosted_;
};

}  // namespace qv
