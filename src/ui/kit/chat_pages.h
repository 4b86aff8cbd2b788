#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace qv::ui {

// Makes the chat page of a conversation for the pane or a route: the page
// value the pane's view or the navigator accepts. key is "chat_" + id for
// the pane and empty for a route.
using ChatPageBuilder = std::function<QVariant(const QVariantMap& args, const QString& key, bool fromNotification)>;
// The process's builder, bound by the chat screens' wiring; empty until
// then, and nothing opens.
ChatPageBuilder& chatPageBuilder();

// The chat page as QML openers make it: for the pane (keyed "chat_" + id)
// or for a route; "jumpToSeqId" in args opens it at that message. Null
// while no chat screen is bound or without an id.
QObject* buildChatPage(const QVariantMap& args, bool inPane);

class ChatPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QObject* page(const QVariantMap& args, bool inPane) { return buildChatPage(args, inPane); }
    // Where a chat opened from a page over the home goes once that page has
    // closed: the home's detail pane, as its only page, while the wide
    // layout shows; else a route on the root navigator.
    Q_INVOKABLE static void show(const QVariantMap& args);
};

}  // namespace qv::ui
