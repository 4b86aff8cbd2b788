// The meeting service against the local server, the state and the
// registry on the manual clock, the roads in and out with the fake engine,
// the cards' polls, and the pure rules of the pages (tables).

#include <gtest/gtest.h>

#include "features/meetings/meeting_api_service.h"
#include "features/meetings/meeting_page_states.h"
#include "meeting_fixture.h"

namespace qv {
namespace {

using meetings::MeetingApiService;
using meetings::MeetingStatus;
using platform::RtcEngineListener;

// Adds one shared way of creating a meeting; the accounts, the local server, the clock, the
// session and the fake engine come from the base fixture.
class MeetingServiceTest : public test::MeetingFixture {
protected:
    // The host creates a meeting (a password when given); its id.
    QString createMeeting(const QString& password = {}) {
        // The host stays the acting user after this returns, so a test that wants the guest has to
        // call actAs(guest) afterwards.
        actAs(host);
        const ApiResultMap answer = test::runTask(MeetingApiService().create(QStringLiteral("周会"), 0, password));
        // ASSERT cannot be used in a function that returns a value. After a failure here the
        // missing nested maps simply yield an empty id.
        EXPECT_TRUE(MeetingApiService::succeeded(answer)) << answer.value("message").toString().toStdString();
        return answer.value("data").toMap().value("meeting").toMap().value("meetingId").toString();
    }
};

TEST_F(MeetingServiceTest, RequestsCarryWhatTheServerNeedsAndLocalRefusalsSendNothing) {
    const QString id = createMeeting();
    const QJsonObject created = QJsonDocument::fromJson(requests("/api/meeting/create").last().body).object();
    // A missing key reads as undefined, which is not equal to false, so these checks also prove
    // that the fields are really sent.
    EXPECT_EQ(created.value("allowChat"), QJsonValue(false));
    EXPECT_EQ(created.value("allowLinkMic"), QJsonValue(false));
    EXPECT_EQ(created.value("allowScreenShare"), QJsonValue(true));
    EXPECT_FALSE(created.contains("password"));

    actAs(guest);
    MeetingApiService api;
    EXPECT_TRUE(MeetingApiService::succeeded(test::runTask(api.join(id))));
    EXPECT_TRUE(requests("/api/meeting/" + id + "/join").last().body.isEmpty());
    // The answer is dropped on purpose: only the body of the request matters here.
    test::runTask(api.join(id, QStringLiteral("1234")));
    // Comparing the whole object shows that the password is the only field and that it travels as
    // a string, not as a number.
    EXPECT_EQ(QJsonDocument::fromJson(requests("/api/meeting/" + id + "/join").last().body).object(),
              QJsonObject({{"password", "1234"}}));
    test::runTask(api.getHistory());
    ASSERT_EQ(requests("/api/meeting/history").size(), 1);
    EXPECT_TRUE(requests("/api/meeting/history").last().query.contains(QStringLiteral("page=0")));
    EXPECT_TRUE(requests("/api/meeting/history").last().query.contains(QStringLiteral("size=20")));

    // Ids from other people's cards never reach a path unless safe.
    const int before = int(server->control().received().size());
    struct Refused {
        QString id;
        QString message;
    };
    // An empty id has its own message. The other two would change the request's path, one by
    // climbing out with "..", the other by starting a query with "?".
    for (const Refused& c : {Refused{QString(), QStringLiteral("会议ID不能为空")},
                             Refused{QStringLiteral("../wallet/x"), QStringLiteral("会议ID无效")},
                             Refused{QStringLiteral("m1?x=1"), QStringLiteral("会议ID无效")}}) {
        const ApiResultMap answer = test::runTask(api.join(c.id));
        EXPECT_FALSE(MeetingApiService::succeeded(answer));
        EXPECT_EQ(answer.value("message").toString(), c.message);
        // The result of leave is not looked at; the request count at the end shows whether it
        // stayed silent.
        test::runTask(api.leave(c.id));
        EXPECT_FALSE(test::runTask(api.end(c.id)));
    }
    EXPECT_EQ(test::runTask(api.kick(id, QString())).value("message").toString(), QStringLiteral("参数不能为空"));
    EXPECT_EQ(test::runTask(api.create(QString(), 0)).value("message").toString(), QStringLiteral("会议标题不能为空"));
    EXPECT_EQ(test::runTask(api.joinByCode(QString())).value("message").toString(), QStringLiteral("房间号不能为空"));
    // The count covers every request the server received, so one sent by any of the twelve refused
    // calls (three for each of the three ids, then kick, create and joinByCode) would raise it.
    EXPECT_EQ(int(server->control().received().size()), before);
}

TEST_F(MeetingServiceTest, PasswordRefusalsAreReadAsTextWhateverTheirType) {
    // The scripted answer carries the code as a JSON number, while refusalCode is expected to give
    // the string "32001", so that callers compare text only.
    server::ScriptedAnswer numeric;
    numeric.method = "POST";
    numeric.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/meeting/m77/join");
    numeric.status = 403;
    numeric.headers = {{"Content-Type", "application/json"}};
    numeric.body = R"({"success":false,"message":"需要密码","code":32001})";
    server->control().addScript(numeric);
    actAs(guest);
    EXPECT_EQ(MeetingApiService::refusalCode(test::runTask(MeetingApiService().join(QStringLiteral("m77")))),
              QStringLiteral("32001"));
    // A success that is not exactly true is a failure.
    EXPECT_FALSE(MeetingApiService::succeeded({{"success", "true"}}));
}

// The limit is exclusive: at 299,000 ms the poll still counts, and one second later, at exactly
// 300,000 ms, it is forgotten. An id that was never polled reads the same as a forgotten one.
TEST_F(MeetingServiceTest, TheRegistryRemembersPollsForUnderFiveMinutes) {
    notifier.markStatusPolled(QStringLiteral("m1"));
    clock.advance(4 * 60 * 1000 + 59 * 1000);
    EXPECT_TRUE(notifier.wasPolledRecently(QStringLiteral("m1")));
    clock.advance(1000);
    EXPECT_FALSE(notifier.wasPolledRecently(QStringLiteral("m1")));
    EXPECT_FALSE(notifier.wasPolledRecently(QStringLiteral("m2")));
}

TEST_F(MeetingServiceTest, AJoinEntersTheRoomAndTheServersEndOverTheSocketLeavesIt) {
    const QString id = createMeeting();
    actAs(guest);
    WsClient& ws = signIn(guest);
    // The session hears of the server's end only through this connection, so it has to be in
    // place, and the socket authenticated, before the host ends the meeting below.
    QObject::connect(&ws, &WsClient::otherEvent, session.get(), &meetings::MeetingFloating::handleMeetingEvent);
    ASSERT_TRUE(waitAuthenticated(ws));

    meetings::MeetingLobbyPageState lobby(session.get());
    test::runTask(lobby.joinItemTask(id, QString()));
    // The join answer alone gives only joining; active has to wait until the engine reports that
    // the room was entered.
    EXPECT_EQ(state.status(), MeetingStatus::joining);
    EXPECT_FALSE(state.currentMeeting()->isCreator);
    EXPECT_EQ(pagesPushed, 1);
    test::runTask(session->startRoom());
    // The second start must find the first one's entry under way, otherwise the engine would be
    // told to enter the same room twice.
    test::runTask(session->startRoom());
    EXPECT_EQ(enterCount(), 1);
    // A positive result means the room was entered; a negative one is a refusal, as the failed
    // entry in a later test shows.
    engine.fireEnterRoom(5);
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == MeetingStatus::active; }));

    // Minimised and restored: the same room, no second entry.
    session->minimize();
    EXPECT_TRUE(state.isMinimized());
    session->restoreFromFloating();
    test::runTask(session->startRoom());
    EXPECT_EQ(enterCount(), 1);
    // One push came from the join and one from the restore; minimising and starting the room again
    // add none.
    EXPECT_EQ(pagesPushed, 2);

    // From here requests are made as the host, while the session and its socket still hold the
    // guest's meeting. The end therefore arrives at the guest as an event, which is why the state
    // is waited for.
    actAs(host);
    EXPECT_TRUE(test::runTask(MeetingApiService().end(id)));
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == MeetingStatus::idle; }));
    EXPECT_TRUE(notifier.isMeetingEnded(id));
    // Not the host: told why the room closed.
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last(), QStringLiteral("会议已结束"));
    // Leaving may ask the engine to exit more than once, so only a lower bound is checked.
    EXPECT_GE(int(engine.operationNames().count(QStringLiteral("exitRoom"))), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !requests("/api/meeting/" + id + "/leave").isEmpty(); }));
    // The lobby under the room lists the ended meeting without a pull.
    EXPECT_TRUE(test::waitUntil([&] {
        // The emptiness test has to come first, because first() must not be called on an empty
        // list; the wait may look before the entry is there.
        const QVariantList items = lobby.history();
        return !items.isEmpty() && items.first().toMap().value("id") == id &&
               items.first().toMap().value("status") == 1;
    }));
}

