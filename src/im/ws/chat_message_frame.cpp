#include "im/ws/chat_message_frame.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "im/ws/ws_frame_text.h"

namespace qv {

namespace {

// The command's keys in the order its text lists them, as every other
// command's text does.
constexpr const char* kFrameKeys[] = {"type",        "clientMessageId", "conversationId",  "content",
                                      "contentType", "mentions",        "replyToMessageId"};

}  // namespace

QVariantMap chatMessageFrame(const QString& clientMessageId, const ChatMessageArgs& args) {
    QVariantMap frame{{QStringLiteral("type"), QStringLiteral("chat_message")},
                      {QStringLiteral("clientMessageId"), clientMessageId},
                      {QStringLiteral("conversationId"), args.conversationId},
                      {QStringLiteral("content"), args.content},
                      {QStringLiteral("contentType"), args.contentType}};
    if (!args.mentions.isEmpty()) {
        frame.insert(QStringLiteral("mentions"), args.mentions);
    }
    if (args.replyToMessageId) {
        frame.insert(QStringLiteral("replyToMessageId"), *args.replyToMessageId);
    }
    return frame;
}

QString chatMessageFrameText(const QVariantMap& frame) {
    OrderedJson json;
    QVariantMap rest = frame;
    for (const char* key : kFrameKeys) {
        const QString name = QLatin1String(key);
        if (rest.contains(name)) {
            json.add(key, QJsonValue::fromVariant(rest.take(name)));
        }
    }
    QString text = json.text();
    if (rest.isEmpty()) {
        return text;
    }
    // A key this build does not write (an outbox row of another one) still
    // goes along, after the known ones.
    const QByteArray more = QJsonDocument(QJsonObject::fromVariantMap(rest)).toJson(QJsonDocument::Compact);
    text.chop(1);
    if (text.size() > 1) {
        text += QLatin1Char(',');
    }
    return text + QString::fromUtf8(more.mid(1));
}

}  // namespace qv
