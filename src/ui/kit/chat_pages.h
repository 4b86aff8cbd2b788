#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// Makes the chat page of a conversation for the pane or a route: the page
// value the pane's view or the navigator accepts, or an invalid value when
// none could be made. key is "chat_" + id for the pane and empty for a
// route.
class ChatPageFactory {
public:
    virtual ~ChatPageFactory() = default;
    virtual QVariant page(const QVariantMap& args, const QString& key, bool fromNotification) = 0;
};

// The factory of an engine that shows no chat screen (a test's pages that
// open no chat, a tool's engine): nothing opens.
class NoChatPageFactory final : public ChatPageFactory {
public:
    QVariant page(const QVariantMap&, const QString&, bool) override { return {}; }
};

// The chat page as QML openers make it: for the pane (keyed "chat_" + id)
// or for a route; "jumpToSeqId" in args opens it at that message. Null
// without a factory or without an id.
QObject* buildChatPage(ChatPageFactory* factory, const QVariantMap& args, bool inPane);

// One per engine, making its pages with the factory on that engine's page
// services.
class ChatPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible: QML makes the singleton through create().
    explicit ChatPages(QQmlEngine* engine, QObject* parent = nullptr);
    static ChatPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE QObject* page(const QVariantMap& args, bool inPane) const;
    // Where a chat opened from a page over the home goes once that page has
    // closed: the home's detail pane, as its only page, while the wide
    // layout shows; else a route on the root navigator.
    Q_INVOKABLE void show(const QVariantMap& args) const;

private:
    // Read at each call: the application installs the services on the
    // engine before it loads a page, but a singleton may be made first.
    ChatPageFactory* factory() const;

    QPointer<QQmlEngine> engine_;
};

}  // namespace qv::ui
