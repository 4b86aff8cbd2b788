// Every page a user can open, at the largest text size ("超大") in a phone-
// sized window: no text is cut without its ellipsis, none is drawn past the
// box or row it stands in or the window's edge, and none over another. Each
// page is made from the file the client registers for it, as the navigator
// makes it, and walked once it has laid itself out. The pages are made
// without a signed-in account: what they show of their own (headers, rows,
// labels, empty and error states) is walked, not the rows a server fills.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <memory>

#include "support/qstring_printer.h"
#include "ui/kit/app_text_styles.h"
#include "ui/seams/feature_pages.h"

namespace qv {
namespace {

constexpr double kLargestScale = 1.5;  // "超大"
constexpr QSize kNarrow{390, 844};

const QString kImports = QStringLiteral("qrc:/qt-project.org/imports/Quorvane/");

// The files the composition root registers, by page; the tabs' pages are
// named by the tab's own name.
struct PageFile {
    const char* page;
    const char* file;
};
constexpr PageFile kPageFiles[] = {
    {"messageTab", "Conversations/qml/ChatListPage.qml"},
    {"contactsTab", "Contacts/ContactsTab.qml"},
    {"discoverTab", "Contacts/DiscoverTab.qml"},
    {"meTab", "Settings/MeTab.qml"},
    {"accountSecurity", "Settings/AccountSecurityPage.qml"},
    {"avatarViewer", "Settings/AvatarViewerPage.qml"},
    {"avDevices", "Devices/AvDevicesPage.qml"},
    {"bills", "Wallet/BillsPage.qml"},
    {"cacheCleanupRow", "Settings/CacheCleanupRow.qml"},
    {"cardProfile", "Contacts/CardProfilePage.qml"},
    {"changePassword", "Account/ChangePasswordPage.qml"},
    {"channels", "Conversations/qml/ChannelsPage.qml"},
    {"conversationDetails", "Details/qml/ConversationDetailsPage.qml"},
    {"conversationMediaGallery", "Details/qml/ConversationMediaGalleryPage.qml"},
    {"conversationMessageSearch", "Details/qml/ConversationMessageSearchPage.qml"},
    {"createGroup", "Groups/CreateGroupRoute.qml"},
    {"deleteAccountDialog", "Account/DeleteAccountDialog.qml"},
    {"deviceSessions", "Account/DeviceSessionsPage.qml"},
    {"editProfile", "Account/EditProfilePage.qml"},
    {"externalLink", "Media/qml/ExternalLinkPage.qml"},
    {"feedback", "Settings/FeedbackPage.qml"},
    {"fontSize", "Settings/FontSizePage.qml"},
    {"forwardTargetPicker", "Conversations/qml/ForwardTargetPicker.qml"},
    {"groupInfo", "Groups/GroupInfoRoute.qml"},
    {"groupInviteLanding", "Groups/GroupInviteLandingRoute.qml"},
    {"inviteCode", "Settings/InviteCodePage.qml"},
    {"logoutDialog", "Account/LogoutDialog.qml"},
    {"meetingInvitationCard", "Meetings/MeetingInvitationCard.qml"},
    {"meetingLobby", "Meetings/MeetingLobbyPage.qml"},
    {"momentsFeed", "Moments/MomentsFeedPage.qml"},
    {"momentsPhotoViewer", "Media/qml/PhotoViewerPage.qml"},
    {"myFiles", "Settings/MyFilesPage.qml"},
    {"myQrCode", "Settings/MyQrCodePage.qml"},
    {"networkSettings", "Settings/NetworkSettingsPage.qml"},
    {"notificationSettings", "Moments/NotificationSettingsPage.qml"},
    {"points", "Wallet/PointsRedemptionPage.qml"},
    {"privacySettings", "Moments/PrivacySettingsPage.qml"},
    {"redPacketDialog", "Wallet/RedPacketDialog.qml"},
    {"reportDialog", "Contacts/ReportDialog.qml"},
    {"runLog", "Settings/RunLogPage.qml"},
    {"savedGroups", "Groups/SavedGroupsPage.qml"},
    {"scannedCode", "Contacts/ScannedCodePage.qml"},
    {"settings", "Settings/SettingsPage.qml"},
    {"shareCardPicker", "Conversations/qml/ShareCardPicker.qml"},
    {"transactionDetail", "Wallet/TransactionDetailPage.qml"},
    {"userMoments", "Moments/UserMomentsPage.qml"},
    {"userProfile", "Contacts/UserProfilePage.qml"},
    {"userSearch", "Contacts/UserSearchPage.qml"},
    {"wallet", "Wallet/WalletPage.qml"},
    {"youthMode", "Settings/YouthModePage.qml"},
};

// What an opener hands to the pages that need it.
QVariantMap initialProperties(const char* page) {
    if (qstrcmp(page, "groupInviteLanding") == 0) return {{QStringLiteral("code"), QStringLiteral("A1B2C3")}};
    return {};
}

bool shows(const QQuickItem* item) { return item->isVisible() && item->opacity() > 0; }

QString pathOf(const QQuickItem* item, const QQuickItem* root) {
    QStringList names;
    for (const QQuickItem* up = item; up && up != root; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) names.prepend(up->objectName());
    }
    return names.join(u'/');
}

QString describe(const QQuickItem* text, const QQuickItem* root) {
    return QStringLiteral("\"%1\" at %2").arg(text->property("text").toString().left(40), pathOf(text, root));
}

// Whether the item lies inside a scrolled content: what stands beyond the
// view's edge there is scrolled away, not cut.
bool scrolls(const QQuickItem* item) {
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) return true;
    }
    return false;
}