TEST_F(MeetingServiceTest, PasswordPromptsRepeatTheJoinUntilItSucceeds) {
    const QString id = createMeeting(QStringLiteral("2468"));
    actAs(guest);
    meetings::MeetingLobbyPageState lobby(session.get());
    QList<bool> prompts;
    QStringList answers{QStringLiteral("1111"), QStringLiteral("2222"), QStringLiteral("2468")};
    // The handler answers from inside the signal, so the lobby has to accept a password before its
    // own emit returns. Once the answers run out it stays silent, and the wait below would time
    // out instead of looping forever.
    QObject::connect(&lobby, &meetings::MeetingJoinPrompt::passwordPromptRequested, &lobby, [&](bool wrong) {
        prompts.append(wrong);
        if (!answers.isEmpty()) lobby.providePassword(answers.takeFirst());
    });
    lobby.joinHistoryItem(-1);  // no such item: nothing
    test::runTask(lobby.joinItemTask(id, QString()));
    ASSERT_TRUE(test::waitUntil([&] { return state.currentMeeting().has_value(); }));
    // The first prompt comes before any password was tried, hence false; "1111" and "2222" each
    // bring one marked wrong, and "2468" gets in without a fourth.
    EXPECT_EQ(prompts, (QList<bool>{false, true, true}));
    EXPECT_EQ(state.currentMeeting()->id, id);
}

