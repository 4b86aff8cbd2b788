// What members do to messages already sent: recall, delete (for oneself or
// for everyone), forward to another conversation, pin and unpin. Each change
// is kept in the message's stored body, so a restarted server and every
// later history answer show it, and each is told to the members as an event.

#include <QUuid>

#include <algorithm>

#include "account_store.h"
#include "realtime_server.h"
#include "realtime_session.h"
#include "server_values.h"

namespace qv::server {

namespace {

// Gives the text of a string value and an empty one for every other kind. A messageId sent as the
// number 17 is therefore not turned into "17" but ends as message_not_found.
QString textOf(const QVariant& v) { return v.typeId() == QMetaType::QString ? v.toString() : QString(); }

}  // namespace

// isDeleted hides the message from everybody, deletedFor only from the users listed in it. The ids
// there are texts, as the delete branch of handleMessageCommand writes them, so the lookup needs a
// text too. Callers pass user 0 to ask only about deletion for everyone.
bool RealtimeServer::visibleTo(const QVariantMap& message, qint64 userId) {
    if (message.value("isDeleted").toBool()) return false;
    return !message.value("deletedFor").toList().contains(QString::number(userId));
}

// Returns the position in the stored list, or -1 when the conversation or the message is unknown.
// The position is good only until the list changes its order or loses an entry.
qsizetype RealtimeServer::indexOfMessage(const QString& conversationId, const QString& messageId) const {
    const QVariantList& list = messages_.value(conversationId);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value("id").toString() == messageId) return i;
    }
    return -1;
}

// Commands may name a message without its conversation, so this walks through all conversations
// until one holds the id. The cost grows with the total number of stored messages.
std::optional<QString> RealtimeServer::conversationOfMessage(const QString& messageId) const {
    for (auto it = messages_.cbegin(); it != messages_.cend(); ++it) {
        if (indexOfMessage(it.key(), messageId) >= 0) return it.key();
    }
    return std::nullopt;
}

// Reaches the authenticated sockets of all members, including every device of the user who caused
// the event.
void RealtimeServer::tellMembers(const QString& conversationId, const QVariantMap& event) {
    const QList<qint64> members = members_.value(conversationId);
    for (Session* s : recipients(0)) {
        if (members.contains(s->userId)) write(s, event);
    }
}

void RealtimeServer::refuseCommand(Session* session, const QVariantMap& command, const QString& code,
                                   const QString& message) {
    QVariantMap error{{"type", "error"},
                      {"code", code},
                      {"message", message},
                      {"requestType", command.value("type")},
                      {"messageId", command.value("messageId")}};
    // requestId is echoed only if the client sent one, so that it can match the error to its
    // request.
    if (command.contains("requestId")) error.insert("requestId", command.value("requestId"));
    write(session, error);
}

// Rebuilds the shared pin list from the stored messages on each call; no separate list is kept
// that could drift from them. Asking visibleTo for user 0 means that a message one member deleted
// just for himself stays in the list.
QVariantList RealtimeServer::pinnedList(const QString& conversationId) const {
    QList<QVariantMap> pinned;
    for (const QVariant& v : messages_.value(conversationId)) {
        const QVariantMap m = v.toMap();
        if (m.contains("pinnedAt") && visibleTo(m, 0) && !m.value("isRecalled").toBool()) pinned.append(m);
    }
    // The latest pin first: the bar's collapsed row shows it.
    std::stable_sort(pinned.begin(), pinned.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return intOf(a.value("pinnedAt")) > intOf(b.value("pinnedAt"));
    });
    QVariantList out;
    for (const QVariantMap& m : pinned) {
        // The account's present name is preferred; the name stored with the message serves when
        // the account can't be found.
        const auto author = accounts_.userById(intOf(m.value("senderId")));
        out.append(QVariantMap{{"messageId", m.value("id")},
                               {"conversationId", conversationId},
                               {"seqId", m.value("seqId")},
                               {"senderId", m.value("senderId")},
                               {"senderName", author ? author->displayName : m.value("senderName").toString()},
                               {"contentType", m.value("contentType")},
                               {"content", m.value("content")},
                               {"pinnedBy", m.value("pinnedBy")},
                               {"pinnedAt", m.value("pinnedAt")}});
    }
    return out;
}

