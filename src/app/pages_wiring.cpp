#include "app/pages_wiring.h"

#include <QString>
#include <QUrl>

#include "ui/seams/feature_pages.h"
#include "ui/shell/home_tab_pages.h"

namespace qv::app {
namespace {

// The QML module a page file belongs to, as its resource folder.
QUrl pageIn(const char* folder, const char* file) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/") + QLatin1String(folder) + QLatin1Char('/') +
                QLatin1String(file));
}

void page(ui::FeaturePages::Page id, const char* folder, const char* file) {
    ui::FeaturePages::registerPage(id, pageIn(folder, file));
}

}  // namespace

void registerPages() {
    // One entry per page; reading them side by side is the point.
    using P = ui::FeaturePages;

    // The home shell's tabs: messages, contacts, discover, me.
    ui::HomeTabPages::registerPage(0, pageIn("Conversations", "qml/ChatListPage.qml"));
    ui::HomeTabPages::registerPage(1, pageIn("Contacts", "ContactsTab.qml"));
    ui::HomeTabPages::registerPage(2, pageIn("Contacts", "DiscoverTab.qml"));
    ui::HomeTabPages::registerPage(3, pageIn("Settings", "MeTab.qml"));

    // The group pages: the info page from a group chat, create group (the
    // conversation list's add menu), the invite landing page (deep links,
    // scanned codes) and the saved groups (the contacts tab's "群聊").
    page(P::GroupInfo, "Groups", "GroupInfoRoute.qml");
    page(P::CreateGroup, "Groups", "CreateGroupRoute.qml");
    page(P::GroupInviteLanding, "Groups", "GroupInviteLandingRoute.qml");
    page(P::SavedGroups, "Groups", "SavedGroupsPage.qml");
    // The followed official accounts (the contacts tab's "频道").
    page(P::Channels, "Conversations", "qml/ChannelsPage.qml");
    // The details of a one-to-one chat, and the search and the gallery that
    // it and the group info page open.
    page(P::ConversationDetails, "Details", "qml/ConversationDetailsPage.qml");
    page(P::ConversationMessageSearch, "Details", "qml/ConversationMessageSearchPage.qml");
    page(P::ConversationMediaGallery, "Details", "qml/ConversationMediaGalleryPage.qml");
    // What a recognised QR code opens (pushed with its text as "code"), and
    // the link page it shows web addresses in.
    page(P::ScannedCode, "Contacts", "ScannedCodePage.qml");
    page(P::ExternalLink, "Media", "qml/ExternalLinkPage.qml");
    // The profile of a person reached inside the app: a chat's avatars and
    // header, a group's members, the moments' authors and commenters, the
    // conversation details. ui::ProfilePages is the one road to it.
    page(P::UserProfile, "Contacts", "UserProfilePage.qml");
    // The page a business card message opens.
    page(P::CardProfile, "Contacts", "CardProfilePage.qml");
    // Add friend, for the conversation list's add menu.
    page(P::UserSearch, "Contacts", "UserSearchPage.qml");
    // The chat's forward target picker and the report sheet of its messages.
    page(P::ForwardTargetPicker, "Conversations", "qml/ForwardTargetPicker.qml");
    page(P::ReportDialog, "Contacts", "ReportDialog.qml");
    // A contact's card shared into a conversation (from a profile page).
    page(P::ShareCardPicker, "Conversations", "qml/ShareCardPicker.qml");
    // The audio and video devices page, from the Me tab.
    page(P::AvDevices, "Devices", "AvDevicesPage.qml");

    // The run log, my files, feedback, the network settings and the cache
    // clean-up row of the settings.
    page(P::RunLog, "Settings", "RunLogPage.qml");
    page(P::MyFiles, "Settings", "MyFilesPage.qml");
    page(P::Feedback, "Settings", "FeedbackPage.qml");
    page(P::NetworkSettings, "Settings", "NetworkSettingsPage.qml");
    page(P::CacheCleanupRow, "Settings", "CacheCleanupRow.qml");

    // The wallet's pages, and the red-packet dialog the chat's red-packet
    // cards open.
    page(P::Wallet, "Wallet", "WalletPage.qml");
    page(P::Points, "Wallet", "PointsRedemptionPage.qml");
    page(P::Bills, "Wallet", "BillsPage.qml");
    page(P::TransactionDetail, "Wallet", "TransactionDetailPage.qml");
    page(P::RedPacketDialog, "Wallet", "RedPacketDialog.qml");

    // The Me tab's pages.
    page(P::Settings, "Settings", "SettingsPage.qml");
    page(P::MyQrCode, "Settings", "MyQrCodePage.qml");
    page(P::InviteCode, "Settings", "InviteCodePage.qml");
    page(P::AccountSecurity, "Settings", "AccountSecurityPage.qml");
    page(P::FontSize, "Settings", "FontSizePage.qml");
    page(P::YouthMode, "Settings", "YouthModePage.qml");
    page(P::AvatarViewer, "Settings", "AvatarViewerPage.qml");
    // The account feature's pages the Me tab and the settings reach.
    page(P::EditProfile, "Account", "EditProfilePage.qml");
    page(P::DeviceSessions, "Account", "DeviceSessionsPage.qml");
    page(P::ChangePassword, "Account", "ChangePasswordPage.qml");
    page(P::DeleteAccountDialog, "Account", "DeleteAccountDialog.qml");
    page(P::LogoutDialog, "Account", "LogoutDialog.qml");

    // The moments: the feed, a user's moments, their two settings pages and
    // the photo viewer of a moment's pictures.
    page(P::MomentsFeed, "Moments", "MomentsFeedPage.qml");
    page(P::UserMoments, "Moments", "UserMomentsPage.qml");
    page(P::NotificationSettings, "Moments", "NotificationSettingsPage.qml");
    page(P::PrivacySettings, "Moments", "PrivacySettingsPage.qml");
    page(P::MomentsPhotoViewer, "Media", "qml/PhotoViewerPage.qml");

    // The meeting lobby of the discover tab and the card of a meeting
    // invitation in a chat.
    page(P::MeetingLobby, "Meetings", "MeetingLobbyPage.qml");
    page(P::MeetingInvitationCard, "Meetings", "MeetingInvitationCard.qml");
}

}  // namespace qv::app
