/*
 * Maps page identifiers to the QML files registered for them. Lookups by name first turn the name
 * into an identifier through a table generated from QV_FEATURE_PAGES, then share the path of
 * lookups by identifier. NoPage is logged and gives an empty URL, while a known page that was not
 * registered gives an empty URL silently.
 */
#include "ui/seams/feature_pages.h"

#include <QHash>

#include "core/base/debug_console.h"

namespace qv::ui {
namespace {

QHash<int, QUrl>& featurePagesRegistered() {
    static QHash<int, QUrl> registered;
    return registered;
}

struct PageName {
    FeaturePages::Page page;
    const char* name;
};

// Turns X(Bills, "bills") into {FeaturePages::Bills, "bills"}, so a row added to the list reaches
// the enum and this table together.
#define QV_FEATURE_PAGE_ROW(id, name) {FeaturePages::id, name},
constexpr PageName kPageNames[] = {QV_FEATURE_PAGES(QV_FEATURE_PAGE_ROW)};
#undef QV_FEATURE_PAGE_ROW

}  // namespace

QString FeaturePages::nameOf(Page page) {
    for (const PageName& row : kPageNames) {
        if (row.page == page) return QString::fromLatin1(row.name);
    }
    return {};
}

FeaturePages::Page FeaturePages::pageNamed(const QString& name) {
    for (const PageName& row : kPageNames) {
        if (name == QLatin1String(row.name)) return row.page;
    }
    return NoPage;
}

QUrl FeaturePages::urlOf(Page page) {
    if (page == NoPage) {
        debugConsolePrint(QStringLiteral("[Pages] a page was asked for without a known identifier"));
        return {};
    }
    return featurePagesRegistered().value(int(page));
}

QUrl FeaturePages::pageUrl(const QString& name) {
    const Page page = pageNamed(name);
    if (page == NoPage) {
        debugConsolePrint(QStringLiteral("[Pages] no page is known by the name ") + name);
        return {};
    }
    return urlOf(page);
}

bool FeaturePages::hasPage(const QString& name) { return !pageUrl(name).isEmpty(); }

void FeaturePages::registerPage(Page page, const QUrl& url) {
    if (page == NoPage) return;
    // insert() replaces, so registering a page again makes the later URL win.
    featurePagesRegistered().insert(int(page), url);
}

bool FeaturePages::registerPage(const QString& name, const QUrl& url) {
    const Page page = pageNamed(name);
    if (page == NoPage) return false;
    registerPage(page, url);
    return true;
}

void FeaturePages::clearForTests() { featurePagesRegistered().clear(); }

}  // namespace qv::ui
