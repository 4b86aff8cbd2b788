#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "im/api/group_channel.h"
#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"
#include "support/client_process_fixture.h"
#include "support/fake_chat_transport.h"
#include "support/fake_conversation_store.h"
#include "support/fake_message_store.h"
#include "support/test_support.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/kit/page_services.h"

namespace qv::test {

// Chat pages with no server behind them: no connection, an empty store and
// conversations table, the signed-in user "me". A test lists the messages
// its rows need in the page's controller the way the chat's own sending
// parts add theirs, then reads the rows its list model gives the view and
// acts on them through the page, as the delegates do.
class OfflineChatPageFixture : public ClientProcessFixture {
protected:
    void SetUp() override {
        ClientProcessFixture::SetUp();
        runTask(prefsSetString(QStringLiteral("userId"), QStringLiteral("me")));
        services.transport = transport;
        services.messages = store;
        services.conversations = conversations;
    }
    void TearDown() override {
        pages.clear();
        controllers.clear();
        ClientProcessFixture::TearDown();
    }

    static QVariantMap groupChat() { return {{"type", 1}, {"id", "g1"}, {"conversationId", "g1"}}; }
    static QVariantMap directChat() { return {{"type", 0}, {"id", "d1"}, {"avatar", "https://a/peer.png"}}; }

    // A page on that conversation, its opening run to the end, listing the
    // messages.
    ui::ChatPageState& openPage(const QVariantMap& conversation, const QVariantList& messages = {}) {
        pages.push_back(std::make_unique<ui::ChatPageState>(&services));
        ui::ChatPageState& page = *pages.back();
        page.setConversation(conversation);
        QSignalSpy opened(&page, &ui::ChatPageState::opened);
        page.open();
        EXPECT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        list(*page.controller(), messages);
        return page;
    }

    // A controller of its own on that conversation, not opened, for tests
    // that put a list model over it themselves.
    ChatMessageController& controllerOn(const QVariantMap& conversation) {
        controllers.push_back(
            std::make_unique<ChatMessageController>(ChatOpenRequest{conversation, std::nullopt, false},
                                                    ChatServices{.conversations = conversations,
                                                                 .groups = std::make_shared<NoGroupChannel>(),
                                                                 .groupStore = std::make_shared<NoGroupStore>(),
                                                                 .transport = transport,
                                                                 .messages = store}));
        return *controllers.back();
    }

    // Each message into the controller's list, one after another.
    static void list(ChatMessageController& controller, const QVariantList& messages) {
        ChatSendContext& chat = controller;
        for (const QVariant& m : messages) chat.addPendingEntry(ChatMessage::fromMap(m.toMap()));
    }

    // The row of that message as the delegate reads it: every role by its
    // name; empty when the message is not listed.
    static QVariantMap rowOf(const ChatMessageListModel& model, const QString& messageId) {
        QVariantMap row;
        const int at = model.indexOfId(messageId);
        if (at < 0) return row;
        const QHash<int, QByteArray> names = model.roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            row.insert(QString::fromLatin1(it.value()), model.data(model.index(at), it.key()));
        }
        return row;
    }
    static QVariantMap rowOf(ui::ChatPageState& page, const QString& messageId) {
        return rowOf(*page.messageModel(), messageId);
    }
    // The one row of a page opened on that conversation with that message.
    QVariantMap rowOf(const QVariantMap& message, const QVariantMap& conversation) {
        return rowOf(openPage(conversation, {message}), message.value("id").toString());
    }

    std::shared_ptr<FakeChatTransport> transport = std::make_shared<FakeChatTransport>();
    std::shared_ptr<FakeMessageStore> store = std::make_shared<FakeMessageStore>();
    std::shared_ptr<FakeConversationStore> conversations = std::make_shared<FakeConversationStore>();
    ui::PageServices services;
    std::vector<std::unique_ptr<ui::ChatPageState>> pages;
    std::vector<std::unique_ptr<ChatMessageController>> controllers;
};

}  // namespace qv::test
