#pragma once

// A fake of the API server the start-up reads: the test's base URL, each
// GET written down and answered by the test's answer (no HTTP answer
// without one).

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/boot/plain_http.h"

namespace qv::test {

struct FakePlainApiServer : PlainApiServer {
    QString base;
    std::function<QCoro::Task<PlainHttpResponse>(QUrl url, qint64 boundMs)> answer;
    QStringList requested;
    QList<qint64> bounds;

    static std::shared_ptr<FakePlainApiServer> at(QString base,
                                                  std::function<QCoro::Task<PlainHttpResponse>(QUrl, qint64)> answer) {
        auto server = std::make_shared<FakePlainApiServer>();
        server->base = std::move(base);
        server->answer = std::move(answer);
        return server;
    }

    QString baseUrl() override { return base; }
    QCoro::Task<PlainHttpResponse> get(QUrl url, qint64 boundMs) override {
        requested.append(url.toString());
        bounds.append(boundMs);
        if (answer) co_return co_await answer(std::move(url), boundMs);
        co_return PlainHttpResponse{};
    }
};

}  // namespace qv::test
