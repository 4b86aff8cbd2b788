/*
 * Puts a block's code on the clipboard, shows a toast and holds a copied flag until a timer lowers
 * it.
 */
#include "ui/messages/code_block_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/kit/app_toast.h"

namespace qv::ui {

CodeBlockState::CodeBlockState(QObject* parent) : QObject(parent) {}

void CodeBlockState::copyCode(const QString& code) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(code);
    }
    setCopied(true);
    AppToast::instance().show(QStringLiteral("已复制"));
    // A second copy starts the 2 s again.
    reset_ = Clock::instance().singleShot(kCopiedMs, [this] { setCopied(false); });
}

void CodeBlockState::setCopied(bool copied) {
    // A repeated copy while the flag is up emits nothing; it just replaces the timer.
    if (copied_ == copied) return;
    copied_ = copied;
    Q_EMIT copiedChanged();
}

}  // namespace qv::ui