TEST_F(MeetingServiceTest, TheRoomsExitAndAFailedEntryRunTheLeaveRoad) {
    const QString id = createMeeting();
    test::runTask(
        session->enterFromJoinAnswer(test::runTask(MeetingApiService().join(id)).value("data").toMap(), std::nullopt));
    // The session was entered with nullopt where other tests pass true, and it still knows the
    // host as the creator.
    EXPECT_TRUE(state.currentMeeting()->isCreator);
    int resets = 0;
    // The callback counts the runs of the leave road. It is registered once for both halves of the
    // test, so it must survive the first leave.
    session->registerReset(QStringLiteral("chat"), [&] { ++resets; });
    session->openPage();
    test::runTask(session->startRoom());
    engine.fireEnterRoom(5);
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == MeetingStatus::active; }));
    // The engine itself reports the exit, without any call to leave, and the session has to clean
    // up all the same. Even the creator gets the toast in this case.
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onExitRoom(2); });
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == MeetingStatus::idle; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("会议已结束"));
    EXPECT_EQ(resets, 1);

    // A room that refuses the entry leaves no meeting behind in joining.
    test::runTask(
        session->enterFromJoinAnswer(test::runTask(MeetingApiService().join(id)).value("data").toMap(), std::nullopt));
    test::runTask(session->startRoom());
    // The refusal arrives while the meeting is still joining. The state must return to idle, the
    // toast carries the engine's code, and the same reset runs a second time.
    engine.fireEnterRoom(-100018);
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == MeetingStatus::idle; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("进入房间失败 (-100018)"));
    EXPECT_EQ(resets, 2);
}

TEST_F(MeetingServiceTest, TheHostsEndMarksTheMeetingOnlyWhenTheServerEndedIt) {
    const QString id = createMeeting();
    test::runTask(
        session->enterFromJoinAnswer(test::runTask(MeetingApiService().join(id)).value("data").toMap(), true));
    server::FaultRule refuse;
    // The prefix reaches down to this meeting's end path, so joining and leaving it keep working
    // while the end is refused.
    refuse.pathPrefix = server::LocalServer::kApiBasePath + QStringLiteral("/api/meeting/") + id + "/end";
    refuse.refuseStatus = 500;
    refuse.refuseMessage = QStringLiteral("服务器内部错误");
    refuse.refuseCode = QStringLiteral("INTERNAL");
    server->control().addFault(refuse);
    // A refused end still takes the host out of the room, hence idle, but the meeting is not
    // marked as ended because it goes on at the server. Marking it would make its cards look
    // closed to a user who could still join.
    EXPECT_FALSE(test::runTask(session->end()));
    EXPECT_FALSE(notifier.isMeetingEnded(id));
    EXPECT_EQ(state.status(), MeetingStatus::idle);
    server->control().clearFaults();

    // The refused end left the meeting alive, so the host can join it again and end it properly,
    // now that the fault is cleared.
    test::runTask(
        session->enterFromJoinAnswer(test::runTask(MeetingApiService().join(id)).value("data").toMap(), true));
    EXPECT_TRUE(test::runTask(session->end()));
    EXPECT_TRUE(notifier.isMeetingEnded(id));
    EXPECT_FALSE(requests("/api/meeting/" + id + "/leave").isEmpty());
}

