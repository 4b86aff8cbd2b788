/*
 * Shows room pages by calling the QML root navigator's pushPage and popPage by name, looking the
 * navigator up afresh each time. createFloatingWindow bypasses those calls and attaches its item
 * to the window's content instead. restoreOwnUserId is independent of them: a coroutine that asks
 * the preferences first and secure storage second.
 */
#include "app/room_wiring.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "core/base/debug_console.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/page_routes.h"

namespace qv::app {

QQuickItem* pushRoomPage(const QUrl& url) {
    QQuickItem* navigator = ui::rootNavigatorItem();
    if (!navigator) return nullptr;
    QVariant pushed;
    QMetaObject::invokeMethod(navigator, "pushPage", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, url),
                              Q_ARG(QVariant, QVariant(int(ui::PageRoutes::SlideFade))),
                              Q_ARG(QVariant, QVariantMap()));
    return pushed.value<QQuickItem*>();
}

void popRoomPage(QPointer<QQuickItem> page) {
    QQuickItem* navigator = ui::rootNavigatorItem();
    if (!page || !navigator) return;
    // Bounded: a navigator that stops popping must not hold the UI thread.
    for (int guard = 0; guard < 16 && page; ++guard) {
        QVariant popped;
        QMetaObject::invokeMethod(navigator, "popPage", Q_RETURN_ARG(QVariant, popped));
        // With two pages above it, the third pop answers page itself and ends the loop. A null
        // answer ends it too, and so does page being destroyed on the way, since the QPointer then
        // turns null.
        if (popped.value<QQuickItem*>() == page || popped.isNull()) break;
    }
}

QQuickItem* createFloatingWindow(const QUrl& url, const QString& consoleTag) {
    QQuickItem* navigator = ui::rootNavigatorItem();
    if (!navigator || !navigator->window()) return nullptr;
    QQmlEngine* engine = qmlEngine(navigator);
    if (!engine) return nullptr;
    QQmlComponent component(engine, url);
    auto* window = qobject_cast<QQuickItem*>(component.create(qmlContext(navigator)));
    if (!window) {
        debugConsolePrint(consoleTag + QStringLiteral(" floating window failed: ") + component.errorString());
        return nullptr;
    }
    // The parent item only decides where it is drawn; the QObject parent set next deletes it
    // together with the window's content.
    window->setParentItem(navigator->window()->contentItem());
    window->setParent(navigator->window()->contentItem());
    return window;
}

QCoro::Task<QString> restoreOwnUserId(QString consoleTag) {
    const PreferencesStore prefs = PreferencesStore::create();
    auto reading = prefs.getString(QStringLiteral("userId"));
    const std::optional<QString> stored = co_await std::move(reading);
    QString id = stored.value_or(QString());
    // An empty stored id counts as missing. What secure storage yields is written back, so the
    // next call finds it in the preferences; when both are empty, the caller gets an empty string.
    if (id.isEmpty()) {
        id = SecureStorage::instance().readUserId().value_or(QString());
        if (!id.isEmpty()) {
            auto writing = prefs.setString(QStringLiteral("userId"), id);
            co_await std::move(writing);
            debugConsolePrint(consoleTag + QStringLiteral(" userId 从 SecureStorage 恢复: ") + id);
        }
    }
    co_return id;
}

}  // namespace qv::app
