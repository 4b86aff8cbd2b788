#pragma once

// The chat's uploads for tests: each call is recorded and answered by the
// test's function; without one it fails as no uploader would.

#include <QList>
#include <functional>

#include "im/content/chat_media.h"

namespace qv::test {

struct FakeMediaUploader : MediaUploader {
    struct Call {
        QString category;
        QString path;
        std::optional<QByteArray> thumbnail;
        bool viaUploadService = false;
    };
    QList<Call> calls;
    std::function<QCoro::Task<MediaUploadResult>(UploadCancelTokenPtr token, QString category, QString path,
                                                 UploadProgressFn progress, std::optional<QByteArray> thumbnail)>
        answer;
    // The upload service's answer; none: answer's, with a token of its own
    // and no thumbnail.
    std::function<QCoro::Task<MediaUploadResult>(QString category, QString path, UploadProgressFn progress)> fileAnswer;

    QCoro::Task<MediaUploadResult> upload(UploadCancelTokenPtr token, QString category, QString path,
                                          UploadProgressFn progress, std::optional<QByteArray> thumbnail) override {
        calls.append({category, path, thumbnail, false});
        if (!answer) co_return co_await NoMediaUploader().upload(token, category, path, progress, thumbnail);
        co_return co_await answer(std::move(token), std::move(category), std::move(path), std::move(progress),
                                  std::move(thumbnail));
    }
    QCoro::Task<MediaUploadResult> uploadFile(QString category, QString path, UploadProgressFn progress) override {
        calls.append({category, path, std::nullopt, true});
        if (fileAnswer) co_return co_await fileAnswer(std::move(category), std::move(path), std::move(progress));
        if (!answer) co_return co_await NoMediaUploader().uploadFile(category, path, progress);
        co_return co_await answer(std::make_shared<UploadCancelToken>(), std::move(category), std::move(path),
                                  std::move(progress), std::nullopt);
    }
};

}  // namespace qv::test
