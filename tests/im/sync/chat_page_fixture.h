#pragma once

#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "im/sync/chat_page_sync.h"
#include "log_capture.h"
#include "support/fake_chat_transport.h"
#include "support/fake_message_store.h"
#include "ws_test_support.h"

namespace qv::test {

// A page that records what its sync side asks of the screen.
class RecordingChatPage : public ChatPageSync {
public:
    using ChatPageSync::ChatPageSync;

    int notified = 0;
    QStringList sendTimeouts;
    // The peers whose friendship was checked, in order.
    QStringList friendshipChecks;

protected:
    void notify() override { ++notified; }
    void startSendTimeout(const QString& clientMessageId) override { sendTimeouts.append(clientMessageId); }
    QCoro::Task<void> checkFriendship(QString peerUserId) override {
        friendshipChecks.append(peerUserId);
        co_return;
    }
};

// A signed-in client on the local server with its own store file and the
// SDK facades bound to both. Sync requests go out directly so that the
// server sees them at once; the call is recorded with its arguments.
class ChatPageFixture : public WsFixture {
protected:
    struct SyncCall {
        QString conversationId;
        qint64 afterSeqId = 0;
        bool viaPrivateQueue = false;
        std::optional<QString> peerUserId;
        int limit = 0;
    };

    void SetUp() override {
        WsFixture::SetUp();
        ChatPageSync::resetSharedStateForTests();
        account = makeAccount("reader");
        client = &signIn(account);
        // The boot sequence ends with the conversation list's answer and
        // the authentication signal; a page opened before that would ask
        // for its history again on that signal, in the middle of a test.
        QObject::connect(client, &WsClient::authSuccessSignal, client, [this] { booted = true; });
        ASSERT_TRUE(waitUntil([&] { return booted; }));
        ASSERT_TRUE(client->isAuthenticated());
        db = databases.back().get();
        ASSERT_TRUE(waitUntil([&] { return client->pendingPersistence() == 0; }));
        transport = std::make_shared<FakeChatTransport>(std::make_shared<WsChatTransport>(*client));
        storeFile = std::make_shared<DatabaseMessageStore>(*db);
        messages = std::make_shared<FakeMessageStore>(storeFile);
        transport->sync = [this](QString conv, qint64 after, bool viaQueue, std::optional<int>,
                                 std::optional<QString> peer, int limit) {
            syncCalls.append({conv, after, viaQueue, peer, limit});
            client->sendMap({{"type", "v3_sync"}, {"conversationId", conv}, {"afterSeqId", after}, {"limit", limit}});
        };
        transport->readPoint = [this](QString conv, qint64 seq) { readPoints.append({conv, seq}); };
        realtime->clearFrames();
    }

    void TearDown() override {
        pages.clear();
        ChatPageSync::resetSharedStateForTests();
        WsFixture::TearDown();
    }

    // A conversation row (server maximum, cleared boundary) and local
    // messages with the given seqs, created at 1000 + seq.
    void seed(const QString& conv, int type, qint64 serverMax, qint64 cleared, const QList<qint64>& seqs,
              const QString& peer = {}) {
        QVariantMap row{{"id", conv}, {"type", type}, {"serverMaxSeqId", serverMax}};
        if (!peer.isEmpty()) {
            row.insert("peerUserId", peer);
        }
        runTask(db->conversations().mergeConversationList({row}));
        if (cleared > 0) {
            runTask(db->conversations().updateConversation(conv, {{"cleared_before_seq_id", cleared}}));
        }
        storeMessages(conv, seqs);
    }

    void storeMessages(const QString& conv, const QList<qint64>& seqs) {
        QVariantList messages;
        for (qint64 seq : seqs) {
            messages.append(QVariantMap{{"id", QStringLiteral("%1-m%2").arg(conv).arg(seq)},
                                        {"conversationId", conv},
                                        {"seqId", seq},
                                        {"senderId", seq % 2 ? "77" : QString::number(account.userId)},
                                        {"content", QStringLiteral("text %1").arg(seq)},
                                        {"contentType", 0},
                                        {"createdAt", 1000 + seq}});
        }
        if (!messages.isEmpty()) {
            runTask(db->messages().upsertMessages(messages));
        }
    }

    static QList<qint64> range(qint64 from, qint64 to) {
        QList<qint64> out;
        for (qint64 s = from; s <= to; ++s) {
            out.append(s);
        }
        return out;
    }

    RecordingChatPage& page(ChatOpenRequest request) {
        pages.push_back(std::make_unique<RecordingChatPage>(std::move(request), conversations(), transport, messages));
        return *pages.back();
    }

    RecordingChatPage& open(ChatOpenRequest request) {
        RecordingChatPage& p = page(std::move(request));
        runTask(p.syncOnOpen());
        return p;
    }

    // Moves the wall clock without running the connection's timers: a long
    // jump would otherwise count as missed heartbeats.
    void passTime(qint64 ms) { clock.setNowMs(clock.nowMs() + ms); }

    // Every frame sent before this call has reached the server afterwards.
    void settle() {
        const int before = framesOfType("typing_status");
        client->chat().sendTypingStatus("marker");
        ASSERT_TRUE(waitUntil([&] { return framesOfType("typing_status") > before; }));
    }

    // Forgets what the server received so far, frames still on their way
    // included.
    void clearServerFrames() {
        settle();
        realtime->clearFrames();
    }

    // The history requests the server received, as short texts.
    QStringList historyRequests() {
        settle();
        QStringList out;
        for (const auto& f : realtime->frames()) {
            const QVariantMap& e = f.event;
            const QString type = e.value("type").toString();
            if (type == "v3_query_messages") {
                out.append(e.contains("beforeSeqId") ? QStringLiteral("before %1 x%2")
                                                           .arg(e.value("beforeSeqId").toLongLong())
                                                           .arg(e.value("maxCount").toInt())
                                                     : QStringLiteral("recent x%1").arg(e.value("maxCount").toInt()));
            } else if (type == "v3_sync") {
                out.append(QStringLiteral("after %1 x%2")
                               .arg(e.value("afterSeqId").toLongLong())
                               .arg(e.value("limit").toInt()));
            }
        }
        return out;
    }

    static QList<qint64> seqsOf(const ChatPageSync& p) {
        QList<qint64> out;
        for (const ChatMessage& m : p.messages()) {
            out.append(m.toMap().value("seqId").toLongLong());
        }
        return out;
    }

    WsAccount account;
    bool booted = false;
    WsClient* client = nullptr;
    ImDatabase* db = nullptr;
    // The pages' connection and store: the client's and the store file's,
    // with sync requests and read points taken as above.
    std::shared_ptr<FakeChatTransport> transport;
    std::shared_ptr<FakeMessageStore> messages;
    std::shared_ptr<MessageStore> storeFile;  // behind messages
    // The conversations table of db, for the pages the fixture opens.
    std::shared_ptr<ConversationStore> conversations() const {
        return std::make_shared<DatabaseConversationStore>(*db);
    }
    QList<SyncCall> syncCalls;
    QList<QPair<QString, qint64>> readPoints;
    std::vector<std::unique_ptr<RecordingChatPage>> pages;
};

}  // namespace qv::test