// Returns false only for a type that isn't one of the five, and true once the command has been
// answered, refusals included. All five share the same start: find the message, check membership
// and visibility, then work on a copy that keep() writes back.
bool RealtimeServer::handleMessageCommand(Session* session, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    const bool recall = type == QLatin1String("message_recall");
    const bool remove = type == QLatin1String("message_delete");
    const bool forward = type == QLatin1String("message_forward");
    const bool pin = type == QLatin1String("pin_message");
    const bool unpin = type == QLatin1String("unpin_message");
    if (!recall && !remove && !forward && !pin && !unpin) return false;

    const qint64 me = session->userId;
    const QString messageId = textOf(command.value("messageId"));
    const std::optional<QString> found = messageId.isEmpty() ? std::nullopt : conversationOfMessage(messageId);
    // A pin names its conversation; it must be the message's own.
    if (!found || !isMember(*found, me) || ((pin || unpin) && textOf(command.value("conversationId")) != *found)) {
        refuseCommand(session, command, QStringLiteral("message_not_found"), QStringLiteral("消息不存在"));
        return true;
    }
    const QString conv = *found;
    const qsizetype at = indexOfMessage(conv, messageId);
    // This is a copy. Changes to it reach neither memory nor storage until keep() is called.
    QVariantMap message = messages_[conv].at(at).toMap();
    if (!visibleTo(message, me)) {
        refuseCommand(session, command, QStringLiteral("message_not_found"), QStringLiteral("消息不存在"));
        return true;
    }
    const bool own = message.value("senderId").toString() == QString::number(me);
    // Without a moderatorCheck_ installed nobody is a moderator, and only the author passes the
    // checks below.
    const bool moderator = moderatorCheck_ && moderatorCheck_(me, conv);
    // Captures by reference, so it stores the message as it stands at the moment of the call. It
    // must run before tellMembers and pinnedList, so that events and lists match the stored state.
    const auto keep = [&] {
        messages_[conv][at] = message;
        saveMessage(message);
    };

    if (recall) {
        if (!own && !moderator) {
            refuseCommand(session, command, QStringLiteral("forbidden"), QStringLiteral("只能撤回自己的消息"));
            return true;
        }
        message.insert("isRecalled", true);
        // pinnedList goes by pinnedAt, so removing it takes the message off the pin list.
        message.remove("pinnedAt");
        keep();
        tellMembers(conv, {{"type", "message_recalled"},
                           {"data", QVariantMap{{"conversationId", conv},
                                                {"messageId", messageId},
                                                {"senderId", QString::number(me)},
                                                {"silent", false}}}});
        return true;
    }
    if (remove) {
        const QVariantMap event{{"type", "message_deleted"},
                                {"data", QVariantMap{{"conversationId", conv}, {"messageId", messageId}}}};
        // A missing forAll reads as false, so the message is deleted only for the asking user.
        if (command.value("forAll").toBool()) {
            if (!own && !moderator) {
                refuseCommand(session, command, QStringLiteral("forbidden"), QStringLiteral("无权删除他人消息"));
                return true;
            }
            message.insert("isDeleted", true);
            message.remove("pinnedAt");
            keep();
            tellMembers(conv, event);
        } else {
            // The id can't be in the list yet: visibleTo has already turned away a user who
            // deleted the message before. No ownership is needed here, since only this user's view
            // changes, and only his own devices are told.
            QVariantList hiddenFor = message.value("deletedFor").toList();
            hiddenFor.append(QString::number(me));
            message.insert("deletedFor", hiddenFor);
            keep();
            for (Session* s : recipients(me)) write(s, event);
        }
        return true;
    }
    if (forward) {
        const QString target = textOf(command.value("toConversationId"));
        if (message.value("isRecalled").toBool()) {
            refuseCommand(session, command, QStringLiteral("recalled"), QStringLiteral("消息已撤回"));
            return true;
        }
        if (target.isEmpty() || (!isMember(target, me) && !target.contains(QStringLiteral("_%1").arg(me)))) {
            refuseCommand(session, command, QStringLiteral("forbidden"), QStringLiteral("不能转发到该会话"));
            return true;
        }
        // The forward is a new message by the forwarding user, with a copy of the content as it is
        // now; a later recall of the source changes only the source. The fresh clientMessageId
        // keeps the resend check in handleChatMessage from taking two forwards for one.
        QVariantMap fields{
            {"content", message.value("content")},
            {"contentType", message.value("contentType")},
            {"clientMessageId", QStringLiteral("fwd-") + QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"forwardedFromMessageId", messageId}};
        if (const auto user = accounts_.userById(me)) fields.insert("senderName", user->displayName);
        relayNewMessage(session, target, storeNewMessage(target, me, fields));
        return true;
    }
    // Pin and unpin: the whole new list goes to the one who asked, and to
    // every member, so that each store keeps it.
    if (pin) {
        // Pinning a pinned message again renews the time and so moves it to the front of the list.
        message.insert("pinnedAt", nowMs());
        message.insert("pinnedBy", QString::number(me));
    } else {
        message.remove("pinnedAt");
        message.remove("pinnedBy");
    }
    keep();
    // Must come after keep(), because pinnedList reads the stored messages and not the local copy.
    const QVariantList all = pinnedList(conv);
    write(session, {{"type", pin ? "pin_message_success" : "unpin_message_success"},
                    {"conversationId", conv},
                    {"messageId", messageId},
                    {"allPinned", all}});
    tellMembers(conv, {{"type", pin ? "message_pinned" : "message_unpinned"},
                       {"data", QVariantMap{{"conversationId", conv}, {"messageId", messageId}, {"allPinned", all}}}});
    return true;
}

}  // namespace qv::server