TEST_F(MeetingServiceTest, MinimisingNeedsTheFloatingWindow) {
    const QString id = createMeeting();
    test::runTask(
        session->enterFromJoinAnswer(test::runTask(MeetingApiService().join(id)).value("data").toMap(), true));
    session->openPage();
    // With no floating window to shrink into, minimising must change nothing; otherwise the user
    // would be left in a meeting with neither page nor window.
    overlayAvailable = false;
    session->minimize();
    EXPECT_FALSE(state.isMinimized());
    EXPECT_TRUE(session->isPageOpen());
}

TEST_F(MeetingServiceTest, TwoQuickLockTogglesAnswerTheSecondAsBusy) {
    const QString id = createMeeting();
    meetings::MeetingLockController lock;
    // The task runs up to its first wait as soon as it is called, so the controller is already
    // busy when the second toggle comes in.
    auto first = lock.toggle(id);
    const std::optional<QString> second = test::runTask(lock.toggle(id));
    EXPECT_EQ(second, QStringLiteral("操作进行中"));
    // An empty result means that the toggle succeeded; a text is the message of a refusal.
    EXPECT_EQ(test::runTask(std::move(first)), std::nullopt);
    EXPECT_TRUE(lock.isLocked());
    // The server's own record shows that one toggle got through: a second would have unlocked the
    // meeting again.
    EXPECT_TRUE(hub->meeting(id)->locked);
    EXPECT_FALSE(lock.busy());
}

TEST_F(MeetingServiceTest, CardsOfOneMeetingPollOnceAndEndTogether) {
    const QString id = createMeeting();
    const QString content = QStringLiteral(R"({"meetingId":"%1","title":"周会","status":"active"})").arg(id);
    meetings::MeetingInvitationCardState a(content, QStringLiteral("主持人"), session.get());
    meetings::MeetingInvitationCardState b(content, QStringLiteral("主持人"), session.get());
    ASSERT_TRUE(test::waitUntil([&] { return !requests("/api/meeting/" + id).isEmpty(); }));
    // The condition is never true, so this just lets 100 ms pass, enough for a second card's poll
    // to show up if it were sent.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests("/api/meeting/" + id).size(), 1);
    EXPECT_FALSE(a.ended());
    // One event given to the session has to end both cards, although neither of them is addressed
    // directly.
    session->handleMeetingEvent({{"type", "meeting_ended"}, {"data", QVariantMap{{"meetingId", id}}}});
    EXPECT_TRUE(a.ended());
    EXPECT_TRUE(b.ended());

    // Content that cannot be parsed yields no meeting to join, so the card counts as ended and
    // falls back to its default title and inviter.
    meetings::MeetingInvitationCardState noKeys(QStringLiteral("not json"), QString(), session.get());
    EXPECT_TRUE(noKeys.ended());
    EXPECT_EQ(noKeys.title(), QStringLiteral("未命名会议"));
    EXPECT_EQ(noKeys.inviteLine(), QStringLiteral("有人邀请你加入会议"));
}

TEST(MeetingRules, CardTimesByCalendarDay) {
    // Local times (the test's TZ is pinned in its environment).
    auto at = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    // Five past midnight separates calendar days from elapsed time: 23:50 is only 15 minutes ago
    // and still reads as yesterday.
    const QDateTime now = at(2026, 12, 17, 0, 5);
    struct Case {
        QDateTime created;
        QString shown;
    };
    // Older dates show month and day without leading zeros, while the hour keeps its zero; the
    // year is left out even when it differs.
    for (const Case& c : {Case{at(2026, 12, 16, 23, 50), QStringLiteral("昨天 23:50")},
                          Case{at(2026, 12, 17, 0, 1), QStringLiteral("00:01")},
                          Case{at(2024, 3, 3, 9, 5), QStringLiteral("3/3 09:05")}}) {
        EXPECT_EQ(meetings::formatMeetingCardTime(c.created.toMSecsSinceEpoch(), now), c.shown);
    }
    // A time of 0 means that none is known and gives an empty text instead of a date in 1970.
    EXPECT_EQ(meetings::formatMeetingCardTime(0, now), QString());
    // Minutes do not roll over into hours: 3725 s is 62 * 60 + 5.
    EXPECT_EQ(meetings::formatMeetingDuration(3725), QStringLiteral("62:05"));
}

