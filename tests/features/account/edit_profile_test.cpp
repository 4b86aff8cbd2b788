/*
 * Drives the profile editing page through saving, changing the avatar and receiving user-info
 * answers. Requests go to a local HTTP server, while file picking and uploading are scripted, so
 * each outcome can be produced at will. After an action the tests compare the places a change must
 * reach: the server's account, the stored preferences, the page's own map and the follow-up
 * command that asks for fresh user info. The opening values differ from those sent or answered
 * later, so a value that was wrongly kept or wrongly replaced shows up.
 */
#include <QSignalSpy>

#include "account_store.h"
#include "core/sdk/preferences_store.h"
#include "features/account/account_fixture.h"
#include "features/account/account_server.h"
#include "features/account/edit_profile_page_state.h"
#include "support/fake_avatar_uploader.h"
#include "support/fake_profile_commands.h"

namespace qv {
namespace {

using test::runTask;

// The argument is taken by value, so the coroutine frame owns what it returns even when the
// caller's value is gone before the task is awaited.
QCoro::Task<std::optional<QString>> profilePicked(std::optional<QString> path) { co_return path; }
QCoro::Task<AvatarUploader::Upload> profileUploaded(AvatarUploader::Upload upload) { co_return upload; }

class EditProfileTest : public test::AccountFixture {
protected:
    // Each call gives a page with the same opening map and a new command channel, but the channels
    // append to the one list in the fixture. Commands from several pages therefore add up unless a
    // test takes them out.
    std::unique_ptr<EditProfilePageState> makePage(bool wide) {
        auto commands = std::make_shared<test::FakeProfileCommands>();
        commands->onSend = [this](QVariantMap command) { sent.append(command.value("type").toString()); };
        return std::make_unique<EditProfilePageState>(
            QVariantMap{{"id", "1"}, {"displayName", "Old"}, {"avatarUrl", "old.png"}, {"gender", 2}}, wide,
            std::make_shared<SdkAccountServer>(), std::make_shared<PreferencesProfileCache>(), commands, road);
    }
    QStringList sent;
    // Pages made by one test share this uploader, so a script set on it stays in force for later
    // pages until it is replaced.
    std::shared_ptr<test::FakeAvatarUploader> road = std::make_shared<test::FakeAvatarUploader>();
};

TEST_F(EditProfileTest, SavingSendsTheCleanedFieldsAndClosesOnlyNarrowPages) {
    qint64 id = 0;
    signInHttp(createUser("frank", "secret-1", &id));
    // The narrow page closes after a save and shows no toast; the wide one stays open and confirms
    // with a toast instead.
    for (const bool wide : {false, true}) {
        auto page = makePage(wide);
        EXPECT_EQ(page->gender(), 2);
        QSignalSpy toasts(page.get(), &EditProfilePageState::toastRequested);
        QSignalSpy closing(page.get(), &EditProfilePageState::closeRequested);
        // Tags are removed and the ends trimmed, while inner spaces stay: " <i>hi</i> there "
        // becomes "hi there".
        page->setDisplayName("  <b>Frank</b>  ");
        page->setBio(" <i>hi</i> there ");
        runTask(page->saveProfile());
        EXPECT_EQ(server->server().accounts().userById(id)->displayName, QStringLiteral("Frank"));
        EXPECT_EQ(lastBody("/api/user/update").value("bio").toString(), QStringLiteral("hi there"));
        EXPECT_EQ(PreferencesStore::backend().getString("displayName"), std::optional<QString>("Frank"));
        // Taking the entry out of the list means the second round has to send its own refresh and
        // cannot pass on the one from the first.
        EXPECT_EQ(sent.takeLast(), QStringLiteral("getUserInfo"));
        EXPECT_EQ(closing.count(), wide ? 0 : 1);
        ASSERT_EQ(toasts.count(), wide ? 1 : 0);
        if (wide) {
            EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("保存成功"));
        }
        EXPECT_FALSE(page->isBusy());
    }
    auto page = makePage(true);
    QSignalSpy toasts(page.get(), &EditProfilePageState::toastRequested);
    // A name of 51 characters is refused. The second toast argument is false for such a failure,
    // and the page reports it even though a wide page is used.
    page->setDisplayName(QString(51, QLatin1Char('x')));
    runTask(page->saveProfile());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("资料内容不合法"));
    EXPECT_FALSE(toasts[0][1].toBool());
}

