#include "ui/kit/external_url.h"

#include <QDesktopServices>

#include "ui/kit/page_services.h"

namespace qv::ui {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

QCoro::Task<bool> openExternalUrl(QString text, std::shared_ptr<UrlOpener> opener) {
    try {
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!opener || text.trimmed().isEmpty() || !url.isValid() ||
            (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
            co_return false;
        }
        if ((scheme == u"http" || scheme == u"https") && url.host().isEmpty()) {
            co_return false;
        }
        co_return opener->open(url);
    } catch (...) {
        co_return false;
    }
}

std::shared_ptr<UrlOpener> urlOpenerFor(std::shared_ptr<UrlOpener> handed, const QObject* state) {
    if (handed) return handed;
    if (auto installed = serviceOf(&PageServices::urlOpener, nullptr, state)) return installed;
    return std::make_shared<DesktopUrlOpener>();
}

}  // namespace qv::ui
