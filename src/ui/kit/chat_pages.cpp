#include "ui/kit/chat_pages.h"

#include <QQuickItem>

#include "core/sdk/payload_readers.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"

namespace qv::ui {

ChatPageBuilder& chatPageBuilder() {
    static ChatPageBuilder builder;
    return builder;
}

QObject* buildChatPage(const QVariantMap& args, bool inPane) {
    const ChatPageBuilder& build = chatPageBuilder();
    const QString id = toStringOrEmpty(args.value(QStringLiteral("id")));
    if (!build || id.isEmpty()) return nullptr;
    return build(args, inPane ? QStringLiteral("chat_") + id : QString(), false).value<QObject*>();
}

void ChatPages::show(const QVariantMap& args) {
    if (DetailPaneController* pane = DetailPaneController::current()) {
        if (QObject* page = buildChatPage(args, true)) pane->replaceAll(QVariant::fromValue(page));
        return;
    }
    QQuickItem* navigator = rootNavigatorItem();
    if (QObject* page = navigator ? buildChatPage(args, false) : nullptr) {
        itemNavigator(navigator)->push(QVariant::fromValue(page));
    }
}

}  // namespace qv::ui
