#pragma once

// The profile page's avatar uploader for tests: each call recorded and
// answered as the test sets (a pick left unset picks nothing, an upload
// left unset fails).

#include <QStringList>
#include <functional>

#include "features/account/edit_profile_page_state.h"

namespace qv::test {

struct FakeAvatarUploader : AvatarUploader {
    QStringList uploaded;  // the paths handed to upload
    std::function<QCoro::Task<std::optional<QString>>(QString title)> pickAnswer;
    std::function<QCoro::Task<Upload>(QString filePath, QString category)> uploadAnswer;

    QCoro::Task<std::optional<QString>> pickImage(QString title) override {
        if (pickAnswer) return pickAnswer(std::move(title));
        return nothingPicked();
    }
    QCoro::Task<Upload> upload(QString filePath, QString category) override {
        uploaded.append(filePath);
        if (uploadAnswer) return uploadAnswer(std::move(filePath), std::move(category));
        return refused();
    }

private:
    static QCoro::Task<std::optional<QString>> nothingPicked() { co_return std::nullopt; }
    static QCoro::Task<Upload> refused() { co_return Upload{}; }
};

}  // namespace qv::test
