/*
 * Builds the registered profile page from C++ and hands it to the detail pane. The public ways in
 * trim and check the user id, then meet in create(), which makes the page with its initial
 * properties; a null from there means nothing is shown and the caller gets false.
 */
#include "ui/seams/profile_pages.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/base/debug_console.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/seams/feature_pages.h"

namespace qv::ui {

bool ProfilePages::available() { return FeaturePages::has(FeaturePages::UserProfile); }

QObject* ProfilePages::create(QQuickItem* context, const QVariantMap& properties) {
    const QUrl url = FeaturePages::urlOf(FeaturePages::UserProfile);
    // The page must live in the same engine as the item it is shown over, so without a context
    // there is no page.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (url.isEmpty() || !engine) return nullptr;
    QQmlComponent component(engine, url);
    QObject* page = component.createWithInitialProperties(properties);
    if (!page) {
        for (const QQmlError& error : component.errors()) {
            debugConsolePrint(QStringLiteral("[Pages] profile page not made: ") + error.toString());
        }
        return nullptr;
    }
    // An object made by the component belongs to the C++ caller, and no caller here deletes it.
    // Under JavaScript ownership the engine can collect it once it has no parent and no
    // references.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
    return page;
}

QObject* ProfilePages::make(QQuickItem* context, const QString& userId, const QString& fromGroupId) {
    const QString id = userId.trimmed();
    if (id.isEmpty()) return nullptr;
    return create(context, {
                               {QStringLiteral("userId"), id},
                               {QStringLiteral("fromGroupId"), fromGroupId.trimmed()},
                           });
}

bool ProfilePages::open(QQuickItem* context, const QString& userId, const QString& fromGroupId) {
    QObject* page = make(context, userId, fromGroupId);
    if (!page) return false;
    DetailPane().pushDetailPage(context, QVariant::fromValue(page));
    return true;
}

bool ProfilePages::openContact(QQuickItem* context, const QVariantMap& contact, bool asPaneRoot) {
    QString id = contact.value(QStringLiteral("id")).toString().trimmed();
    // A blank "id" counts as missing: {"id": " ", "userId": "42"} opens user 42.
    if (id.isEmpty()) id = contact.value(QStringLiteral("userId")).toString().trimmed();
    if (id.isEmpty()) return false;
    // The contact map goes in unchanged as "user", beside the trimmed id. isPaneRoot has to agree
    // with the choice below between opening as the root and pushing.
    QObject* page = create(context, {
                                        {QStringLiteral("user"), contact},
                                        {QStringLiteral("userId"), id},
                                        {QStringLiteral("isPaneRoot"), asPaneRoot},
                                    });
    if (!page) return false;
    if (asPaneRoot) {
        DetailPane().openDetailPage(context, QVariant::fromValue(page));
    } else {
        DetailPane().pushDetailPage(context, QVariant::fromValue(page));
    }
    return true;
}

}  // namespace qv::ui
