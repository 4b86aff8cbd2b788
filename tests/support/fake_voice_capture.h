#pragma once

// The voice recorder for tests: the permission asked (with whether the user
// was asked), the starts and the stops are recorded; the test's functions
// answer them, and without one the microphone may not be used.

#include <QList>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "im/content/chat_media.h"

namespace qv::test {

struct FakeVoiceCapture : VoiceCapture {
    QList<bool> asks;
    QStringList starts;
    int stops = 0;
    std::function<bool(bool ask)> permission;
    std::function<QCoro::Task<void>(QString path)> starting;
    std::function<QCoro::Task<std::optional<QString>>()> stopping;

    bool microphonePermission(bool ask) override {
        asks.append(ask);
        return permission && permission(ask);
    }
    QCoro::Task<void> startVoiceRecording(QString path) override {
        starts.append(path);
        if (!starting) throw std::runtime_error("no voice recorder");
        co_await starting(std::move(path));
    }
    QCoro::Task<std::optional<QString>> stopVoiceRecording() override {
        ++stops;
        if (!stopping) co_return std::nullopt;
        co_return co_await stopping();
    }
};

}  // namespace qv::test
