#include "ui/kit/external_url.h"

#include <QDesktopServices>

namespace qv::ui {
namespace {

ExternalUrlOpener& opener() {
    static ExternalUrlOpener fn;
    return fn;
}

}  // namespace

void setExternalUrlOpener(ExternalUrlOpener fn) { opener() = std::move(fn); }

QCoro::Task<bool> openExternalUrl(QString text) {
    try {
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (text.trimmed().isEmpty() || !url.isValid() ||
            (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
            co_return false;
        }
        if ((scheme == u"http" || scheme == u"https") && url.host().isEmpty()) {
            co_return false;
        }
        co_return opener() ? opener()(url) : QDesktopServices::openUrl(url);
    } catch (...) {
        co_return false;
    }
}

}  // namespace qv::ui
