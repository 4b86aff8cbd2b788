/*
 * Replaces real decoding with functions a test supplies. The five operations append to one shared
 * list before anything else, then either return a default result or await the matching function.
 * An exception from that function reaches the caller through the await, so failures can be played
 * out too.
 */
#pragma once

// The picture and video processing for tests: each call's path is recorded
// and answered by the test's function; without one it answers as nothing
// decodes (no size, no thumbnail).

#include <QStringList>
#include <functional>

#include "im/content/chat_media.h"

namespace qv::test {

struct FakeMediaProcessor : MediaProcessor {
    // Holds paths alone, in call order, without saying which operation was asked. Processing
    // "a.jpg" and then reading its dimensions leaves "a.jpg" twice.
    QStringList paths;
    std::function<QCoro::Task<ProcessedImage>(QString path)> processing;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> thumbnail;
    std::function<QCoro::Task<std::pair<double, double>>(QString path)> dimensions;
    std::function<QCoro::Task<std::optional<QString>>(QString videoPath, QString targetPath)> videoThumbnail;
    std::function<QCoro::Task<VideoDimensions>(QString videoPath)> videoProbe;

    QCoro::Task<ProcessedImage> processImage(QString path) override {
        // Recorded before the path is moved into the answer below, as it may be empty afterwards.
        paths.append(path);
        if (!processing) co_return ProcessedImage{};
        co_return co_await processing(std::move(path));
    }
    QCoro::Task<std::optional<QByteArray>> generateImageThumbnail(QString path) override {
        paths.append(path);
        if (!thumbnail) co_return std::nullopt;
        co_return co_await thumbnail(std::move(path));
    }
    QCoro::Task<std::pair<double, double>> getImageDimensions(QString path) override {
        paths.append(path);
        if (!dimensions) co_return std::pair<double, double>{0, 0};
        co_return co_await dimensions(std::move(path));
    }
    QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath) override {
        // Only the source video is recorded. The target path is seen solely by the test's
        // function, and nothing is written there unless that function does it.
        paths.append(videoPath);
        if (!videoThumbnail) co_return std::nullopt;
        co_return co_await videoThumbnail(std::move(videoPath), std::move(targetPath));
    }
    QCoro::Task<VideoDimensions> probeVideoDimensions(QString videoPath) override {
        paths.append(videoPath);
        if (!videoProbe) co_return VideoDimensions{};
        co_return co_await videoProbe(std::move(videoPath));
    }
};

}  // namespace qv::test