bool filled(const QQuickItem* item) {
    if (!item->inherits("QQuickRectangle")) return false;
    const auto* border = item->property("border").value<QObject*>();
    return item->property("color").value<QColor>().alpha() > 0 || (border && border->property("width").toDouble() > 0);
}

// What goes wrong with one text item, or nothing.
QStringList faultsOf(const QQuickItem* text, const QQuickWindow* window, const QQuickItem* root) {
    QStringList faults;
    if (text->width() <= 0 && text->height() <= 0) return faults;
    if (text->property("text").toString().trimmed().isEmpty()) return faults;
    constexpr double slack = 1.0;
    const bool elides = text->property("elide").toInt() != 3;  // Text.ElideNone
    const double contentWidth = text->property("contentWidth").toDouble();
    const double contentHeight = text->property("contentHeight").toDouble();
    if (!elides && (contentWidth > text->width() + slack || text->property("truncated").toBool())) {
        faults << describe(text, root) + QStringLiteral(" is wider than its box (%1 > %2) and has no ellipsis")
                                             .arg(contentWidth)
                                             .arg(text->width());
    }
    if (!text->clip() && contentHeight > text->height() + slack) {
        faults << describe(text, root) +
                      QStringLiteral(" is taller than its box (%1 > %2)").arg(contentHeight).arg(text->height());
    }
    // The box against the window's sides, and against the box that holds it.
    const QRectF inScene = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    if (inScene.left() < -slack || inScene.right() > window->width() + slack) {
        faults << describe(text, root) +
                      QStringLiteral(" runs past the window's side (%1..%2)").arg(inScene.left()).arg(inScene.right());
    }
    if (!scrolls(text) && (inScene.top() < -slack || inScene.bottom() > window->height() + slack)) {
        faults << describe(text, root) + QStringLiteral(" runs past the window's top or bottom (%1..%2)")
                                             .arg(inScene.top())
                                             .arg(inScene.bottom());
    }
    // A pill, a button or a card: a filled box whose outline the text must
    // stay inside (a mark set over an icon's corner may stand out of it).
    const QQuickItem* box = text->parentItem();
    if (box && box != root && box->width() > 0 && box->height() > 0 && filled(box)) {
        const QRectF inBox = text->mapRectToItem(box, QRectF(0, 0, text->width(), text->height()));
        if (!QRectF(0, 0, box->width(), box->height()).adjusted(-slack, -slack, slack, slack).contains(inBox)) {
            faults << describe(text, root) + QStringLiteral(" stands outside its %1 (%2,%3 %4x%5 in %6x%7)")
                                                 .arg(QString::fromLatin1(box->metaObject()->className()))
                                                 .arg(inBox.x())
                                                 .arg(inBox.y())
                                                 .arg(inBox.width())
                                                 .arg(inBox.height())
                                                 .arg(box->width())
                                                 .arg(box->height());
        }
    }
    // Any sized box it stands in: a row of fixed height whose lines have
    // grown past it runs them into the next row.
    for (const QQuickItem* up = box ? box->parentItem() : nullptr; up && up != root->parentItem();
         up = up->parentItem()) {
        // A list's content item is as large as its rows say, not as its
        // header and scrolled content reach.
        if (up->inherits("QQuickFlickable") || (up->parentItem() && up->parentItem()->inherits("QQuickFlickable")))
            break;
        if (up->width() <= 0 || up->height() <= 0) break;
        const QRectF inUp = text->mapRectToItem(up, QRectF(0, 0, text->width(), text->height()));
        if (!QRectF(0, 0, up->width(), up->height()).adjusted(-slack, -slack, slack, slack).contains(inUp)) {
            faults << describe(text, root) +
                          QStringLiteral(" stands outside the %1 %2 it is in")
                              .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName());
            break;
        }
    }
    return faults;
}