TEST_F(EditProfileTest, TheAvatarChangeReportsEachOutcome) {
    qint64 id = 0;
    signInHttp(createUser("gina", "secret-1", &id));
    struct Case {
        const char* name;
        std::optional<QString> picked;
        std::optional<AvatarUploader::Upload> upload;  // nullopt: no upload road yet
        QString toast;
    };
    // The first row has an upload that would succeed, so its silence proves that the change stops
    // at the picker. A refusal in readable words is passed on as it is, while "Connection refused"
    // is replaced by the general failure text.
    const Case cases[] = {
        {"nothing picked", std::nullopt, AvatarUploader::Upload{true, "x.png", {}}, {}},
        {"no upload road yet", QStringLiteral("/pics/a.png"), std::nullopt, QStringLiteral("上传失败")},
        {"upload refused", QStringLiteral("/pics/a.png"), AvatarUploader::Upload{false, {}, "太大了"},
         QStringLiteral("太大了")},
        {"upload refused in the transport's words", QStringLiteral("/pics/a.png"),
         AvatarUploader::Upload{false, {}, "Connection refused"}, QStringLiteral("上传失败")},
        {"no address", QStringLiteral("/pics/a.png"), AvatarUploader::Upload{true, {}, {}},
         QStringLiteral("上传成功但未返回地址")},
        {"done", QStringLiteral("/pics/a.png"), AvatarUploader::Upload{true, "https://cdn/a.png", {}},
         QStringLiteral("头像更新成功")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        road->pickAnswer = [p = c.picked](QString) { return profilePicked(p); };
        // The uploader outlives the round, so its script is cleared first. Without this the second
        // case would still find the "x.png" answer of the first and would not test a missing
        // upload.
        road->uploadAnswer = nullptr;
        if (c.upload) road->uploadAnswer = [u = *c.upload](QString, QString) { return profileUploaded(u); };
        // A new page per case starts again from "old.png", so the avatar check below is not
        // affected by earlier rounds.
        auto page = makePage(true);
        QSignalSpy toasts(page.get(), &EditProfilePageState::toastRequested);
        runTask(page->changeAvatar());
        EXPECT_FALSE(page->isBusy());
        // An empty expected text stands for silence. The rest of the round has to be skipped then,
        // because it reads the first toast.
        if (c.toast.isEmpty()) {
            EXPECT_EQ(toasts.count(), 0);
            continue;
        }
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts[0][0].toString(), c.toast);
        // An upload that succeeds without returning an address is not done: the page must keep
        // "old.png" there as well.
        const bool done = c.toast == QStringLiteral("头像更新成功");
        EXPECT_EQ(page->profile().value("avatarUrl").toString(),
                  done ? QStringLiteral("https://cdn/a.png") : QStringLiteral("old.png"));
    }
    EXPECT_EQ(server->server().accounts().userById(id)->avatarUrl, QStringLiteral("https://cdn/a.png"));
    EXPECT_EQ(PreferencesStore::backend().getString("avatarUrl"), std::optional<QString>("https://cdn/a.png"));
    // Six cases ran and one command was sent, so the five that changed nothing asked for no
    // refresh.
    EXPECT_EQ(sent, QStringList{"getUserInfo"});

    // A refused update is reported, and the old avatar stays.
    script("POST", "/api/user/update", 200, R"({"success":false,"message":"头像不合规"})");
    // The upload itself works here, and the refusal comes from the profile update after it, with
    // status 200 and success set to false.
    road->uploadAnswer = [](QString, QString) { return profileUploaded({true, "https://cdn/b.png", {}}); };
    auto page = makePage(true);
    QSignalSpy toasts(page.get(), &EditProfilePageState::toastRequested);
    runTask(page->changeAvatar());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("头像不合规"));
    EXPECT_FALSE(toasts[0][1].toBool());
    EXPECT_EQ(page->profile().value("avatarUrl").toString(), QStringLiteral("old.png"));
    // The cached address is still the one from the last accepted change, so a refused "b.png" was
    // not stored before the server agreed.
    EXPECT_EQ(PreferencesStore::backend().getString("avatarUrl"), std::optional<QString>("https://cdn/a.png"));
}

