#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// What the message menu depends on besides the message itself.
struct MessageMenuContext {
    bool isMe = false;
    // The signed-in account is an operator ("isOperator" of its user info).
    bool isOperator = false;
    // The user owns this group (role 2); false outside groups.
    bool isGroupOwner = false;
    // Pinning is allowed here (one-to-one; admins and owners in groups).
    bool canPin = false;
    QStringList pinnedMessageIds;
    // A transcript of this voice message is cached already.
    bool hasTranscript = false;
    // A transcription started from this menu still runs.
    bool transcribing = false;
};

// The entries of a message's menu, in their order, each
// {key, label, icon, colour, enabled}: the key names the action
// ("recall", "transcribe", "copy", "copyImage", "favoriteSticker", "reply",
// "forward", "multiselect", "pin", "unpin", "report", "delete"); colour is
// "" for the theme's text colour. The divider always precedes "delete".
// A recalled message offers only multi-select, report (not one's own) and
// delete.
QVariantList messageMenuEntries(const QVariantMap& message, const QString& messageId,
                                const MessageMenuContext& context);

// Where the menu's panel goes for a press at pointer in a window of that
// size with those top and bottom insets (logical pixels); widthFactor
// scales the panel's design width of 200 and its 16 margin. The panel opens
// above the pointer only when less than 200 px is left below and more is
// left above; its height is at most the room on that side, kept to
// 100..400.
struct MessageMenuPlacement {
    double left = 0;
    double top = 0;
    double width = 0;
    double maxHeight = 0;
    bool above = false;
};
MessageMenuPlacement placeMessageMenu(QSizeF window, double insetTop, double insetBottom, QPointF pointer,
                                      double widthFactor);

// The placement for QML: {left, top, width, maxHeight, above}.
class MessageContextMenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QVariantMap placement(double windowWidth, double windowHeight, double insetTop,
                                             double insetBottom, double x, double y, double widthFactor);
};

}  // namespace qv::ui
