#pragma once

#include "features/moments/moment_list_page_state.h"

namespace qv {

class WsClient;

// "朋友圈": the signed-in user's feed. It paints the cached posts before the
// first answer, pages the timeline 10 posts at a time, writes every page
// back to the cache, follows posts deleted elsewhere (pushed over the
// WebSocket) and changes of the own name and avatar, and changes the cover.
class MomentsFeedPageState : public qv::MomentListPageState {
    Q_OBJECT
    Q_PROPERTY(QString myAvatarUrl READ myAvatarUrl NOTIFY identityChanged)
    Q_PROPERTY(bool uploadingCover READ uploadingCover NOTIFY coverChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY listStateChanged)

public:
    explicit MomentsFeedPageState(QObject* parent = nullptr, MomentService* service = nullptr, WsClient* ws = nullptr);

    QString myAvatarUrl() const { return myAvatarUrl_; }
    bool uploadingCover() const { return uploadingCover_; }
    bool refreshing() const { return refreshing_; }

    // Header, cached posts then the first page, the viewed mark, and the
    // two listeners; none awaited.
    Q_INVOKABLE void start();
    void refresh() override;
    void loadMore() override;
    // Own posts only; the page asked for confirmation.
    Q_INVOKABLE void deleteMoment(int index);
    // A picked local picture becomes the cover.
    Q_INVOKABLE void changeCover(const QString& localPath);
    // The gallery picker, then changeCover with the picked file.
    Q_INVOKABLE void pickCover();
    QCoro::Task<void> pickCoverTask();

    QCoro::Task<void> loadHeader();
    QCoro::Task<void> loadFirstPage();
    QCoro::Task<void> refreshTask();
    QCoro::Task<void> loadMoreTask();
    QCoro::Task<void> deleteMomentTask(int index);
    QCoro::Task<void> changeCoverTask(QString localPath);

private:
    void onCurrentUserChanged();
    void onMomentDeleted(const QString& id);

    WsClient* ws_;
    QString myAvatarUrl_;
    bool uploadingCover_ = false;
    bool refreshing_ = false;
    // Counts the first-page loads (the opening one and each refresh); an
    // answer applies only while its load is the newest.
    quint64 firstPageRequest_ = 0;
};

}  // namespace qv
