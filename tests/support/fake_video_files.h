#pragma once

// The viewers' video files for tests: deciphering and downloads answered
// by the test's functions (none: nothing deciphered, a download that
// fails), the folders the test names (no Downloads unless named); the URLs
// downloaded are recorded.

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "media/video_playback.h"

namespace qv::test {

struct FakeVideoFiles : VideoFiles {
    std::function<QCoro::Task<std::optional<QString>>(QVariantMap descriptor, QString ext)> decrypting;
    std::function<QCoro::Task<void>(QString url, QString path)> downloading;
    QString folder;
    QStringList own;
    std::optional<QString> downloadsFolderPath;
    QStringList downloads;

    QCoro::Task<std::optional<QString>> decrypt(QVariantMap descriptor, QString ext) override {
        if (!decrypting) co_return std::nullopt;
        co_return co_await decrypting(std::move(descriptor), std::move(ext));
    }
    QCoro::Task<void> download(QString url, QString path) override {
        downloads.append(url);
        if (!downloading) throw std::runtime_error("no download");
        co_await downloading(std::move(url), std::move(path));
    }
    QString temporaryFolder() override { return folder; }
    QStringList ownFolders() override { return own; }
    std::optional<QString> downloadsFolder() override { return downloadsFolderPath; }
};

}  // namespace qv::test
