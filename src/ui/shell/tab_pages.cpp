/*
 * Keeps one process-wide map from tab index to page URL; an unset tab yields an empty QUrl.
 */
#include "ui/shell/tab_pages.h"

#include <QHash>

namespace qv::ui {

namespace {

QHash<int, QUrl>& pages() {
    static QHash<int, QUrl> p;
    return p;
}

}  // namespace

void TabPages::setPageUrl(int tab, const QUrl& url) { pages().insert(tab, url); }

QUrl TabPages::pageUrl(int tab) { return pages().value(tab); }

}  // namespace qv::ui
