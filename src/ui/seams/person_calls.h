#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>

namespace qv::ui {

// What starts a call to a person from a page that is not a chat (a
// profile, a contact's actions): the call feature binds it; until then
// those pages offer no call. callType 1 is video, 0 voice.
using PersonCallStarter =
    std::function<void(const QString& userId, int callType, const QString& name, const QString& avatar)>;
void setPersonCallStarter(PersonCallStarter starter);

class PersonCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool available();
    // Starts the call as the chat's header does; false when no call could
    // start (nothing bound, no user id). The call service itself refuses
    // while another call runs.
    Q_INVOKABLE static bool start(const QString& userId, int callType, const QString& name, const QString& avatar);
};

}  // namespace qv::ui
