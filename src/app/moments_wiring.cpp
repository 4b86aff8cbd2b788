#include "app/moments_wiring.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "app/avatar_upload_wiring.h"
#include "core/net/api_client.h"
#include "features/account/auth_api.h"
#include "data/db/im_database.h"
#include "features/moments/moment_author_remarks.h"
#include "features/moments/moment_service.h"
#include "features/moments/moments_api.h"
#include "features/moments/qt_location_provider.h"
#include "im/ws/ws_client.h"
#include "ui/seams/moments_badge.h"

namespace qv::app {
namespace {

// Several pictures in one dialog, at most limit of them (the first ones
// chosen); without a nested event loop, as the other pickers.
QCoro::Task<QStringList> pickPictures(int limit, QString title) {
    if (limit < 1) co_return QStringList();
    QPointer<QFileDialog> dialog =
        new QFileDialog(nullptr, title, QString(), QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setFileMode(limit == 1 ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(closed);
    if (!dialog) co_return QStringList();
    QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return QStringList();
    files.removeAll(QString());
    co_return files.mid(0, limit);
}

QCoro::Task<QVariantMap> updateCover(QString url) {
    AuthApi::ProfileUpdate update;
    update.momentsBgUrl = url;
    auto job = updateMyProfile(update);
    QVariantMap answer = co_await std::move(job);
    co_return answer;
}

// The home shell's badge.
class ShellMomentBadge final : public MomentBadge {
public:
    void reset() override {
        ui::MomentsBadge::instance().setHasNew(false);
        ui::MomentsBadge::instance().setUnreadCount(0);
    }
    qint64 latestTimestamp() override { return ui::MomentsBadge::instance().latestTimestamp(); }
    void setLatestTimestamp(qint64 timestamp) override { ui::MomentsBadge::instance().setLatestTimestamp(timestamp); }
};

// The desktop's picture dialog, the object storage and the account's
// profile.
class DesktopMomentPictures final : public MomentPictures {
public:
    QCoro::Task<QStringList> pickImages(int limit, QString title) override {
        return pickPictures(limit, std::move(title));
    }
    QCoro::Task<QVariantMap> uploadFile(QString category, QString path) override {
        return uploadToObjectStorage(std::move(category), std::move(path));
    }
    QCoro::Task<QVariantMap> updateCover(QString momentsBgUrl) override {
        return app::updateCover(std::move(momentsBgUrl));
    }
};

}  // namespace

void wireMoments() {
    // The service's server is the process's REST client, its cache the
    // signed-in user's store; the badge is the shell's.
    MomentService::instance().attach(std::make_shared<MomentApiService>(&ApiClient::instance()),
                                     std::make_shared<StoreMomentCache>(ImDatabase::instance()),
                                     std::make_shared<ShellMomentBadge>(), std::make_shared<DesktopMomentPictures>());

    // The publish page's place comes from the platform's position source;
    // without one the page says the service is off. The source goes before
    // the application does, since a plugin's may hold system-bus objects.
    static std::unique_ptr<QtLocationProvider> location;
    if (!location) {
        location = std::make_unique<QtLocationProvider>();
        LocationProvider::setInstance(location.get());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            LocationProvider::setInstance(nullptr);
            location.reset();
        });
    }

    // The badge and the authors' remarks belong to the signed-in user:
    // another account, or none, starts from nothing rather than from the
    // last one's newest post and names.
    static QString badgeUser;
    QObject::connect(&WsClient::instance(), &WsClient::currentUserInfoChanged, &ui::MomentsBadge::instance(), [] {
        const auto info = WsClient::instance().currentUserInfo();
        const QString user = info ? info->value(QStringLiteral("id")).toString() : QString();
        if (user == badgeUser) return;
        badgeUser = user;
        MomentAuthorRemarks::instance().setOwner(user);
        ui::MomentsBadge::instance().setHasNew(false);
        ui::MomentsBadge::instance().setUnreadCount(0);
        ui::MomentsBadge::instance().setLatestTimestamp(0);
    });
}

}  // namespace qv::app
