#pragma once

#include <QString>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

// Opens a web address with the system's default handler. Answers false for
// an empty or malformed text, a scheme other than http, https or mailto, and
// any failure; never throws.
QCoro::Task<bool> openExternalUrl(QString url);

// What actually opens a URL (the desktop services by default; tests replace
// it). Answers whether the system took the request.
using ExternalUrlOpener = std::function<bool(const QUrl&)>;
void setExternalUrlOpener(ExternalUrlOpener opener);

}  // namespace qv::ui
