/*
 * Looks for a code patch, downloads it, has its signature checked and stages it for the next cold
 * start, writing the outcome to the debug console. The updater owns a client and a verifier, and
 * checkAndApply() uses them in a fixed order: status, current number, download, verification,
 * activation. Until replaceClient() hands in a working client, the shared instance holds one that
 * reports itself unavailable, so a check ends after one log line.
 */
#include "features/settings/code_push_updater.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv::settings {
namespace {

const QString kTag = QStringLiteral("[CodePush]");

QString numberText(std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("null"); }

class UnavailableClient final : public CodePushClient {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<CodePushStatus> checkForUpdate() override { co_return CodePushStatus::unavailable; }
    QCoro::Task<std::optional<int>> currentPatchNumber() override { co_return std::nullopt; }
    // The co_return after the throw is never reached, but it makes the function a coroutine, so
    // the error is delivered when the task is awaited.
    QCoro::Task<CodePushPatch> downloadUpdate() override {
        throw CodePushError(QStringLiteral("unavailable"), QStringLiteral("no code-push engine"));
        co_return CodePushPatch{};
    }
    QCoro::Task<void> activate(CodePushPatch) override { co_return; }
    QCoro::Task<std::optional<int>> nextPatchNumber() override { co_return std::nullopt; }
};

}  // namespace

QString codePushStatusName(CodePushStatus status) {
    switch (status) {
        case CodePushStatus::upToDate:
            return QStringLiteral("upToDate");
        case CodePushStatus::outdated:
            return QStringLiteral("outdated");
        case CodePushStatus::restartRequired:
            return QStringLiteral("restartRequired");
        case CodePushStatus::unavailable:
            return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enum, since the switch covers all four names.
    return QString();
}

std::unique_ptr<CodePushClient> makeUnavailableCodePushClient() { return std::make_unique<UnavailableClient>(); }

CodePushUpdater& CodePushUpdater::instance() {
    static CodePushUpdater* updater =
        new CodePushUpdater(makeUnavailableCodePushClient(), {});  // lives for the process
    return *updater;
}

CodePushUpdater::CodePushUpdater(std::unique_ptr<CodePushClient> client, PatchVerifier verifier)
    : client_(std::move(client)), verifier_(std::move(verifier)) {}

void CodePushUpdater::replaceClient(std::unique_ptr<CodePushClient> client, PatchVerifier verifier) {
    client_ = std::move(client);
    verifier_ = std::move(verifier);
}

QCoro::Task<void> CodePushUpdater::checkAndApply() {
    if (!isAvailable()) {
        debugConsolePrint(kTag +
                          QStringLiteral(" updater unavailable: running from a development tool or built without the "
                                         "code-push engine"));
        co_return;
    }
    CodePushClient* client = client_.get();
    try {
        const CodePushStatus status = co_await client->checkForUpdate();
        const std::optional<int> current = co_await client->currentPatchNumber();
        debugConsolePrint(kTag + QStringLiteral(" status=") + codePushStatusName(status) +
                          QStringLiteral(" currentPatch=") + numberText(current));
        if (status == CodePushStatus::outdated) {
            CodePushPatch patch = co_await client->downloadUpdate();
            // The verifier is tested for being empty first, since calling an empty std::function
            // throws. Without one, patch 7 logs "patch=7 refused: signature check failed" and
            // activate() is not called.
            if (!verifier_ || !verifier_(patch)) {
                debugConsolePrint(kTag + QStringLiteral(" patch=") + QString::number(patch.number) +
                                  QStringLiteral(" refused: signature check failed"));
                co_return;
            }
            co_await client->activate(std::move(patch));
            // Asked after activate(), so that the answer can reflect the patch just staged.
            const std::optional<int> next = co_await client->nextPatchNumber();
            debugConsolePrint(kTag + QStringLiteral(" downloaded nextPatch=") + numberText(next));
            co_await notifyRestart(next);
        } else if (status == CodePushStatus::restartRequired) {
            // Nothing is downloaded or verified on this path; only the waiting patch's number is
            // read and logged.
            const std::optional<int> next = co_await client->nextPatchNumber();
            debugConsolePrint(kTag + QStringLiteral(" restart required for patch=") + numberText(next));
            co_await notifyRestart(next);
        }
    } catch (const CodePushError& error) {
        // Caught ahead of the general handler, which would not log the reason as a field of its
        // own.
        debugConsolePrint(kTag + QStringLiteral(" UpdateException reason=") + error.reason() + QStringLiteral(" msg=") +
                          QString::fromStdString(error.what()));
    } catch (...) {
        debugConsolePrint(kTag + QStringLiteral(" check error: ") + describeException(std::current_exception()));
    }
}

// The patch number is not used, and no restart is triggered here; the call only writes a log line.
QCoro::Task<void> CodePushUpdater::notifyRestart(std::optional<int>) {
    debugConsolePrint(kTag + QStringLiteral(" no navigatorKey, patch applies on next cold start"));
    co_return;
}

}  // namespace qv::settings
