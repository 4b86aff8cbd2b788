/*
 * Holds one process-wide table from tab index to page URL; registering an index again replaces its
 * URL, and an unregistered index yields an empty one.
 */
#include "ui/shell/home_tab_pages.h"

#include <QHash>

namespace qv::ui {
namespace {

QHash<int, QUrl>& pages() {
    static QHash<int, QUrl> registered;
    return registered;
}

}  // namespace

QUrl HomeTabPages::pageUrl(int tabIndex) { return pages().value(tabIndex); }

void HomeTabPages::registerPage(int tabIndex, const QUrl& url) { pages().insert(tabIndex, url); }

void HomeTabPages::clearForTests() { pages().clear(); }

}  // namespace qv::ui
