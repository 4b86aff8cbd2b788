#pragma once

// The feedback page's picker and uploads for tests: each answered by the
// function the test sets (an unset pick picks nothing, an unset upload
// fails).

#include <functional>
#include <stdexcept>

#include "features/settings/feedback_page_state.h"

namespace qv::test {

struct FakeFeedbackAttachments : settings::FeedbackAttachments {
    std::function<QCoro::Task<QStringList>(int limit, QString purpose)> pickAnswer;
    std::function<QCoro::Task<QString>(QString path)> uploadAnswer;

    QCoro::Task<QStringList> pickImagesAndVideos(int limit, QString purpose) override {
        if (pickAnswer) return pickAnswer(limit, std::move(purpose));
        return nothingPicked();
    }
    QCoro::Task<QString> uploadAttachment(QString path) override {
        if (uploadAnswer) return uploadAnswer(std::move(path));
        return refused();
    }

private:
    static QCoro::Task<QStringList> nothingPicked() { co_return QStringList(); }
    static QCoro::Task<QString> refused() {
        throw std::runtime_error("上传失败");
        co_return QString();
    }
};

}  // namespace qv::test
