#pragma once

// A fake of every part the boot steps start: each call is written down by
// its name in the test's list, and each asynchronous one answers with what
// the test's answer gives for that name (done at once without one).

#include <QStringList>
#include <functional>

#include "core/boot/boot_steps.h"

namespace qv::test {

struct FakeBootParts : MediaStartup, LocalSettingsLoad, NetworkStartup, LoggerStartup, ApplicationStartup {
    explicit FakeBootParts(QStringList& calls) : calls(calls) {}
    QStringList& calls;
    std::function<QCoro::Task<void>(QString name)> answer;

    // Every part this fake, as the boot steps take them.
    static BootParts all(const std::shared_ptr<FakeBootParts>& fake) { return BootParts{fake, fake, fake, fake, fake}; }

    QCoro::Task<void> initMediaEngine() override { return run(QStringLiteral("mediaEngine")); }
    QCoro::Task<void> initVoicePlayer() override { return run(QStringLiteral("voicePlayer")); }
    QCoro::Task<void> loadMediaKeys() override { return run(QStringLiteral("mediaKeys")); }
    QCoro::Task<void> loadFontScale() override { return run(QStringLiteral("fontScale")); }
    QCoro::Task<void> loadYouthMode() override { return run(QStringLiteral("youthMode")); }
    void installHttpSettings() override { calls.append(QStringLiteral("httpSettings")); }
    QCoro::Task<void> initNodeService() override { return run(QStringLiteral("node")); }
    QCoro::Task<void> ensureClientInfo() override { return run(QStringLiteral("clientInfo")); }
    QCoro::Task<void> wireUpLoggers() override { return run(QStringLiteral("wireUp")); }
    QCoro::Task<void> fetchRegisterConfig() override { return run(QStringLiteral("registerConfig")); }
    QCoro::Task<void> attachCallService() override { return run(QStringLiteral("call")); }
    void attachMeetingFloating() override { calls.append(QStringLiteral("meeting")); }
    QCoro::Task<void> attachInAppBanner() override { return run(QStringLiteral("banner")); }
    QCoro::Task<void> initDesktopNotifications() override { return run(QStringLiteral("desktopNotifications")); }
    void runCacheMaintenance() override { calls.append(QStringLiteral("cacheMaintenance")); }

private:
    QCoro::Task<void> run(QString name) {
        calls.append(name);
        return answer ? answer(std::move(name)) : done();
    }
    static QCoro::Task<void> done() { co_return; }
};

}  // namespace qv::test
