#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

// One write of text to the system clipboard: true when the clipboard holds
// the text afterwards (another program can own or refuse the clipboard).
using ClipboardTextWriter = std::function<bool(const QString& text)>;
// The process's writer (the application clipboard, read back); tests put
// another in its place.
ClipboardTextWriter& clipboardTextWriter();

// Puts text on the clipboard, with one more try 120 ms after a refusal;
// answers whether it got there, so that a copy is never reported done
// when it was not.
QCoro::Task<bool> copyTextToClipboard(QString text);

}  // namespace qv::ui
