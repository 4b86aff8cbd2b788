#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace qv::ui {

// Every page one feature opens from another's screen, with the name it is
// known by: the one table of page identifiers, so that an opener and the
// registration cannot drift apart over a misspelt name.
#define QV_FEATURE_PAGES(X)                                   \
    X(AccountSecurity, "accountSecurity")                     \
    X(AvatarViewer, "avatarViewer")                           \
    X(AvDevices, "avDevices")                                 \
    X(Bills, "bills")                                         \
    X(CacheCleanupRow, "cacheCleanupRow")                     \
    X(CardProfile, "cardProfile")                             \
    X(ChangePassword, "changePassword")                       \
    X(Channels, "channels")                                   \
    X(ConversationDetails, "conversationDetails")             \
    X(ConversationMediaGallery, "conversationMediaGallery")   \
    X(ConversationMessageSearch, "conversationMessageSearch") \
    X(CreateGroup, "createGroup")                             \
    X(DeleteAccountDialog, "deleteAccountDialog")             \
    X(DeviceSessions, "deviceSessions")                       \
    X(EditProfile, "editProfile")                             \
    X(ExternalLink, "externalLink")                           \
    X(Feedback, "feedback")                                   \
    X(FontSize, "fontSize")                                   \
    X(ForwardTargetPicker, "forwardTargetPicker")             \
    X(GroupInfo, "groupInfo")                                 \
    X(GroupInviteLanding, "groupInviteLanding")               \
    X(InviteCode, "inviteCode")                               \
    X(LogoutDialog, "logoutDialog")                           \
    X(MeetingInvitationCard, "meetingInvitationCard")         \
    X(MeetingLobby, "meetingLobby")                           \
    X(MomentsFeed, "momentsFeed")                             \
    X(MomentsPhotoViewer, "momentsPhotoViewer")               \
    X(MyFiles, "myFiles")                                     \
    X(MyQrCode, "myQrCode")                                   \
    X(NetworkSettings, "networkSettings")                     \
    X(NotificationSettings, "notificationSettings")           \
    X(Points, "points")                                       \
    X(PrivacySettings, "privacySettings")                     \
    X(RedPacketDialog, "redPacketDialog")                     \
    X(ReportDialog, "reportDialog")                           \
    X(RunLog, "runLog")                                       \
    X(SavedGroups, "savedGroups")                             \
    X(ScannedCode, "scannedCode")                             \
    X(Settings, "settings")                                   \
    X(ShareCardPicker, "shareCardPicker")                     \
    X(TransactionDetail, "transactionDetail")                 \
    X(UserMoments, "userMoments")                             \
    X(UserProfile, "userProfile")                             \
    X(UserSearch, "userSearch")                               \
    X(Wallet, "wallet")                                       \
    X(YouthMode, "youthMode")

// Pages one feature opens from another's screen (the group info page from
// a group chat, say): the composition root registers each page's file, and
// a screen offers the way in only when one is registered. C++ and QML name
// a page by its identifier only (FeaturePages.UserProfile); the names are
// for the log and for tests that make their pages from names.
class FeaturePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
#define QV_FEATURE_PAGE_ENUM(id, name) id,
    // NoPage first: a misspelt identifier reads as undefined in QML, which
    // arrives here as 0 and opens nothing.
    enum Page { NoPage = 0, QV_FEATURE_PAGES(QV_FEATURE_PAGE_ENUM) };
#undef QV_FEATURE_PAGE_ENUM
    Q_ENUM(Page)

    using QObject::QObject;

    // The registered file of a page; an empty URL for a page nothing
    // registered.
    Q_INVOKABLE static QUrl urlOf(qv::ui::FeaturePages::Page page);
    // Whether a page is registered: a plain answer for the bindings that
    // show a way in, which would otherwise call a method on the url's value
    // in the script engine.
    Q_INVOKABLE static bool has(qv::ui::FeaturePages::Page page) { return !urlOf(page).isEmpty(); }
    // The same by the page's name (empty for a name outside the table).
    static QUrl pageUrl(const QString& name);
    static bool hasPage(const QString& name);
    static void registerPage(Page page, const QUrl& url);
    // By name, for tests that make their pages from names: a name outside
    // the table is refused (false).
    static bool registerPage(const QString& name, const QUrl& url);
    // The name a page is logged by.
    Q_INVOKABLE static QString nameOf(qv::ui::FeaturePages::Page page);
    // NoPage for a name outside the table.
    static Page pageNamed(const QString& name);
    static void clearForTests();
};

}  // namespace qv::ui
