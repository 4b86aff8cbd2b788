#pragma once

#include <functional>
#include <memory>

#include "im/conversations/chat_list_controller.h"
#include "ui/kit/page_services.h"

namespace qv::test {

// The chat list pages' controllers, made by the function a test gives.
struct FakeChatListSource : ui::ChatListSource {
    explicit FakeChatListSource(std::function<std::unique_ptr<ChatListController>()> make) : make(std::move(make)) {}
    std::unique_ptr<ChatListController> createChatList() override { return make ? make() : nullptr; }
    std::function<std::unique_ptr<ChatListController>()> make;
};

}  // namespace qv::test
