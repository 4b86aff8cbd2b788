#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// A page that one feature opens from another to have a conversation chosen:
// it answers once, with the conversation picked, or with cancelled when the
// user goes back. The opener knows the page only by its identifier in
// FeaturePages, and this type is what it may connect to.
class ConversationPickerPage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ConversationPickerPage(QQuickItem* parent = nullptr);

Q_SIGNALS:
    void picked(QString conversationId);
    void cancelled();
};

}  // namespace qv::ui