void collectTexts(const QQuickItem* item, QList<const QQuickItem*>* texts) {
    if (!shows(item)) return;
    if (item->inherits("QQuickText")) texts->append(item);
    for (const QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// Where a text's glyphs are drawn, in the window.
QRectF inkOf(const QQuickItem* text) {
    const QRectF box(0, 0, text->width(), text->height());
    const double w = std::min(text->property("contentWidth").toDouble(), box.width());
    const double h = std::min(text->property("contentHeight").toDouble(), box.height());
    const int hAlign = text->property("effectiveHorizontalAlignment").toInt();
    const int vAlign = text->property("verticalAlignment").toInt();
    const double x = hAlign & Qt::AlignRight ? box.width() - w : hAlign & Qt::AlignHCenter ? (box.width() - w) / 2 : 0;
    const double y = vAlign & Qt::AlignBottom    ? box.height() - h
                     : vAlign & Qt::AlignVCenter ? (box.height() - h) / 2
                                                 : 0;
    return text->mapRectToScene(QRectF(x, y, w, h));
}

QStringList faultsIn(const QQuickItem* root, const QQuickWindow* window) {
    QList<const QQuickItem*> texts;
    collectTexts(root, &texts);
    QStringList faults;
    for (const QQuickItem* text : texts) faults << faultsOf(text, window, root);
    // Two texts drawn over each other: one has grown into the other's place.
    constexpr double overlap = 2.0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QRectF a = inkOf(texts[i]).adjusted(overlap, overlap, -overlap, -overlap);
        if (a.isEmpty() || texts[i]->property("text").toString().trimmed().isEmpty()) continue;
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (texts[j]->property("text").toString().trimmed().isEmpty()) continue;
            if (a.intersects(inkOf(texts[j]))) {
                faults << describe(texts[i], root) + QStringLiteral(" is drawn over ") + describe(texts[j], root);
            }
        }
    }
    return faults;
}

class PageFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousScale = ui::AppTextStyles::instance().textScale();
        ui::AppTextStyles::instance().setTextScale(kLargestScale);
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR) + QStringLiteral("/page_fit");
        QDir().mkpath(artefacts);
    }
    void TearDown() override { ui::AppTextStyles::instance().setTextScale(previousScale); }

    double previousScale = 1.0;
    QString artefacts;
};

TEST_F(PageFitTest, EveryPageIsListed) {
    // A page added to the table of pages is walked too, or this says so.
    const QMetaEnum pages = QMetaEnum::fromType<ui::FeaturePages::Page>();
    for (int i = 0; i < pages.keyCount(); ++i) {
        const auto page = ui::FeaturePages::Page(pages.value(i));
        if (page == ui::FeaturePages::NoPage) continue;
        const QString name = ui::FeaturePages::nameOf(page);
        bool listed = false;
        for (const PageFile& row : kPageFiles) listed = listed || name == QLatin1String(row.page);
        EXPECT_TRUE(listed) << name.toStdString();
    }
}

TEST_F(PageFitTest, NoTextIsCutAtTheLargestSizeInANarrowWindow) {
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(kNarrow);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (const PageFile& row : kPageFiles) {
        SCOPED_TRACE(row.page);
        QQmlComponent component(&engine, QUrl(kImports + QLatin1String(row.file)));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(initialProperties(row.page)));
        if (!made) {
            ADD_FAILURE() << component.errorString().toStdString();
            continue;
        }
        // A page is an item over the window; a dialog is a popup, opened
        // over the window as its opener opens it.
        QQuickItem* root = qobject_cast<QQuickItem*>(made.get());
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(window.size());
        } else {
            made->setProperty("parent", QVariant::fromValue(window.contentItem()));
            QMetaObject::invokeMethod(made.get(), "open");
            auto* content = made->property("contentItem").value<QQuickItem*>();
            root = content ? content->parentItem() : nullptr;
        }
        if (!root) {
            ADD_FAILURE() << "neither an item nor a popup";
            continue;
        }
        // Two frames: the first lays out what the page's size decides, the
        // second what the first's content sizes decide. A grab polishes and
        // draws the scene as the next frame would.
        QCoreApplication::processEvents();
        window.grabWindow();
        QCoreApplication::processEvents();
        window.grabWindow().save(artefacts + QLatin1Char('/') + QLatin1String(row.page) + QStringLiteral(".png"));
        const QStringList faults = faultsIn(root, &window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

}  // namespace
}  // namespace qv
