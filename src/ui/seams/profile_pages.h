#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

namespace qv::ui {

// The one road to a person's profile: every avatar, member row, author and
// card that leads to a person opens the page registered as
// FeaturePages::UserProfile through here, with the user id and, when the
// person was reached through a group, that group's conversation id (a
// friend request from the page names it).
class ProfilePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Whether a profile page is registered: the ways in show only then.
    Q_INVOKABLE static bool available();
    // The page for the user, made in the engine of context; null without a
    // user id, without a registered page or when it cannot be made. Owned
    // like a page made in QML: the stack that shows it keeps it.
    Q_INVOKABLE static QObject* make(QQuickItem* context, const QString& userId, const QString& fromGroupId);
    // The page pushed over context (pushDetailPage: the pane on wide
    // layouts, else a route); false when nothing opened.
    Q_INVOKABLE static bool open(QQuickItem* context, const QString& userId, const QString& fromGroupId);
    // The contacts tab's way in: the page for a contact's map (its "id" or
    // "userId"), shown from what the map holds, as the root of the detail
    // pane (no back control) or pushed over context; false when nothing
    // opened.
    Q_INVOKABLE static bool openContact(QQuickItem* context, const QVariantMap& contact, bool asPaneRoot);

private:
    static QObject* create(QQuickItem* context, const QVariantMap& properties);
};

}  // namespace qv::ui
