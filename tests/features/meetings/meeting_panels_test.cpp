// The participants panel against the local server (order, presence, the
// creator's confirmed removal) and the network banner on the manual clock.

#include <gtest/gtest.h>

#include "features/meetings/meeting_api_service.h"
#include "features/meetings/network_quality.h"
#include "features/meetings/participants_panel_state.h"
#include "meeting_fixture.h"

namespace qv {
namespace {

using meetings::MeetingApiService;
using meetings::NetworkQualityBannerState;
using meetings::ParticipantsPanelState;

class ParticipantsPanelTest : public test::MeetingFixture {
protected:
    // Leaves a meeting on the server with the host and the guest in it, and requests going out as
    // the host. actAs decides in whose name each call is made, so the order of the calls here is
    // part of the setup.
    void SetUp() override {
        test::MeetingFixture::SetUp();
        actAs(host);
        const ApiResultMap created = test::runTask(MeetingApiService().create(QStringLiteral("周会"), 0));
        meetingId = created.value("data").toMap().value("meeting").toMap().value("meetingId").toString();
        // The guest joins after the host, so the server lists the host
        // second only if the panel does not put creators first.
        actAs(guest);
        test::runTask(MeetingApiService().join(meetingId));
        actAs(host);
        // Only the host is put into the room. Presence is taken from the room's members and not
        // from the server's list, so the guest is listed but offline.
        room->addMemberIds({QString::number(host.userId)});
    }
    // Reads one field of each row in the order shown. Bools come out as "true" and "false", and a
    // missing key as an empty string.
    static QStringList column(const ParticipantsPanelState& panel, const char* key) {
        QStringList values;
        for (const QVariant& row : panel.participantRows()) values.append(row.toMap().value(key).toString());
        return values;
    }
    QString meetingId;
};

TEST_F(ParticipantsPanelTest, TheCreatorRemovesAnotherAfterConfirmingAndTheListReloads) {
    // The server lists whom it has; the host's own list entry comes first
    // whatever the order there.
    server::ScriptedAnswer reordered;
    reordered.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/meeting/") + meetingId + "/participants";
    reordered.headers = {{"Content-Type", "application/json"}};
    // arg() fills the lowest number first, so %1 is the host and %2 the guest although %2 stands
    // first in the text. That puts the guest ahead of the creator, an order the panel has to turn
    // round.
    reordered.body = QStringLiteral(R"({"success":true,"data":[{"userId":"%2","displayName":"guest"},)"
                                    R"({"userId":"%1","displayName":"host","isCreator":true}]})")
                         .arg(host.userId)
                         .arg(guest.userId)
                         .toUtf8();
    // Answers a single request. The reload after the removal then gets the server's real list,
    // from which the guest is gone.
    reordered.times = 1;
    server->control().addScript(reordered);

    ParticipantsPanelState panel(session.get());
    panel.setMeetingId(meetingId);
    panel.setIsCreator(true);
    EXPECT_TRUE(panel.loading());
    test::runTask(panel.loadParticipants());
    EXPECT_FALSE(panel.loading());
    EXPECT_EQ(column(panel, "displayName"), (QStringList{"host", "guest"}));
    EXPECT_EQ(column(panel, "online"), (QStringList{"true", "false"}));
    EXPECT_EQ(column(panel, "canRemove"), (QStringList{"false", "true"}));
    EXPECT_EQ(panel.onlineText(), QStringLiteral("1 人在线"));

    // No removal of a creator is even asked; a cancelled one sends nothing.
    QStringList asked;
    // The panel asks by a signal that carries the finished question and takes the reply through
    // answerKick. The test stands in for the dialog.
    QObject::connect(&panel, &ParticipantsPanelState::kickConfirmationRequested, &panel,
                     [&](const QString& text) { asked.append(text); });
    // The index counts the rows as shown, so 0 is the host even though the answer listed him
    // second.
    panel.requestKick(0);
    EXPECT_TRUE(asked.isEmpty());
    panel.requestKick(1);
    ASSERT_EQ(asked, QStringList{QStringLiteral("确定要将 guest 移出会议吗？")});
    panel.answerKick(false);
    // Time for a request sent by mistake to arrive; without it the check for none could pass too
    // early.
    test::settle(50);
    EXPECT_TRUE(requests("/api/meeting/" + meetingId + "/kick").isEmpty());

    panel.requestKick(1);
    panel.answerKick(true);
    ASSERT_TRUE(test::waitUntil([&] { return panel.participants().size() == 1; }));
    // The user id goes out as a string, not as a number.
    EXPECT_EQ(QJsonDocument::fromJson(requests("/api/meeting/" + meetingId + "/kick").last().body).object(),
              QJsonObject({{"userId", QString::number(guest.userId)}}));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已移除 guest")});
    EXPECT_EQ(column(panel, "displayName"), QStringList{"host"});
}

TEST_F(ParticipantsPanelTest, OthersRemoveNobodyAndRefusalsKeepTheList) {
    ParticipantsPanelState panel(session.get());
    panel.setMeetingId(meetingId);
    test::runTask(panel.loadParticipants());
    ASSERT_EQ(panel.participants().size(), 2);
    // The panel was never told that it is the creator's, so even the guest, removable in the test
    // above, is not removable here.
    EXPECT_EQ(column(panel, "canRemove"), (QStringList{"false", "false"}));
    int asked = 0;
    QObject::connect(&panel, &ParticipantsPanelState::kickConfirmationRequested, &panel, [&] { ++asked; });
    panel.requestKick(1);
    EXPECT_EQ(asked, 0);

    // The creator's removal the server refuses: its message, the list kept.
    panel.setIsCreator(true);
    // The panel now believes it is the creator's while its requests go out as the guest. That
    // passes the panel's own check and leaves the refusal to the server.
    actAs(guest);
    panel.requestKick(1);
    panel.answerKick(true);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("只有主持人可以操作")});
    EXPECT_EQ(panel.participants().size(), 2);

