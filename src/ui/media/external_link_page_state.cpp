#include "ui/media/external_link_page_state.h"

#include "core/base/spawn.h"
#include "ui/kit/external_url.h"

namespace qv::ui {

void ExternalLinkPageState::setUrl(const QString& url) {
    if (url_ != url) {
        url_ = url;
        Q_EMIT urlChanged();
    }
}

void ExternalLinkPageState::start() {
    if (openedExternally_) {
        return;
    }
    openedExternally_ = true;
    Q_EMIT openedExternallyChanged();
    Q_EMIT awaitingFirstFrameChanged();
    // The answer is not used: a link the system cannot open shows nothing,
    // and the page closes all the same.
    spawn(openExternalUrl(url_, urlOpenerFor(nullptr, this)), QStringLiteral("external link"));
}

bool ExternalLinkPageState::firstFrameEnded() {
    if (!awaitingFirstFrame()) {
        return false;
    }
    frameSeen_ = true;
    Q_EMIT awaitingFirstFrameChanged();
    return true;
}

void ExternalLinkPageState::pageClosed() {
    if (shown_) {
        shown_ = false;
        Q_EMIT awaitingFirstFrameChanged();
    }
}

}  // namespace qv::ui
