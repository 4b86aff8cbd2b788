#include "features/moments/publish_moment_page_state.h"

#include <QPointer>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "features/moments/location_provider.h"
#include "features/moments/moments_api.h"

namespace qv {
namespace {

QCoro::Task<std::optional<QString>> uploadOne(MomentService* service, QString path) {
    try {
        auto job = service->uploadMomentFile(QStringLiteral("images"), path);
        QString url = co_await std::move(job);
        co_return url;
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[PublishMoment] 图片上传失败: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

}  // namespace

PublishMomentPageState::PublishMomentPageState(QObject* parent, MomentService* service)
    : QObject(parent), service_(service ? *service : MomentService::instance()) {}

void PublishMomentPageState::setPrivate(bool on) {
    if (on == private_) return;
    private_ = on;
    Q_EMIT changed();
}

QString PublishMomentPageState::trimBlankLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

int PublishMomentPageState::pickLimit() {
    if (images_.size() >= kMaxImages) {
        Q_EMIT toastRequested(QStringLiteral("最多只能选择 9 张图片"), QStringLiteral("warning"));
        return 0;
    }
    return kMaxImages - int(images_.size());
}

void PublishMomentPageState::pickImages() { spawn(pickImagesTask(), QStringLiteral("moment pictures")); }

QCoro::Task<void> PublishMomentPageState::pickImagesTask() {
    const int limit = pickLimit();
    if (limit < 1) co_return;
    QPointer<PublishMomentPageState> self(this);
    try {
        auto job = service_.pickImages(limit);
        const QStringList picked = co_await std::move(job);
        if (self) self->addImages(picked);
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("选取图片发生错误: ") + QString::fromUtf8(e.what()));
        if (self) Q_EMIT self->toastRequested(QStringLiteral("选取图片失败，请重试"), QStringLiteral("error"));
    }
}

void PublishMomentPageState::addImages(const QStringList& paths) {
    bool any = false;
    for (const QString& p : paths) {
        if (images_.size() >= kMaxImages) break;  // later ones are dropped silently
        if (p.isEmpty()) continue;
        images_.append(p);
        any = true;
    }
    if (any) Q_EMIT changed();
}

void PublishMomentPageState::removeImage(int index) {
    if (index < 0 || index >= images_.size()) return;
    images_.removeAt(index);
    Q_EMIT changed();
}

void PublishMomentPageState::moveImage(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= images_.size() || to >= images_.size()) return;
    const QString moved = images_.takeAt(from);
    images_.insert(to, moved);
    Q_EMIT changed();
}

void PublishMomentPageState::toggleLocation() {
    if (location_) {
        location_.reset();
        Q_EMIT changed();
        return;
    }
    if (locating_) return;
    spawn(locateTask(), QStringLiteral("publish location"));
}

QCoro::Task<void> PublishMomentPageState::locateTask() {
    locating_ = true;
    Q_EMIT changed();
    QPointer<PublishMomentPageState> self(this);
    try {
        auto job = fetchCurrentLocation(LocationProvider::instance());
        const QVariantMap place = co_await std::move(job);
        if (self) self->location_ = place;
    } catch (const MomentsError& e) {
        if (self) Q_EMIT self->toastRequested(e.message(), QStringLiteral("error"));
    } catch (const std::exception& e) {
        if (self) Q_EMIT self->toastRequested(QString::fromUtf8(e.what()), QStringLiteral("error"));
    }
    if (self) {
        self->locating_ = false;
        Q_EMIT self->changed();
    }
}

void PublishMomentPageState::publish(const QString& text) {
    spawn(publishTask(text), QStringLiteral("publish moment"));
}

QCoro::Task<void> PublishMomentPageState::publishTask(QString text) {
    if (publishing_) co_return;
    const QString content = trimBlankLines(text);
    if (content.trimmed().isEmpty() && images_.isEmpty()) {
        Q_EMIT toastRequested(QStringLiteral("不能发表空白动态"), QStringLiteral("warning"));
        co_return;
    }
    publishing_ = true;
    Q_EMIT changed();
    QPointer<PublishMomentPageState> self(this);
    MomentService* service = &service_;
    const QStringList paths = images_;
    const std::optional<QVariantMap> location = location_;
    const QString visibility = private_ ? QStringLiteral("private") : QStringLiteral("public");

    // All uploads start before the first is awaited, so they run together.
    std::vector<QCoro::Task<std::optional<QString>>> uploads;
    uploads.reserve(size_t(paths.size()));
    for (const QString& p : paths) uploads.push_back(uploadOne(service, p));
    QVariantList medias;
    bool uploadFailed = false;
    for (size_t i = 0; i < uploads.size(); ++i) {
        const std::optional<QString> url = co_await std::move(uploads[i]);
        if (!url) {
            uploadFailed = true;
            continue;
        }
        medias.append(QVariantMap{{QStringLiteral("url"), *url},
                                  {QStringLiteral("type"), QStringLiteral("IMAGE")},
                                  {QStringLiteral("sortOrder"), int(i)}});
    }
    bool ok = false;
    if (uploadFailed) {
        if (self) Q_EMIT self->toastRequested(QStringLiteral("图片上传失败，请检查网络连接"), QStringLiteral("error"));
    } else {
        auto job = service->publishMoment(content, location, medias, visibility);
        const std::optional<QString> id = co_await std::move(job);
        ok = id.has_value();
        if (self && !ok) Q_EMIT self->toastRequested(QStringLiteral("发表失败，请稍后重试"), QStringLiteral("error"));
    }
    if (ok) spawn(service->markMomentsViewed(), QStringLiteral("moments viewed"));
    if (!self) co_return;
    self->publishing_ = false;
    Q_EMIT self->changed();
    if (ok) {
        Q_EMIT self->toastRequested(QStringLiteral("发表成功"), QStringLiteral("success"));
        Q_EMIT self->published();
    }
}

}  // namespace qv
