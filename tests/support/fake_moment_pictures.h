#pragma once

// The moments' pictures for tests: each call recorded, each answer the
// test's; without one nothing is picked and an upload or a cover update
// fails.

#include <QStringList>
#include <functional>

#include "features/moments/moment_service.h"

namespace qv::test {

struct FakeMomentPictures : MomentPictures {
    std::function<QCoro::Task<QStringList>(int limit, QString title)> picked;
    std::function<QCoro::Task<QVariantMap>(QString category, QString path)> uploaded;
    std::function<QCoro::Task<QVariantMap>(QString momentsBgUrl)> coverUpdated;
    // "pick <limit>", "upload <category> <path>", "cover <url>", in order.
    QStringList calls;

    QCoro::Task<QStringList> pickImages(int limit, QString title) override {
        calls << QStringLiteral("pick %1").arg(limit);
        if (!picked) co_return QStringList();
        auto picking = picked(limit, std::move(title));
        co_return co_await std::move(picking);
    }
    QCoro::Task<QVariantMap> uploadFile(QString category, QString path) override {
        calls << QStringLiteral("upload ") + category + QLatin1Char(' ') + path;
        if (!uploaded) co_return QVariantMap{{QStringLiteral("success"), false}};
        auto uploading = uploaded(std::move(category), std::move(path));
        co_return co_await std::move(uploading);
    }
    QCoro::Task<QVariantMap> updateCover(QString momentsBgUrl) override {
        calls << QStringLiteral("cover ") + momentsBgUrl;
        if (!coverUpdated) co_return QVariantMap{{QStringLiteral("success"), false}};
        auto updating = coverUpdated(std::move(momentsBgUrl));
        co_return co_await std::move(updating);
    }
};

}  // namespace qv::test
