/*
 * Turns the JSON content of wallet and contact-card messages into the texts and flags their
 * bubbles show, and follows the live status of a red packet. The view builders keep no state: each
 * decodes its content anew, goes on with an empty map when that fails, and fills the gaps with
 * default wording. The card state works in a fixed order: start() takes the packet id, subscribes
 * and then asks over the socket, and the answer arrives in onWalletEvent(), which either asks
 * again or updates the finished flag and the label.
 */
#include "ui/messages/wallet_bubbles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/sdk/payload_readers.h"
#include "im/content/wallet_notice.h"
#include "im/ws/ws_client.h"

namespace qv::ui {
namespace {

// Malformed JSON and a valid top-level array both give nullopt, since neither yields a document
// that is an object.
std::optional<QVariantMap> decode(const QString& content) {
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    return doc.object().toVariantMap();
}

// A missing key reads as an invalid QVariant and a JSON null as a null one; isNullValue() judges
// both before any conversion to text, and only its yes brings in the fallback.
QString textOr(const QVariantMap& m, const char* key, const QString& fallback = {}) {
    const QVariant v = m.value(QLatin1String(key));
    return isNullValue(v) ? fallback : toStringOrEmpty(v);
}

// Demands a real boolean: toBool() alone would also accept the number 1 or the string "true".
bool isTrueValue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

}  // namespace

QVariantMap WalletBubbleRules::redPacketView(const QString& content, bool isMe) {
    const QVariantMap m = decode(content).value_or(QVariantMap());
    const QString sender = textOr(m, "senderName");
    const QString target = textOr(m, "targetUserName");
    const qint64 kind = toIntOr(m.value(QStringLiteral("type")), 0);
    QString footer;
    // Type 3 gets its own wording only when targetUserName has text; otherwise it falls through to
    // the general footer. With sender A and target B, the sender's side reads 你给 B 的指定红包 and the
    // other side A 给 B 的指定红包.
    if (kind == 3 && !target.isEmpty()) {
        footer = isMe ? QStringLiteral("你给 ") + target + QStringLiteral(" 的指定红包")
                      : sender + QStringLiteral(" 给 ") + target + QStringLiteral(" 的指定红包");
    } else {
        footer = isMe ? QStringLiteral("你发出的红包") : QStringLiteral("来自 ") + sender + QStringLiteral(" 的红包");
    }
    return {{QStringLiteral("greeting"), textOr(m, "greeting", QStringLiteral("恭喜发财，大吉大利"))},
            {QStringLiteral("footer"), footer}};
}

QVariantMap WalletBubbleRules::transferView(const QString& content, bool isMe) {
    const QVariantMap m = decode(content).value_or(QVariantMap());
    const QString sender = textOr(m, "senderName");
    const QString receiver = textOr(m, "receiverName");
    QString footer;
    if (isMe) {
        footer = QStringLiteral("转账给 ") + receiver;
    } else {
        // Without a receiver name the line shortens to 来自 and the sender.
        footer = receiver.isEmpty() ? QStringLiteral("来自 ") + sender : sender + QStringLiteral(" 转账给 ") + receiver;
    }
    return {{QStringLiteral("amountLine"), textOr(m, "amount", QStringLiteral("0")) + QStringLiteral(" 积分")},
            {QStringLiteral("footer"), footer}};
}

QVariantMap WalletBubbleRules::noticeView(const QString& content, const QString& timeText) {
    const QVariantMap m = decode(content).value_or(QVariantMap());
    const QString kind = textOr(m, "notifType");
    const QString amount = textOr(m, "amount");
    const QString sign = walletTransactionSign(kind);
    // These two kinds put the link to the detail where other kinds show timeText. The whole
    // decoded map travels along as "notice", the form noticeTransaction() takes.
    const bool opens = kind == u"deposit" || kind == u"withdraw";
    return {{QStringLiteral("title"), textOr(m, "title", QStringLiteral("支付通知"))},
            {QStringLiteral("amountLine"), amount.isEmpty() ? QString() : sign + amount},
            {QStringLiteral("detail"), textOr(m, "detail")},
            {QStringLiteral("footer"), opens ? QStringLiteral("查看详情 >") : timeText},
            {QStringLiteral("opensDetail"), opens},
            {QStringLiteral("notice"), m}};
}

QVariantMap WalletBubbleRules::cardView(const QString& content) {
    const QVariantMap m = decode(content).value_or(QVariantMap());
    const QVariant name = m.value(QStringLiteral("name"));
    const QString title = textOr(m, "title");
    const QString company = textOr(m, "company");
    QStringList sub;
    if (!title.isEmpty()) sub.append(title);
    if (!company.isEmpty()) sub.append(company);
    // Anything but a non-empty string here, such as a null or a number, gives way to
    // userAvatarUrl.
    const QVariant avatar = m.value(QStringLiteral("avatarUrl"));
    const QString avatarUrl = avatar.typeId() == QMetaType::QString && !avatar.toString().isEmpty()
                                  ? avatar.toString()
                                  : textOr(m, "userAvatarUrl");
    const bool group = isTrueValue(m.value(QStringLiteral("isGroup")));
    // The default name hangs on the key being absent, not on its value: a "name" that is present
    // but null does not become 未知.
    return {
        {QStringLiteral("name"), m.contains(QStringLiteral("name")) ? toStringOrEmpty(name) : QStringLiteral("未知")},
        {QStringLiteral("subtitle"), sub.join(QStringLiteral(" · "))},
        {QStringLiteral("avatarUrl"), avatarUrl},
        {QStringLiteral("isGroup"), group},
        {QStringLiteral("footer"), group ? QStringLiteral("群聊名片") : QStringLiteral("个人名片")}};
}

QVariantMap WalletBubbles::noticeTransaction(const QVariantMap& notice) { return transactionFromNotice(notice); }

RedPacketCardState::RedPacketCardState(QObject* parent) : RedPacketCardState(nullptr, parent) {}

RedPacketCardState::RedPacketCardState(WsClient* ws, QObject* parent)
    : QObject(parent), ws_(ws ? ws : &WsClient::instance()) {}

void RedPacketCardState::start(const QString& content) {
    if (started_) return;
    // Set before the content is read, so a first call that finds no id also uses up the start and
    // later calls do nothing.
    started_ = true;
    const auto m = decode(content);
    id_ = m ? toStringOrEmpty(m->value(QStringLiteral("redPacketId"))) : QString();
    if (id_.isEmpty()) return;
    Q_EMIT changed();
    // The connection ends with this card.
    connect(ws_, &WsClient::walletEvent, this, &RedPacketCardState::onWalletEvent);
    // Asked only after the connection is made, so the reply cannot arrive unheard.
    requestInfo();
}

void RedPacketCardState::requestInfo() {
    ws_->sendMap(
        {{QStringLiteral("type"), QStringLiteral("wallet_get_red_packet_info")}, {QStringLiteral("redPacketId"), id_}});
}

void RedPacketCardState::onWalletEvent(const QVariantMap& event) {
    const QString type = toStringOrEmpty(event.value(QStringLiteral("type")));
    if (type == QLatin1String("wallet_red_packet_claimed")) {
        // A claim event is not matched against id_; it only triggers a fresh request, and the
        // reply is matched below.
        if (isTrueValue(event.value(QStringLiteral("success")))) requestInfo();
        return;
    }
    if (type != QLatin1String("wallet_red_packet_info")) return;
    const QVariant dataValue = event.value(QStringLiteral("data"));
    if (dataValue.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap data = dataValue.toMap();
    if (toStringOrEmpty(data.value(QStringLiteral("redPacketId"))) != id_) return;
    // The first match wins: a packet both claimed and expired shows 已领取. A missing remainingCount
    // counts as 1, so incomplete data leaves the packet open, with an empty label.
    bool finished = true;
    QString label;
    if (isTrueValue(data.value(QStringLiteral("hasClaimed")))) {
        label = QStringLiteral("已领取");
    } else if (isTrueValue(data.value(QStringLiteral("expired")))) {
        label = QStringLiteral("已过期");
    } else if (toIntOr(data.value(QStringLiteral("remainingCount")), 1) == 0) {
        label = QStringLiteral("已领完");
    } else {
        finished = false;
    }
    // Both values are compared because the label can change while finished stays true, as from 已过期
    // to 已领取.
    if (finished == finished_ && label == label_) return;
    finished_ = finished;
    label_ = label;
    Q_EMIT changed();
}

}  // namespace qv::ui
