#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace qv::ui {

// A call to a person from a page that is not a chat (a profile, a
// contact's actions), rung by the same call starter as the chat's call
// button: that of the engine's page services. Without one those pages
// offer no call. callType 1 is video, 0 voice.
class PersonCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool available() const;
    // Starts the call as the chat's header does; false when no call could
    // start (no starter, no user id). The call service itself refuses
    // while another call runs.
    Q_INVOKABLE bool start(const QString& userId, int callType, const QString& name, const QString& avatar) const;
};

}  // namespace qv::ui
