#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// DELETE "/api/conversation/<id>" through the shared REST client. Answers
// {"success", "isFriend", "hiddenBeforeSeqId", "deleted"}; a transport
// failure, a refusal, a body that is not a JSON object, a "data" that is not
// an object and any thrown error all answer "success" false with a
// "message", so a caller never takes an unreadable reply for a deletion.
QCoro::Task<QVariantMap> deleteConversationOnServer(QString conversationId);
QCoro::Task<QVariantMap> deleteConversationOnServer(ApiClient& client, QString conversationId);

// POST "/api/conversation/<id>/clear-history": the same four keys, read the
// same way, "hiddenBeforeSeqId" being the server's cleared boundary (0 when
// it names none).
QCoro::Task<QVariantMap> clearHistoryOnServer(QString conversationId);
QCoro::Task<QVariantMap> clearHistoryOnServer(ApiClient& client, QString conversationId);

// The server's copy of a conversation's history: a clear answers as
// clearHistoryOnServer does.
class ServerHistory {
public:
    virtual ~ServerHistory() = default;
    virtual QCoro::Task<QVariantMap> clear(QString conversationId) = 0;
};

// Through a REST client (the process's shared one).
class RestServerHistory final : public ServerHistory {
public:
    explicit RestServerHistory(ApiClient& client) : client_(client) {}
    QCoro::Task<QVariantMap> clear(QString conversationId) override {
        return clearHistoryOnServer(client_, std::move(conversationId));
    }

private:
    ApiClient& client_;
};

// No server to reach (a page with no services installed, tests): every
// clear is refused, so nothing local is cleared either.
class NoServerHistory final : public ServerHistory {
public:
    QCoro::Task<QVariantMap> clear(QString) override {
        co_return QVariantMap{{QStringLiteral("success"), false},
                              {QStringLiteral("message"), QStringLiteral("no server")}};
    }
};

// The server's deletion of a conversation for the signed-in user: answers
// as deleteConversationOnServer does.
class ConversationDeletion {
public:
    virtual ~ConversationDeletion() = default;
    virtual QCoro::Task<QVariantMap> deleteOnServer(QString conversationId) = 0;
};

// Through a REST client (the process's shared one).
class RestConversationDeletion final : public ConversationDeletion {
public:
    explicit RestConversationDeletion(ApiClient& client) : client_(client) {}
    QCoro::Task<QVariantMap> deleteOnServer(QString conversationId) override {
        return deleteConversationOnServer(client_, std::move(conversationId));
    }

private:
    ApiClient& client_;
};

// No server to reach (a list under test that deletes nothing): every
// deletion is refused, so the item comes back and nothing stored goes.
class NoConversationDeletion final : public ConversationDeletion {
public:
    QCoro::Task<QVariantMap> deleteOnServer(QString) override {
        co_return QVariantMap{{QStringLiteral("success"), false},
                              {QStringLiteral("message"), QStringLiteral("no server")}};
    }
};

// The result maps of the reply bodies (exposed for tests).
QVariantMap readDeleteConversationReply(const QVariant& body);
QVariantMap readClearHistoryReply(const QVariant& body);

}  // namespace qv
