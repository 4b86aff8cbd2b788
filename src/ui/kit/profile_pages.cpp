/*
 * Makes the user profile page from the url that FeaturePages has for it and pushes it onto the
 * detail pane. open() leaves the checks to make(), so a null page is its one sign of failure.
 */
#include "ui/kit/profile_pages.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/base/debug_console.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/feature_pages.h"

namespace qv::ui {

bool ProfilePages::available() { return FeaturePages::has(FeaturePages::UserProfile); }

QObject* ProfilePages::make(QQuickItem* context, const QString& userId, const QString& fromGroupId) {
    const QString id = userId.trimmed();
    const QUrl url = FeaturePages::urlOf(FeaturePages::UserProfile);
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    // A blank id, a missing page url or an item without a QML engine ends here, before any
    // component is built.
    if (id.isEmpty() || url.isEmpty() || !engine) return nullptr;
    QQmlComponent component(engine, url);
    QObject* page = component.createWithInitialProperties({
        {QStringLiteral("userId"), id},
        {QStringLiteral("fromGroupId"), fromGroupId.trimmed()},
    });
    if (!page) {
        for (const QQmlError& error : component.errors()) {
            debugConsolePrint(QStringLiteral("[Pages] profile page not made: ") + error.toString());
        }
        return nullptr;
    }
    // An object made through QQmlComponent in C++ stays C++-owned by default, and nothing here
    // would delete it.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
    return page;
}

bool ProfilePages::open(QQuickItem* context, const QString& userId, const QString& fromGroupId) {
    QObject* page = make(context, userId, fromGroupId);
    if (!page) return false;
    DetailPane().pushDetailPage(context, QVariant::fromValue(page));
    return true;
}

}  // namespace qv::ui