// A user-info answer takes over only the fields the user has not changed,
// and none while a save runs; the page's map always follows the answer.
TEST_F(EditProfileTest, UserInfoAnswersFillOnlyTheUntouchedFields) {
    const auto event = [](QVariantMap data) { return QVariantMap{{"type", "userInfo"}, {"data", data}}; };
    const QVariantMap server{
        {"displayName", "Server"}, {"bio", "from the server"}, {"gender", 1}, {"avatarUrl", "new.png"}};
    {
        auto page = makePage(true);
        page->start();
        EXPECT_EQ(sent.takeLast(), QStringLiteral("getUserInfo"));
        // Setting the name marks it as changed by the user. The bio and the gender were not set,
        // so they take the server's values, the gender going from 2 to 1.
        page->setDisplayName("Typed");
        page->onUserInfoEvent(event(server));
        EXPECT_EQ(page->displayName(), QStringLiteral("Typed"));
        EXPECT_EQ(page->bio(), QStringLiteral("from the server"));
        EXPECT_EQ(page->gender(), 1) << "the gender as opened follows the server";
        EXPECT_EQ(page->profile().value("avatarUrl").toString(), QStringLiteral("new.png"));
    }
    {
        // Not a user-info event, or no map in it: ignored.
        auto page = makePage(true);
        // Zero is a real choice here and not a missing value, so the server's 1 must not replace
        // it.
        page->setGender(0);  // chosen by the user: kept
        page->onUserInfoEvent({{"type", "userInfo"}, {"data", server}});
        EXPECT_EQ(page->gender(), 0);
    }
    {
        auto page = makePage(true);
        // The first event has a good map under the wrong type, the second the right type with a
        // text in place of the map. Both must leave the fields and the page's map alone.
        page->onUserInfoEvent({{"type", "friendInfo"}, {"data", server}});
        page->onUserInfoEvent({{"type", "userInfo_response"}, {"data", "text"}});
        EXPECT_EQ(page->displayName(), QStringLiteral("Old"));
        EXPECT_EQ(page->profile().value("avatarUrl").toString(), QStringLiteral("old.png"));
    }
    {
        // An opening map without a gender counts as 0 and follows the server.
        EditProfilePageState page(QVariantMap{{"displayName", "Old"}}, true, std::make_shared<SdkAccountServer>(),
                                  std::make_shared<PreferencesProfileCache>(),
                                  std::make_shared<test::FakeProfileCommands>(), road);
        EXPECT_EQ(page.gender(), 0);
        // The same answer is accepted under "userInfo" and under "userInfo_response".
        page.onUserInfoEvent({{"type", "userInfo_response"}, {"data", server}});
        EXPECT_EQ(page.gender(), 1);
        EXPECT_EQ(page.displayName(), QStringLiteral("Server"));
    }
}

TEST_F(EditProfileTest, AnAnswerDuringASaveLeavesTheFieldsAndTwoSavesSendOneUpdate) {
    qint64 id = 0;
    signInHttp(createUser("gina", "secret-1", &id));
    auto page = makePage(true);
    page->setDisplayName("Gina");
    // A QCoro task starts running when it is called, so the page is already busy before the task
    // is awaited. The second call therefore meets a save in progress.
    auto first = page->saveProfile();
    auto second = page->saveProfile();  // pressed again while the first runs
    ASSERT_TRUE(page->isBusy());
    page->onUserInfoEvent({{"type", "userInfo"}, {"data", QVariantMap{{"displayName", "Else"}, {"bio", "b"}}}});
    EXPECT_EQ(page->displayName(), QStringLiteral("Gina"));
    EXPECT_EQ(page->bio(), QString());
    // The map takes over the answer during the save although the fields do not, so the two differ
    // here on purpose.
    EXPECT_EQ(page->profile().value("displayName").toString(), QStringLiteral("Else"));
    // Both tasks are run to their end before requests are counted; otherwise a late second update
    // could be missed.
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(requestsTo("/api/user/update"), 1);
    EXPECT_EQ(server->server().accounts().userById(id)->displayName, QStringLiteral("Gina"));
}

}  // namespace
}  // namespace qv
