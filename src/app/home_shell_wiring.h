#pragma once

#include <memory>

namespace qv::ui {
class AccountSwitcher;
class HomeBadgeSources;
}  // namespace qv::ui

namespace qv::app {

// The home shell's badge counts: the friend requests of the friends
// feature, the moments feature's unread count and newest post.
std::shared_ptr<ui::HomeBadgeSources> makeHomeBadgeSources();
// The rail's account entries: the user-driven logout to the login page, and
// a second instance through the platform's launcher.
std::shared_ptr<ui::AccountSwitcher> makeAccountSwitcher();

}  // namespace qv::app
