/*
 * Declares one shared object carrying the unread count, the "new" flag and the latest timestamp.
 * The first two are QML properties with change signals; the timestamp is plain C++ state that QML
 * bindings cannot see.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The moments badge values that the discover tab and the moments screens
// share.
class MomentsBadge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(bool hasNew READ hasNew NOTIFY hasNewChanged)

public:
    static MomentsBadge& instance();
    static MomentsBadge* create(QQmlEngine*, QJSEngine*);
    // No default for parent: a default-constructible singleton would let QML build its own copy
    // instead of calling create().
    explicit MomentsBadge(QObject* parent);

    int unreadCount() const { return unreadCount_; }
    void setUnreadCount(int count);
    bool hasNew() const { return hasNew_; }
    void setHasNew(bool hasNew);
    qint64 latestTimestamp() const { return latestTimestamp_; }
    // Stored without a comparison or a signal, so nobody is told of a change.
    void setLatestTimestamp(qint64 timestamp) { latestTimestamp_ = timestamp; }

    void resetForTests();

Q_SIGNALS:
    void unreadCountChanged();
    void hasNewChanged();

private:
    int unreadCount_ = 0;
    bool hasNew_ = false;
    qint64 latestTimestamp_ = 0;
};

}  // namespace qv::ui
