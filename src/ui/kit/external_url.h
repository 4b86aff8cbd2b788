#pragma once

#include <QString>
#include <QUrl>
#include <memory>

#include <qcoro/qcorotask.h>

class QObject;

namespace qv::ui {

// What actually opens a checked web address. Answers whether the system
// took the request.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// The system's default handler.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

// Opens a web address with the opener. Answers false for an empty or
// malformed text, a scheme other than http, https or mailto, no opener and
// any failure; never throws.
QCoro::Task<bool> openExternalUrl(QString url, std::shared_ptr<UrlOpener> opener);

// The opener of a state: the one it was handed, else that of its engine's
// page services, else the desktop's (a state made outside any engine).
std::shared_ptr<UrlOpener> urlOpenerFor(std::shared_ptr<UrlOpener> handed, const QObject* state);

}  // namespace qv::ui
