#pragma once

#include "chat_page_fixture.h"
#include "im/api/connection_groups.h"
#include "im/chat/chat_message_controller.h"

namespace qv::test {

// A signed-in reader with a peer on the local server and a one-to-one
// conversation between them; chat controllers opened on it.
class ChatControllerFixture : public ChatPageFixture {
protected:
    void SetUp() override {
        ChatPageFixture::SetUp();
        ChatMessageController::resetGapCheckTimesForTests();
        groups = std::make_shared<ConnectionGroupChannel>(client);
        groupStore = std::make_shared<StoredGroups>(db);
        peer = makeAccount("peer");
        conv = QStringLiteral("p_%1_%2").arg(account.userId).arg(peer.userId);
        realtime->setConversationMembers(conv, {account.userId, peer.userId});
        QObject::connect(client, &WsClient::messageEvent, client, [this](const QVariantMap& e) {
            if (e.value("type").toString() == "v3_query_messages_response") {
                ++historyAnswers;
            }
        });
    }

    void TearDown() override {
        controllers.clear();
        ChatMessageController::resetGapCheckTimesForTests();
        ChatPageFixture::TearDown();
    }

    QVariantMap direct() const {
        return {{"id", conv}, {"type", 0}, {"peerUserId", QString::number(peer.userId)}, {"isFriend", true}};
    }

    ChatMessageController& make(ChatOpenRequest request) {
        controllers.push_back(std::make_unique<ChatMessageController>(
            std::move(request), ChatServices{conversations(), media, groups, groupStore, transport, messages}));
        ChatMessageController& c = *controllers.back();
        QObject::connect(&c, &ChatMessageController::toastRequested, &c,
                         [this](const QString& text, const QString&) { toasts.append(text); });
        return c;
    }

    ChatMessageController& openChat(ChatOpenRequest request) {
        ChatMessageController& c = make(std::move(request));
        runTask(c.open());
        return c;
    }

    ChatMessageController& openDirect() { return openChat({direct(), std::nullopt, false}); }

    // The server's messages 1..serverMax of the peer, the ones in local
    // also in the store (same ids, as the sync engine would have stored
    // them), and the conversation row knowing serverMax.
    void seedBoth(const QList<qint64>& local, qint64 serverMax) {
        seed(conv, 0, serverMax, 0, {}, QString::number(peer.userId));
        QVariantList stored;
        for (qint64 s = 1; s <= serverMax; ++s) {
            const QVariantMap m = realtime->appendMessage(conv, peer.userId, QStringLiteral("text %1").arg(s));
            if (local.contains(s)) {
                stored.append(m);
            }
        }
        if (!stored.isEmpty()) {
            runTask(db->messages().upsertMessages(stored));
        }
    }

    static QVariantMap entryOf(const ChatMessageController& c, const QString& clientMessageId) {
        for (const ChatMessage& v : c.messages()) {
            if (v.toMap().value("clientMessageId").toString() == clientMessageId) {
                return v.toMap();
            }
        }
        return {};
    }

    static QString newestClientId(const ChatMessageController& c) {
        return c.messages().isEmpty() ? QString() : c.messages().first().toMap().value("clientMessageId").toString();
    }

    QVariantList outboxRows() { return runTask(db->outbox().getPendingMessages(conv)); }

    static QList<qint64> seqs(const ChatMessageController& c) {
        QList<qint64> out;
        for (const ChatMessage& m : c.messages()) {
            out.append(parseIntOrZero(m.toMap().value("seqId")));
        }
        return out;
    }

    // The media each controller made here is handed; a test of media sets
    // its fakes.
    ChatMediaTools media = ChatMediaTools::none();
    WsAccount peer;
    QString conv;
    int historyAnswers = 0;
    QStringList toasts;
    // The chats' group channel and store: the client's and its store's,
    // unless a test sets others before it opens a chat.
    std::shared_ptr<GroupChannel> groups;
    std::shared_ptr<GroupStore> groupStore;
    std::vector<std::unique_ptr<ChatMessageController>> controllers;
};

}  // namespace qv::test
