#pragma once

#include "features/moments/moment_list_page_state.h"

namespace qv {

class WsClient;

// One user's posts: their cover and the posts paged 10 at a time. No cache,
// no deletion of posts, no pushes; "暂无动态或已被设为不可见" when nothing
// is visible to the viewer.
class UserMomentsPageState : public qv::MomentListPageState {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId NOTIFY identityChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY listStateChanged)

public:
    explicit UserMomentsPageState(QObject* parent = nullptr, MomentService* service = nullptr, WsClient* ws = nullptr);

    QString userId() const { return userId_; }
    bool isLoading() const { return isLoading_; }

    // The own identity, the viewed user's cover, and the first page.
    Q_INVOKABLE void start(const QString& userId);
    void refresh() override;
    void loadMore() override;

    QCoro::Task<void> loadIdentityAndCover();
    QCoro::Task<void> refreshTask();
    QCoro::Task<void> loadMoreTask();

protected:
    bool toastOnRefusedLike() const override { return false; }

private:
    WsClient* ws_;
    QString userId_;
    bool isLoading_ = true;
};

}  // namespace qv
