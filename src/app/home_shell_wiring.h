#pragma once

#include <memory>

namespace qv {
class AccountLifecycle;
class AccountShell;
class ImDatabase;
class WsClient;
}  // namespace qv

namespace qv::ui {
class AccountSwitcher;
class HomeBadgeSources;
}  // namespace qv::ui

namespace qv::app {

// The home shell's badge counts: the friend requests of the friends
// feature, the moments feature's unread count and newest post.
std::shared_ptr<ui::HomeBadgeSources> makeHomeBadgeSources();
// Where the account code sends the user: the shell controller's home shell
// and login page, and the toast's warning.
std::shared_ptr<AccountShell> makeAccountShell();
// The signed-in session's start and end over the client's connection and
// the user's database (and the process's own records).
std::shared_ptr<AccountLifecycle> makeAccountLifecycle(WsClient& ws, ImDatabase& db);
// The rail's account entries: the user-driven logout of lifecycle to the
// login page of shell, and a second instance through the platform's
// launcher.
std::shared_ptr<ui::AccountSwitcher> makeAccountSwitcher(std::shared_ptr<AccountShell> shell,
                                                         std::shared_ptr<AccountLifecycle> lifecycle);

}  // namespace qv::app
