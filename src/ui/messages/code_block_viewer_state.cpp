/*
 * Runs a code block's copy as a coroutine and reports its outcome by toast, raising the copied
 * flag only on success. A timer lowers the flag again.
 */
#include "ui/messages/code_block_viewer_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "ui/messages/clipboard_text.h"

#include "ui/kit/app_toast.h"

namespace qv::ui {

CodeBlockViewerState::CodeBlockViewerState(QObject* parent) : QObject(parent) {}

void CodeBlockViewerState::copyCode(const QString& code) { spawn(runCopy(code), QStringLiteral("code block copy")); }

QCoro::Task<void> CodeBlockViewerState::runCopy(QString code) {
    // The copy can suspend between its two tries, and the block may be destroyed meanwhile. After
    // the await, members may be touched only once this pointer has been checked.
    const QPointer<CodeBlockViewerState> self(this);
    auto copy = copyTextToClipboard(code);
    const bool ok = co_await std::move(copy);
    if (!self) {
        co_return;
    }
    if (!ok) {
        AppToast::instance().show(QStringLiteral("复制失败"), AppToast::Error);
        co_return;
    }
    setCopied(true);
    AppToast::instance().show(QStringLiteral("已复制"));
    // A second copy starts the 2 s again.
    reset_ = Clock::instance().singleShot(kCopiedMs, [this] { setCopied(false); });
}

void CodeBlockViewerState::setCopied(bool copied) {
    if (copied_ == copied) return;
    copied_ = copied;
    Q_EMIT copiedChanged();
}

}  // namespace qv::ui
