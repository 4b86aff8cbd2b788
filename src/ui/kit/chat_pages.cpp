/*
 * Makes chat pages for QML and puts them on screen. page() and show() both build through
 * buildChatPage() with the engine's factory; page() hands the result back, while show() places it
 * itself.
 */
#include "ui/kit/chat_pages.h"

#include <QQmlEngine>
#include <QQuickItem>

#include "core/sdk/payload_readers.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/page_services.h"

namespace qv::ui {

QObject* buildChatPage(ChatPageFactory* factory, const QVariantMap& args, bool inPane) {
    const QString id = toStringOrEmpty(args.value(QStringLiteral("id")));
    if (!factory || id.isEmpty()) return nullptr;
    // Id "42" gets the key "chat_42" in the pane. An invalid value from the factory turns into
    // null here.
    return factory->page(args, inPane ? QStringLiteral("chat_") + id : QString(), false).value<QObject*>();
}

ChatPages::ChatPages(QQmlEngine* engine, QObject* parent) : QObject(parent), engine_(engine) {}

ChatPages* ChatPages::create(QQmlEngine* engine, QJSEngine*) { return new ChatPages(engine); }

ChatPageFactory* ChatPages::factory() const {
    PageServices* services = PageServices::ofEngine(engine_);
    return services ? services->chatPages.get() : nullptr;
}

QObject* ChatPages::page(const QVariantMap& args, bool inPane) const { return buildChatPage(factory(), args, inPane); }

void ChatPages::show(const QVariantMap& args) const {
    if (DetailPaneController* pane = DetailPaneController::current()) {
        // If no page could be made, the pane keeps what it shows, and the root navigator is not
        // tried instead.
        if (QObject* page = buildChatPage(factory(), args, true)) pane->replaceAll(QVariant::fromValue(page));
        return;
    }
    QQuickItem* navigator = rootNavigatorItem();
    // The navigator is looked up first, so that no page is built with nowhere to go.
    if (QObject* page = navigator ? buildChatPage(factory(), args, false) : nullptr) {
        itemNavigator(navigator)->push(QVariant::fromValue(page));
    }
}

}  // namespace qv::ui
