#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv::settings {

// A code-push client's own failure, with its reason.
class CodePushError : public std::runtime_error {
public:
    CodePushError(QString reason, const QString& message)
        : std::runtime_error(message.toStdString()), reason_(std::move(reason)) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

enum class CodePushStatus { upToDate, outdated, restartRequired, unavailable };
QString codePushStatusName(CodePushStatus status);

// A downloaded patch, before it may take effect.
struct CodePushPatch {
    int number = 0;
    QByteArray payload;
    QByteArray signature;
};

// The code-push service as the updater uses it. A downloaded patch is
// handed back for checking; only a patch whose signature holds is staged
// for the next start (activate), so that code from the network never runs
// unchecked.
class CodePushClient {
public:
    virtual ~CodePushClient() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<CodePushStatus> checkForUpdate() = 0;
    virtual QCoro::Task<std::optional<int>> currentPatchNumber() = 0;
    virtual QCoro::Task<CodePushPatch> downloadUpdate() = 0;
    // Stages a checked patch for the next cold start.
    virtual QCoro::Task<void> activate(CodePushPatch patch) = 0;
    virtual QCoro::Task<std::optional<int>> nextPatchNumber() = 0;
};

// Checks a patch's signature over its number and payload.
using PatchVerifier = std::function<bool(const CodePushPatch& patch)>;

// The client-side wrapper: one process-wide instance. Every result is a log
// line; nothing reaches the user, and nothing fails.
class CodePushUpdater {
public:
    static CodePushUpdater& instance();
    // The client and the patch check; with no verifier every patch is
    // refused.
    CodePushUpdater(std::unique_ptr<CodePushClient> client, PatchVerifier verifier);

    bool isAvailable() const { return client_ && client_->isAvailable(); }
    QCoro::Task<void> checkAndApply();
    QCoro::Task<void> notifyRestart(std::optional<int> patchNumber);

    // Tests and the composition root: another client.
    void replaceClient(std::unique_ptr<CodePushClient> client, PatchVerifier verifier);

private:
    std::unique_ptr<CodePushClient> client_;
    PatchVerifier verifier_;
};

// The desktop build carries no code-push engine.
std::unique_ptr<CodePushClient> makeUnavailableCodePushClient();

}  // namespace qv::settings