TEST(MeetingRules, GridColumnsByWidthAndCount) {
    struct Case {
        qreal width;
        int tiles;
        int columns;
    };
    // The count may exceed the tiles: a single tile at width 700 still gets two columns. At 1000
    // the fourth column appears only with the seventh tile, while at 400 two columns are the most.
    for (const Case& c : {Case{400, 1, 1}, Case{400, 2, 2}, Case{400, 7, 2}, Case{700, 1, 2}, Case{700, 4, 3},
                          Case{700, 9, 3}, Case{1000, 2, 2}, Case{1000, 6, 3}, Case{1000, 7, 4}}) {
        EXPECT_EQ(meetings::meetingGridColumns(c.width, c.tiles), c.columns) << c.width << " " << c.tiles;
    }
}

TEST(MeetingRules, PasswordChecksAndNameRepair) {
    struct Case {
        bool enabled;
        QString text;
        std::optional<QString> answer;
        QString error;
    };
    // An empty answer means "no password" and nullopt means "refused", so the two must not be
    // mixed up. Length is checked before digits, as "1a" shows, after trimming. Full-width digits
    // are refused although Unicode classes them as digits.
    for (const Case& c : {Case{false, QStringLiteral("12ab"), QString(), QString()},
                          Case{true, QStringLiteral("  1234  "), QStringLiteral("1234"), QString()},
                          Case{true, QStringLiteral("12345678"), QStringLiteral("12345678"), QString()},
                          Case{true, QStringLiteral("   "), std::nullopt, QStringLiteral("请输入密码")},
                          Case{true, QStringLiteral("123"), std::nullopt, QStringLiteral("密码至少4位")},
                          Case{true, QStringLiteral("1a"), std::nullopt, QStringLiteral("密码至少4位")},
                          Case{true, QStringLiteral("12a4"), std::nullopt, QStringLiteral("密码只能是数字")},
                          Case{true, QStringLiteral("１２３４"), std::nullopt, QStringLiteral("密码只能是数字")}}) {
        const auto check = meetings::checkSetupPassword(c.enabled, c.text);
        EXPECT_EQ(check.answer, c.answer) << c.text.toStdString();
        EXPECT_EQ(check.errorText, c.error) << c.text.toStdString();
    }
    // The prompt only trims and asks for some text; it has no rule on length or digits, so the
    // server decides whether the password is right.
    EXPECT_EQ(meetings::checkPromptPassword(QStringLiteral(" abc ")).answer, QStringLiteral("abc"));
    EXPECT_EQ(meetings::checkPromptPassword(QStringLiteral("  ")).errorText, QStringLiteral("请输入会议密码"));

    // Six UTF-8 bytes read as Latin-1 give six wrong characters, which the repair turns back into
    // two. "José" stays because its é is a lone byte E9 and no valid UTF-8, and "李四" because it
    // does not fit into Latin-1.
    const QString garbled = QString::fromLatin1(QStringLiteral("张三").toUtf8());
    EXPECT_EQ(meetings::repairParticipantName(garbled), QStringLiteral("张三"));
    EXPECT_EQ(meetings::repairParticipantName(QStringLiteral("José")), QStringLiteral("José"));
    EXPECT_EQ(meetings::repairParticipantName(QStringLiteral("李四")), QStringLiteral("李四"));
}

TEST(MeetingRules, TheSharePickerOffersScreensFirstAndTenNamedWindows) {
    using Source = platform::RtcScreenSource;
    QList<Source> sources;
    for (int i = 0; i < 15; ++i)
        sources.append({Source::Type::Window, QString::number(i), QStringLiteral("窗口%1").arg(i)});
    // A minimised window and, after it, one without a title go among the first ten, so that they
    // would take up places if they were counted before being dropped.
    sources.insert(3, {Source::Type::Window, QStringLiteral("min"), QStringLiteral("最小化"), true});
    sources.insert(4, {Source::Type::Window, QStringLiteral("blank"), QString()});
    // The screens come last in the source list, so their place at the top of the choices is the
    // work of the function.
    sources.append({Source::Type::Screen, QStringLiteral("s1"), QStringLiteral("屏幕1"), false, true});
    sources.append({Source::Type::Screen, QStringLiteral("s2"), QStringLiteral("屏幕2")});
    const auto choices = meetings::meetingShareChoices(sources);
    ASSERT_EQ(choices.size(), 12);
    EXPECT_EQ(choices[0].label, QStringLiteral("屏幕1（主屏幕）"));
    EXPECT_EQ(choices[1].label, QStringLiteral("屏幕2"));
    EXPECT_EQ(choices[2].label, QStringLiteral("窗口0"));
    // Two screens and ten windows make twelve, so index 11 is the tenth window. Had the two
    // dropped entries used up places, this would be 窗口7.
    EXPECT_EQ(choices[11].label, QStringLiteral("窗口9"));
    for (const auto& c : choices) EXPECT_NE(c.source.id, QStringLiteral("min"));
}

}  // namespace
}  // namespace qv