    // A success without data lists nobody; a failed load keeps the rows.
    server::ScriptedAnswer empty;
    empty.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/meeting/") + meetingId + "/participants";
    empty.headers = {{"Content-Type", "application/json"}};
    empty.body = R"({"success":true})";
    empty.times = 1;
    server->control().addScript(empty);
    // Two rows are there before this load, so the empty list can only come from the answer.
    test::runTask(panel.loadParticipants());
    EXPECT_TRUE(panel.participants().isEmpty());
    // A new panel has no rows yet. For a meeting the server does not know, loading must still end
    // and no row may appear.
    ParticipantsPanelState other(session.get());
    other.setMeetingId(QStringLiteral("m404"));
    test::runTask(other.loadParticipants());
    EXPECT_FALSE(other.loading());
    EXPECT_TRUE(other.participants().isEmpty());
}

struct BannerCase {
    const char* what;
    // Each step: a value, then how long to wait after it.
    QList<QPair<int, qint64>> steps;
    int shows;
    QString message;
    // Red follows the latest value, while the message stays as it was when the banner last showed.
    // So 2, 3, 4, 5 ends with the text for 3 but in red, and 5, 1, 2 keeps the text for 5 without
    // the red.
    bool red;
};

class NetworkBannerTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared after the clock because it takes the clock's address, and so it is also destroyed
    // before it.
    ScopedClock scoped{&clock};
};

TEST_F(NetworkBannerTest, AFallFromGoodShowsOnceInTenSecondsForThreeSeconds) {
    const QString fair = QStringLiteral("网络质量一般，可能影响通话质量");
    // In the cooldown row the first fall is at 0 ms and the second at 1000 + 1000 = 2000 ms,
    // inside the ten seconds, so it is not shown. In the next row the second fall comes at 1000 +
    // 11000 = 12000 ms and shows with a new message.
    const QList<BannerCase> cases{
        {"good then poor", {{2, 0}, {3, 0}}, 1, fair, false},
        {"good then down", {{2, 0}, {6, 0}}, 1, QStringLiteral("网络已断开，正在尝试重连..."), true},
        {"worsening is not a second fall", {{2, 0}, {3, 0}, {4, 0}, {5, 0}}, 1, fair, true},
        {"a fall within the cooldown",
         {{2, 0}, {4, 1000}, {1, 1000}, {4, 0}},
         1,
         QStringLiteral("网络质量较差，视频可能卡顿"),
         true},
        {"a fall after the cooldown",
         {{2, 0}, {4, 1000}, {1, 11000}, {5, 0}},
         2,
         QStringLiteral("网络质量很差，视频可能卡顿"),
         true},
        {"the start counts as good", {{4, 0}}, 1, QStringLiteral("网络质量较差，视频可能卡顿"), true},
        {"an unknown value falls as fair", {{1, 0}, {9, 0}}, 1, fair, false},
        {"a recovery is not announced",
         {{5, 0}, {1, 11000}, {2, 0}},
         1,
         QStringLiteral("网络质量很差，视频可能卡顿"),
         false},
    };
    for (const BannerCase& c : cases) {
        // Each row gets a new banner while the clock runs on from the row before. The cooldown
        // must therefore belong to the banner, or the second row's fall would be swallowed by the
        // first row's.
        NetworkQualityBannerState banner;
        for (const auto& [value, wait] : c.steps) {
            banner.setQuality(value);
            clock.advance(wait);
        }
        EXPECT_EQ(banner.shows(), c.shows) << c.what;
        EXPECT_EQ(banner.message(), c.message) << c.what;
        EXPECT_EQ(banner.bannerRed(), c.red) << c.what;
    }

    NetworkQualityBannerState banner;
    banner.setQuality(2);
    banner.setQuality(3);
    EXPECT_TRUE(banner.bannerVisible());
    // One millisecond short of the three seconds the banner is still there; the next one takes it
    // away, so the end of the span is exclusive.
    clock.advance(2999);
    EXPECT_TRUE(banner.bannerVisible());
    clock.advance(1);
    EXPECT_FALSE(banner.bannerVisible());
}

TEST(NetworkQualityLevels, TheChipShowsBarsColourAndNamePerLevel) {
    using L = meetings::NetworkQualityLook;
    struct Row {
        int value;
        int bars;
        L::Colour colour;
        const char* name;
    };
    // Levels 1 and 2 look the same, and 4 and 5 differ only in their names. Values outside 0 to 6
    // look like 0, "检测中", whereas the banner above treats a 9 as a fall to fair.
    for (const Row& r : {Row{0, 0, L::grey, "检测中"}, Row{1, 3, L::green, "网络良好"}, Row{2, 3, L::green, "网络良好"},
                         Row{3, 2, L::amber, "网络一般"}, Row{4, 1, L::red, "网络较差"}, Row{5, 1, L::red, "网络很差"},
                         Row{6, 0, L::red, "网络断开"}, Row{9, 0, L::grey, "检测中"}, Row{-1, 0, L::grey, "检测中"}}) {
        const L look = meetings::networkQualityLook(meetings::networkQualityLevel(r.value));
        EXPECT_EQ(look.bars, r.bars) << r.value;
        EXPECT_EQ(look.colour, r.colour) << r.value;
        EXPECT_EQ(look.name, QString::fromUtf8(r.name)) << r.value;
    }
}

}  // namespace
}  // namespace qv
