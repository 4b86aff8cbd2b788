#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_cache.h"
#include "features/moments/moment_records.h"
#include "features/moments/moment_server.h"

namespace qv {

// The home shell's moments badge, as the service marks the feed seen.
class MomentBadge {
public:
    virtual ~MomentBadge() = default;
    // hasNew false, unread 0.
    virtual void reset() = 0;
    // 0 when unknown.
    virtual qint64 latestTimestamp() = 0;
    virtual void setLatestTimestamp(qint64 timestamp) = 0;
};

// The badge of a service that was given none (the process's service until
// the application attaches the shell's, and tests that show no badge): no
// values kept.
class NoMomentBadge final : public MomentBadge {
public:
    void reset() override {}
    qint64 latestTimestamp() override { return 0; }
    void setLatestTimestamp(qint64) override {}
};

// The pictures of moments: the gallery picker, the upload of a file, and the
// account's profile update that sets the cover.
class MomentPictures {
public:
    virtual ~MomentPictures() = default;
    // At most limit local pictures (1: a single pick), empty when the user
    // picked nothing.
    virtual QCoro::Task<QStringList> pickImages(int limit, QString title) = 0;
    // Uploads a local file under a category: {success, url, message}.
    virtual QCoro::Task<QVariantMap> uploadFile(QString category, QString path) = 0;
    // The profile update with only momentsBgUrl: the answered result map.
    virtual QCoro::Task<QVariantMap> updateCover(QString momentsBgUrl) = 0;
};

// Uploads a local file through the process's object storage: {success, url,
// message}.
QCoro::Task<QVariantMap> uploadToObjectStorage(QString category, QString path);

// The pictures of a service that was given none (the process's service until
// the application attaches the desktop's, and tests that need no picker):
// nothing to pick, no profile update (the cover stays), uploads through the
// process's object storage, which needs nothing of the desktop.
class NoMomentPictures final : public MomentPictures {
public:
    QCoro::Task<QStringList> pickImages(int, QString) override { co_return QStringList(); }
    QCoro::Task<QVariantMap> uploadFile(QString category, QString path) override {
        return uploadToObjectStorage(std::move(category), std::move(path));
    }
    QCoro::Task<QVariantMap> updateCover(QString) override;
};

// The facade the moments screens call. Every operation but the two page
// reads catches its failures, prints a "[MomentService]" line and answers a
// neutral value.
class MomentService {
public:
    // Each one null: its No... stand-in (NoMomentCache, NoMomentBadge,
    // NoMomentPictures); server null: the REST endpoints over the process's
    // client.
    explicit MomentService(std::shared_ptr<MomentServer> server = {}, std::shared_ptr<MomentCache> cache = {},
                           std::shared_ptr<MomentBadge> badge = {}, std::shared_ptr<MomentPictures> pictures = {});
    // The process's service, made without the layers around it: the
    // application attaches them once, before any moments page is shown.
    static MomentService& instance();
    void attach(std::shared_ptr<MomentServer> server, std::shared_ptr<MomentCache> cache,
                std::shared_ptr<MomentBadge> badge, std::shared_ptr<MomentPictures> pictures);

    QCoro::Task<MomentTimelinePage> getTimeline(int page) const;
    QCoro::Task<QList<Moment>> getUserMoments(QString userId, int page) const;
    QCoro::Task<QList<Moment>> readCachedMoments() const;
    QCoro::Task<std::optional<QString>> publishMoment(QString content, std::optional<QVariantMap> location,
                                                      QVariantList medias, QString visibilityType) const;
    QCoro::Task<bool> deleteMoment(QString momentId) const;
    QCoro::Task<bool> deleteComment(QString commentId) const;
    QCoro::Task<bool> likeMoment(QString momentId) const;
    QCoro::Task<bool> unlikeMoment(QString momentId) const;
    // The new comment's id ("" when the server names none); nothing when
    // it failed.
    QCoro::Task<std::optional<QString>> addComment(QString momentId, QString content,
                                                   std::optional<QString> replyToUserId) const;
    QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) const;
    QCoro::Task<bool> updateMyCoverUrl(QString url) const;
    QCoro::Task<qint64> getUnreadCount() const;
    QCoro::Task<void> clearUnreadCount() const;
    QCoro::Task<qint64> getLatestTimestamp() const;
    QCoro::Task<QVariantMap> getRelationSetting(QString userId) const;
    QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool hideMyMoments, bool hideHisMoments) const;
    QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) const;

    // The maps read strictly, then stored; a map the strict reader refuses
    // is left out, and a list of which none reads fails the call before
    // anything is written.
    QCoro::Task<void> saveMomentsToCache(QVariantList maps, bool replaceAll) const;
    // The uploaded file's URL; fails with the upload's message or "上传失败".
    QCoro::Task<QString> uploadMomentFile(QString category, QString localPath) const;
    // Clears the badge and the server's count and stores the newest post
    // time as seen.
    QCoro::Task<void> markMomentsViewed() const;

    // The picker's answer; empty when nothing was picked.
    QCoro::Task<QStringList> pickImages(int limit, QString title = QStringLiteral("选择图片")) const;

    // Lenient records of a list of maps; a malformed one is skipped with a
    // console line naming the source.
    static QList<Moment> parseMomentMaps(const QVariant& value, const QString& source);

private:
    std::shared_ptr<MomentServer> server_;
    std::shared_ptr<MomentCache> cache_;
    std::shared_ptr<MomentBadge> badge_;
    std::shared_ptr<MomentPictures> pictures_;
};

}  // namespace qv
