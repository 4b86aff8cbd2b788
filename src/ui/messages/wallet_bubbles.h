#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace qv {
class WsClient;
}

namespace qv::ui {

// What the card bubbles show, from the message's content JSON: the red
// packet, the points transfer, the wallet notice and the contact card.
// Content that is not a JSON object gives the defaults.
struct WalletBubbleRules {
    static QVariantMap redPacketView(const QString& content, bool isMe);
    static QVariantMap transferView(const QString& content, bool isMe);
    static QVariantMap noticeView(const QString& content, const QString& timeText);
    static QVariantMap cardView(const QString& content);
};

class WalletBubbles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QVariantMap redPacketView(const QString& content, bool isMe) {
        return WalletBubbleRules::redPacketView(content, isMe);
    }
    Q_INVOKABLE static QVariantMap transferView(const QString& content, bool isMe) {
        return WalletBubbleRules::transferView(content, isMe);
    }
    Q_INVOKABLE static QVariantMap noticeView(const QString& content, const QString& timeText) {
        return WalletBubbleRules::noticeView(content, timeText);
    }
    Q_INVOKABLE static QVariantMap cardView(const QString& content) { return WalletBubbleRules::cardView(content); }
    // The transaction a deposit or withdrawal notice opens.
    Q_INVOKABLE static QVariantMap noticeTransaction(const QVariantMap& notice);
};

// The status of one red-packet card on screen: it asks for the packet's
// info when it starts and again after any successful claim, and follows
// the info of its own packet only.
class RedPacketCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString redPacketId READ redPacketId NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
public:
    explicit RedPacketCardState(QObject* parent = nullptr);
    RedPacketCardState(WsClient* ws, QObject* parent);

    QString redPacketId() const { return id_; }
    bool finished() const { return finished_; }
    QString statusLabel() const { return label_; }

    // Reads the packet id from the content; with one, subscribes and asks.
    Q_INVOKABLE void start(const QString& content);
    void onWalletEvent(const QVariantMap& event);

Q_SIGNALS:
    void changed();

private:
    void requestInfo();

    WsClient* ws_;
    QString id_;
    bool finished_ = false;
    QString label_;
    bool started_ = false;
};

}  // namespace qv::ui
