/*
 * Writes text to the system clipboard through a replaceable writer that reads it back, and retries
 * once after a refusal. The outcome goes to the caller as a bool, and failures are printed to the
 * debug console.
 */
#include "ui/messages/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/base/clock.h"
#include "core/base/debug_console.h"

namespace qv::ui {

ClipboardTextWriter& clipboardTextWriter() {
    static ClipboardTextWriter writer = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            return false;
        }
        clipboard->setText(text);
        return clipboard->text() == text;
    };
    return writer;
}

// Takes the text by value, so the coroutine owns it across the wait.
QCoro::Task<bool> copyTextToClipboard(QString text) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            auto wait = Clock::instance().sleep(120);
            co_await std::move(wait);
        }
        bool ok = false;
        try {
            ok = clipboardTextWriter()(text);
        } catch (const std::exception& e) {
            debugConsolePrint(QStringLiteral("[Clipboard] copy unexpected: ") + QString::fromUtf8(e.what()));
            // An exception ends the copy at once; only a refusal gets the second try.
            co_return false;
        }
        if (ok) {
            co_return true;
        }
    }
    debugConsolePrint(QStringLiteral("[Clipboard] copy failed: the clipboard did not take the text"));
    co_return false;
}

}  // namespace qv::ui
