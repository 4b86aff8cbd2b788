// The local server as the backend a newcomer meets: the seeded groups whole
// in every view, presence, uploads and meetings that outlive a restart on
// the state folder, and new accounts with a picture the server serves.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

#include "account_store.h"
#include "friend_bridge.h"
#include "friend_store.h"
#include "group_directory.h"
#include "group_hub.h"
#include "local_server.h"
#include "meeting_hub.h"
#include "realtime_server.h"
#include "rtc_credentials.h"
#include "server/support/realtime_peer.h"
#include "server/support/server_fixture.h"
#include "server_database.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::PlainReply;
using test::plainRequest;
using test::RealtimePeer;
using test::waitUntil;

// The server as quorvane-server runs it, in memory or on a state folder.
struct Backend {
    // Builds the parts in the order they depend on one another: the HTTP server holds the
    // accounts, the realtime server is built on those, and both hubs are built on the realtime
    // server. A start that fails throws, because gtest's ASSERT macros cannot be used in a
    // constructor and a half-built backend would only give confusing failures later.
    explicit Backend(const QString& stateDir = {}) {
        server::ServerOptions options = test::ServerFixture::defaultOptions();
        options.stateDir = stateDir;
        http = std::make_unique<server::LocalServer>(options);
        QString error;
        if (!http->start(&error)) throw std::runtime_error(error.toStdString());
        realtime = std::make_unique<server::RealtimeServer>(http->accounts());
        // The 0 leaves the choice of port to the system, so that tests do not collide; peers take
        // the address from url() after the start.
        if (!realtime->start(0, &error)) throw std::runtime_error(error.toStdString());
        server::connectFriendsToRealtime(*http, *realtime);
        groups = std::make_unique<server::GroupHub>(http->accounts(), *realtime);
        meetings = std::make_unique<server::MeetingHub>(*http, *realtime, credentials);
        // The ids are looked up, not assumed. The demo accounts must exist as soon as the HTTP
        // server has started, since the results are dereferenced straight away.
        demo1 = http->accounts().findUser("demo1")->id;
        demo2 = http->accounts().findUser("demo2")->id;
        demo3 = http->accounts().findUser("demo3")->id;
        // Seeding runs on every construction, also on a state folder that already holds the demo
        // data. The restart tests below therefore go through it twice on the same folder and still
        // expect one demo group with three members.
        realtime->seedDemoConversations(demo1, demo2, demo3);
        groups->seedDemoGroup(demo1, demo2, demo3);
    }
    // Takes the parts down in the reverse of the order they were built, so that a hub is gone
    // before the servers it was given by reference. The restart tests rely on this too: the
    // closing brace of a scope is the stop of the server.
    ~Backend() {
        meetings.reset();
        groups.reset();
        realtime.reset();
        http.reset();
    }
    // Signs in over HTTP and gives the token, or an empty string for any status but 200. The
    // device id in the login is fixed; a test that wants several devices passes another name to
    // RealtimePeer along with the same token.
    QString login(const QString& user) const {
        const PlainReply reply = plainRequest(
            "POST", http->apiBaseUrl() + "/api/auth/login",
            QJsonDocument(QJsonObject{{"username", user}, {"password", "demo1234"}, {"deviceId", "dev-1"}}).toJson());
        return reply.status == 200 ? reply.json().value("token").toString() : QString();
    }
    // Sends a request as the token's owner. An empty body goes out as zero bytes and not as "{}",
    // which suits the GET requests as well as the POSTs to /join and /end. The path is given from
    // "/api" on.
    PlainReply api(const QByteArray& method, const QString& path, const QString& token,
                   const QJsonObject& body = {}) const {
        return plainRequest(method, http->apiBaseUrl() + path,
                            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(),
                            {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}});
    }

    // Declared before the meeting hub, which is built with it. Members are destroyed in reverse
    // order, so the credentials are still there when the hub goes.
    server::RtcCredentials credentials;
    std::unique_ptr<server::LocalServer> http;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<server::GroupHub> groups;
    std::unique_ptr<server::MeetingHub> meetings;
    qint64 demo1 = 0;
    qint64 demo2 = 0;
    qint64 demo3 = 0;
};

// Asks for the list anew on each call and picks one row out of it. An empty map means that the
// conversation is not listed, which is how the disband test reads it. The answer arrives behind
// what the server sent earlier on the same socket, so some tests call this just to wait for that
// point and ignore the row.
QVariantMap listRow(RealtimePeer& peer, const QString& conversationId) {
    peer.send({{"type", "v3_conversation_list"}, {"limit", 100}});
    for (const QVariant& row : peer.next("v3_conversation_list_response").value("data").toList()) {
        if (row.toMap().value("conversationId") == conversationId) return row.toMap();
    }
    return {};
}

// The groups a user's list shows (type 1) and the groups the group service
// has the user in: one and the same set.
void expectOneViewOfGroups(Backend& b, qint64 userId, const QString& token) {
    // Opens a socket of its own, so the check leaves the queues of the calling test's peers alone.
    RealtimePeer peer(b.realtime->url(), token);
    // An ASSERT in a helper leaves the helper and not the test, and needs a void return type. The
    // failure is recorded and the calling test goes on.
    ASSERT_TRUE(peer.authenticated);
    peer.send({{"type", "v3_conversation_list"}, {"limit", 100}});
    QStringList listed;
    for (const QVariant& v : peer.next("v3_conversation_list_response").value("data").toList()) {
        const QVariantMap row = v.toMap();
        if (row.value("type").toInt() == 1) {
            listed << row.value("conversationId").toString();
            // Name and member count are compared with the group record itself, so a list row that
            // keeps a stale copy fails here even when the ids agree. The null check comes first
            // because the next lines dereference the record.
            const auto* g = b.groups->group(row.value("conversationId").toString());
            ASSERT_NE(g, nullptr) << row.value("conversationId").toString().toStdString();
            EXPECT_EQ(row.value("groupName").toString(), g->name);
            EXPECT_EQ(row.value("memberCount").toInt(), g->members.size());
        }
    }
    QStringList inService;
    // The second set is built from all group records by membership and not from the list. That way
    // a group missing from the list is caught as well as one listed without a record.
    for (const auto& g : b.realtime->groups().all()) {
        if (g.members.contains(userId)) inService << g.id;
    }
    // The two sources have no common order, so both are sorted first. A group listed twice would
    // still fail, as the lists would differ in length.
    listed.sort();
    inService.sort();
    EXPECT_EQ(listed, inService);
}

TEST(ServerBackend, SeededDemoGroupIsWholeForEveryMember) {
    Backend b;
    const server::GroupHub::Group* demo = b.groups->group("grp_demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->name, "演示群");
    // Comparing two QLists counts order as well as content: the keys have to come out as demo1,
    // demo2, demo3, and conversationMembers below has to give the same sequence.
    EXPECT_EQ(demo->members.keys(), (QList<qint64>{b.demo1, b.demo2, b.demo3}));
    EXPECT_EQ(demo->ownerId(), b.demo1);
    EXPECT_EQ(b.realtime->conversationMembers("grp_demo"), demo->members.keys());

    // The two members who do not own the group look at it from outside, through their own sockets,
    // where the checks above read the server's objects directly.
    for (const QString user : {"demo2", "demo3"}) {
        RealtimePeer peer(b.realtime->url(), b.login(user));
        ASSERT_TRUE(peer.authenticated);
        peer.send({{"type", "get_group_members"}, {"conversationId", "grp_demo"}});
        const QVariantMap members = peer.next("group_members_response");
        EXPECT_EQ(members.value("conversationId"), "grp_demo");
        QStringList names;
        for (const QVariant& m : members.value("data").toList()) names << m.toMap().value("displayName").toString();
        EXPECT_EQ(names.size(), 3) << names.join(",").toStdString();
        // The count alone would accept three entries of which one has no name, because a missing
        // displayName reads as an empty string and is still added to the list.
        EXPECT_FALSE(names.contains(QString()));
        // A member writes into the seeded group like into any other.
        peer.send({{"type", "chat_message"},
                   {"clientMessageId", "c-" + user},
                   {"conversationId", "grp_demo"},
                   {"content", "到"},
                   {"contentType", 0}});
        // An empty event means that no ack came while waiting. The types that did arrive are
        // printed then, which usually shows what the server answered instead.
        EXPECT_FALSE(peer.next("message_sent_ack").isEmpty()) << peer.pendingTypes().join(",").toStdString();
    }
    // Runs after both members have written into the group, so the views are compared on a group in
    // use and not just on a freshly seeded one.
    for (const qint64 id : {b.demo1, b.demo2, b.demo3}) {
        expectOneViewOfGroups(b, id, b.login(b.http->accounts().userById(id)->username));
    }
}

// The owner changes the group through the socket, and the result is then read from three places:
// the group hub, the conversation list and the realtime server's own lookups. A copy of the group
// kept in any of them would show up as an old name or as a group that outlives its disband.
TEST(ServerBackend, GroupViewsFollowTheOneRecordThroughRenameAndDisband) {
    Backend b;
    RealtimePeer owner(b.realtime->url(), b.login("demo1"));
    ASSERT_TRUE(owner.authenticated);
    owner.send({{"type", "group_update"}, {"conversationId", "grp_demo"}, {"name", "新名字"}});
    // The test does not read a reply to the update, so it polls the record until the new name is
    // there. Asking for the list before that could fail for timing alone.
    ASSERT_TRUE(waitUntil([&] { return b.groups->group("grp_demo")->name == "新名字"; }));
    EXPECT_EQ(listRow(owner, "grp_demo").value("groupName"), "新名字");

    owner.send({{"type", "group_disband"}, {"conversationId", "grp_demo"}});
    // The record is looked up anew on each poll, so no pointer to it is held across the disband. A
    // null result is the sign that it is gone.
    ASSERT_TRUE(waitUntil([&] { return b.groups->group("grp_demo") == nullptr; }));
    EXPECT_TRUE(listRow(owner, "grp_demo").isEmpty());
    // The conversation side has to let go of the id as well: it no longer counts as a group and
    // has no members left to deliver to.
    EXPECT_FALSE(b.realtime->isGroup("grp_demo"));
    EXPECT_TRUE(b.realtime->conversationMembers("grp_demo").isEmpty());
}

TEST(ServerBackend, GroupKeptOnTheConversationSideOnlyGetsItsRecordOnTheNextStart) {
    // What an earlier version left in a kept state: the demo group known to
    // the conversations, not to the group service.
    QTemporaryDir state;
    {
        Backend b(state.path());
        // The row is removed underneath a running server, and the end of the scope then closes
        // that server. What the second start finds in the folder is the state described above.
        b.http->database().exec("DELETE FROM hub_groups WHERE id = 'grp_demo'");
    }
    Backend b(state.path());
    // The record has to come back whole and not as an empty shell: the same name, all three
    // members and demo1 as owner, which are the values the seeding test expects of a new server.
    const server::GroupHub::Group* demo = b.groups->group("grp_demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->name, "演示群");
    EXPECT_EQ(demo->members.size(), 3);
    EXPECT_EQ(demo->ownerId(), b.demo1);
    expectOneViewOfGroups(b, b.demo2, b.login("demo2"));
}

TEST(ServerBackend, PresenceIsAnsweredAndPushedWhenTheLastConnectionComesAndGoes) {
    Backend b;
    RealtimePeer asker(b.realtime->url(), b.login("demo1"));
    ASSERT_TRUE(asker.authenticated);
    const QString demo2Id = QString::number(b.demo2);
    // The next presence the peer heard about the user (others' come too:
    // demo3 shares conversations with demo1).
    const auto presenceOf = [](RealtimePeer& peer, const QString& userId) {
        // Reads presence events until one is about the wanted user. Those about others are
        // consumed on the way and cannot be asked for again. When none is left the loop ends on an
        // empty event and gives an empty map, which matches no expected value below. Comparing
        // whole maps also means that a field beyond userId and online would fail.
        for (QVariantMap e = peer.next("presence_response"); !e.isEmpty(); e = peer.next("presence_response")) {
            if (e.value("data").toMap().value("userId") == userId) return e.value("data").toMap();
        }
        return QVariantMap();
    };

    // demo2 has not connected yet, so the first answer is offline. Its login follows after this,
    // and the change to online is expected once its socket is authenticated.
    asker.send({{"type", "presence_query"}, {"targetUserId", demo2Id}});
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", false}}));

    const QString token2 = b.login("demo2");
    auto first = std::make_unique<RealtimePeer>(b.realtime->url(), token2, "dev-a");
    ASSERT_TRUE(first->authenticated);
    // Nothing was asked between the two checks, so this event is the push and not an answer.
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", true}}));
    asker.send({{"type", "presence_query"}, {"targetUserId", b.demo2}});  // a number is an id too
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", true}}));

    // A second device of the same user changes nothing; the push comes when
    // the last one goes.
    auto second = std::make_unique<RealtimePeer>(b.realtime->url(), token2, "dev-b");
    ASSERT_TRUE(second->authenticated);
    first.reset();
    // Three sockets were signed in: the asker and two devices of demo2. Two left means that the
    // server has noticed the first device's closing. Without this wait the query below might be
    // answered before the departure was handled, and would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return b.realtime->authenticatedSockets() == 2; }));
    // Anything pushed about the first device's going arrives before this
    // answer on the same socket.
    asker.send({{"type", "presence_query"}, {"targetUserId", demo2Id}});
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", true}}));
    // Now the last connection of demo2 goes, and the asker hears of it without a new query.
    second.reset();
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", false}}));

    // Someone who never asked hears it too when they share a conversation.
    RealtimePeer third(b.realtime->url(), b.login("demo3"));
    ASSERT_TRUE(third.authenticated);
    // Connects after demo3 is listening, so that the push has someone to reach. The asker gets the
    // same push, which shows that it goes to more than one listener.
    RealtimePeer back(b.realtime->url(), token2);
    ASSERT_TRUE(back.authenticated);
    EXPECT_EQ(presenceOf(third, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", true}}));
    EXPECT_EQ(presenceOf(asker, demo2Id), (QVariantMap{{"userId", demo2Id}, {"online", true}}));

    // An id that is not a number and belongs to nobody still gets an answer: offline, with the id
    // given back as it was sent.
    asker.send({{"type", "presence_query"}, {"targetUserId", "../nobody"}});
    EXPECT_EQ(presenceOf(asker, "../nobody"), (QVariantMap{{"userId", "../nobody"}, {"online", false}}));
}

// An object put through the object-storage road: its URL.
QString putPicture(Backend& b, const QString& token, const QByteArray& bytes) {
    // The first of two steps: the signed-in request yields one address to write to and another to
    // read from. It names a category and an extension; the bytes follow separately.
    const PlainReply presign =
        b.api("POST", "/api/upload/direct/presign", token, {{"category", "moment"}, {"extension", "png"}});
    const QJsonObject data = presign.json().value("data").toObject();
    // The PUT carries no Authorization header, so the address handed out by the first step has to
    // be enough on its own. A failed PUT is recorded as a failure, but the file's URL is returned
    // all the same.
    const PlainReply put = plainRequest("PUT", data.value("putUrl").toString(), bytes, {{"Content-Type", "image/png"}});
    EXPECT_EQ(put.status, 200) << put.error.toStdString();
    return data.value("fileUrl").toString();
}

// Drops the scheme, host and port, which may differ on the next start. The tests put the path
// behind the new server's origin() to ask for the same object again.
QString pathOf(const QString& url) { return QUrl(url).path(); }

TEST(ServerBackend, UploadsAreServedAfterARestartOnTheStateFolderOnly) {
    // A PNG signature of 8 bytes followed by 5000 bytes of filler, 5008 in all. It is no picture
    // that could be decoded, so the comparison below is about bytes kept as they came.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'p');
    QTemporaryDir state;
    QString path;
    QString formPath;
    {
        Backend b(state.path());
        const QString token = b.login("demo1");
        path = pathOf(putPicture(b, token, picture));
        // The form upload's URL serves what it took, and its category names
        // a bucket, never a folder.
        const QByteArray boundary = "qvb";
        // Two parts, the category and the file. In each a blank line ends the headers, and the
        // line break before the next boundary belongs to the boundary, so the file's content is
        // exactly "log lines" with no break at its end.
        const QByteArray form =
            "--qvb\r\nContent-Disposition: form-data; name=\"category\"\r\n\r\n../../up\r\n"
            "--qvb\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nlog lines\r\n--qvb--\r\n";
        const PlainReply uploaded = plainRequest("POST", b.http->apiBaseUrl() + "/api/upload", form,
                                                 {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                                                  {"Authorization", "Bearer " + token.toUtf8()}});
        ASSERT_EQ(uploaded.status, 200);
        formPath = pathOf(uploaded.json().value("data").toObject().value("url").toString());
        // Worked through: the category "../../up" has to end up as the bucket "up", so the path
        // begins with /oss/up/ and the dots and slashes sent with it are gone.
        EXPECT_TRUE(formPath.startsWith("/oss/up/")) << formPath.toStdString();
        EXPECT_EQ(plainRequest("GET", b.http->origin() + formPath).body, "log lines");
    }
    {
        Backend b(state.path());
        // This server took no upload itself; it was just given the folder. Bytes and content type
        // both have to be right again, and the request needs no token.
        const PlainReply again = plainRequest("GET", b.http->origin() + path);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, picture);
        EXPECT_EQ(again.header("Content-Type"), "image/png");
        EXPECT_EQ(plainRequest("GET", b.http->origin() + formPath).body, "log lines");
    }
    // In memory, a new start begins afresh.
    QString memoryPath;
    {
        Backend b;
        memoryPath = pathOf(putPicture(b, b.login("demo1"), picture));
        // Shows that the object was there while its server ran, so that the 404 below is due to
        // the new start and not to an upload that failed.
        EXPECT_EQ(plainRequest("GET", b.http->origin() + memoryPath).status, 200);
    }
    Backend fresh;
    EXPECT_EQ(plainRequest("GET", fresh.http->origin() + memoryPath).status, 404);
}

// Gives the meeting object out of the reply. The status is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value; after a failure the object is empty and the
// checks of the caller fail in turn.
QJsonObject createMeeting(Backend& b, const QString& token, const QString& title) {
    const PlainReply created = b.api("POST", "/api/meeting/create", token, {{"title", title}});
    EXPECT_EQ(created.status, 200) << created.body.toStdString();
    return created.json().value("data").toObject().value("meeting").toObject();
}

// Turns each entry into "title/status" in the order the server gave, so that one list comparison
// covers titles, states and order together. A status of 1 is a meeting that has ended and 0 one
// that has not, as the test below shows.
QStringList historyTitles(Backend& b, const QString& token) {
    QStringList out;
    const PlainReply history = b.api("GET", "/api/meeting/history?page=0&size=20", token);
    for (const QJsonValue& item : history.json().value("data").toObject().value("items").toArray()) {
        out << item.toObject().value("title").toString() + "/" +
                   QString::number(item.toObject().value("status").toInt());
    }
    return out;
}

TEST(ServerBackend, MeetingNumbersAreNeverReusedAndHistoryOutlivesARestart) {
    QTemporaryDir state;
    QJsonObject first;
    {
        Backend b(state.path());
        const QString host = b.login("demo1");
        const QString member = b.login("demo2");
        first = createMeeting(b, host, "周会");
        const QString id = first.value("meetingId").toString();
        // demo2 joins before the end, which is what puts the meeting into its history later on.
        ASSERT_EQ(b.api("POST", "/api/meeting/" + id + "/join", member).status, 200);
        ASSERT_EQ(b.api("POST", "/api/meeting/" + id + "/end", host).status, 200);
        EXPECT_EQ(historyTitles(b, host), (QStringList{"周会/1"}));
    }
    Backend b(state.path());
    const QString host = b.login("demo1");
    // Created on the restarted server. Id, code and room must all differ from the first meeting's;
    // a counter that began afresh on each start would hand out the same ones again.
    const QJsonObject second = createMeeting(b, host, "复盘");
    EXPECT_NE(second.value("meetingId"), first.value("meetingId"));
    EXPECT_NE(second.value("meetingCode"), first.value("meetingCode"));
    EXPECT_NE(second.value("roomId"), first.value("roomId"));
    // The old meeting's card asks for its own state, not the new one's.
    const PlainReply old = b.api("GET", "/api/meeting/" + first.value("meetingId").toString(), host);
    EXPECT_EQ(old.json().value("data").toObject().value("title"), "周会");
    EXPECT_EQ(old.json().value("data").toObject().value("status"), 1);
    // The old number joins nothing: that meeting has ended.
    EXPECT_EQ(b.api("POST", "/api/meeting/join-by-code", host, {{"meetingCode", first.value("meetingCode")}}).status,
              404);
    // The newest meeting comes first: the second is still open, the first has ended.
    EXPECT_EQ(historyTitles(b, host), (QStringList{"复盘/0", "周会/1"}));
    // History belongs to the person: demo2 sees just the meeting it joined, and demo3, who joined
    // neither, sees an empty list.
    EXPECT_EQ(historyTitles(b, b.login("demo2")), (QStringList{"周会/1"}));
    EXPECT_EQ(historyTitles(b, b.login("demo3")), QStringList());
}

// Whoever holds a meeting's invitation hears of its end, as those who were
// in it do: at once while signed in, and in the sync after signing in on a
// restarted server. Someone outside the chat it was shared into hears
// nothing.
TEST(ServerBackend, AMeetingsEndReachesTheChatItWasSharedInto) {
    QTemporaryDir state;
    QString id;
    {
        Backend b(state.path());
        const QString host = b.login("demo1");
        id = createMeeting(b, host, "周会").value("meetingId").toString();
        RealtimePeer hostPeer(b.realtime->url(), host);
        RealtimePeer invitee(b.realtime->url(), b.login("demo2"));
        RealtimePeer outsider(b.realtime->url(), b.login("demo3"));
        // All three must be connected before the share, or a missing event could simply mean a
        // missing listener.
        ASSERT_TRUE(hostPeer.authenticated && invitee.authenticated && outsider.authenticated);
        hostPeer.send({{"type", "meeting_share"},
                       {"meetingId", id},
                       {"toConversationId", server::privateConversationId(b.demo1, b.demo2)}});
        // The share arrives as a message with contentType 16. Waiting for it makes sure that demo2
        // holds the invitation before the meeting ends. demo2 never joins, so the invitation is
        // its one link to the meeting.
        ASSERT_EQ(invitee.next("new_message").value("data").toMap().value("contentType").toInt(), 16);
        ASSERT_EQ(b.api("POST", "/api/meeting/" + id + "/end", host).status, 200);
        EXPECT_EQ(invitee.next("meeting_ended").value("data").toMap().value("meetingId").toString(), id);
        EXPECT_EQ(hostPeer.next("meeting_ended").value("data").toMap().value("meetingId").toString(), id);
        // An answer asked after the end comes after anything the end sent.
        listRow(outsider, server::privateConversationId(b.demo1, b.demo3));
        EXPECT_FALSE(outsider.pendingTypes().contains("meeting_ended"));
    }
    Backend b(state.path());
    RealtimePeer invitee(b.realtime->url(), b.login("demo2"));
    ASSERT_TRUE(invitee.authenticated);
    // Comes without a request after signing in. The list has to hold exactly the one id, although
    // the meeting was ended on the server before this one.
    EXPECT_EQ(invitee.next("ended_meetings_sync").value("data").toMap().value("meetingIds").toList(), QVariantList{id});
    RealtimePeer outsider(b.realtime->url(), b.login("demo3"));
    ASSERT_TRUE(outsider.authenticated);
    // The same wait as above: once the list has been answered, a sync sent at sign-in would
    // already be among the pending events, so its absence means something.
    listRow(outsider, server::privateConversationId(b.demo1, b.demo3));
    EXPECT_FALSE(outsider.pendingTypes().contains("ended_meetings_sync"));
}

TEST(ServerBackend, NewAccountGetsAPictureTheServerServes) {
    QTemporaryDir state;
    QString avatarPath;
    QByteArray picture;
    {
        Backend b(state.path());
        // The avatarUrl is sent as JSON null, which has to count as no picture chosen and not as a
        // choice of its own.
        const PlainReply made = plainRequest(
            "POST", b.http->apiBaseUrl() + "/api/auth/register",
            QJsonDocument(QJsonObject{{"username", "newbie"}, {"password", "secret1"}, {"avatarUrl", QJsonValue()}})
                .toJson(),
            {{"Content-Type", "application/json"}});
        ASSERT_EQ(made.status, 200) << made.body.toStdString();
        const QString url = made.json().value("data").toObject().value("avatarUrl").toString();
        EXPECT_TRUE(url.startsWith(b.http->origin() + "/oss/")) << url.toStdString();
        // The reply and the stored account must name the same address, so that others who look the
        // user up are led to the picture that was announced here.
        EXPECT_EQ(b.http->accounts().findUser("newbie")->avatarUrl, url);
        const PlainReply served = plainRequest("GET", url);
        ASSERT_EQ(served.status, 200);
        EXPECT_EQ(served.header("Content-Type"), "image/png");
        // The header alone could claim a type the body does not have, so the body's first bytes
        // are compared with the PNG signature too.
        EXPECT_TRUE(served.body.startsWith("\x89PNG\r\n\x1a\n"));
        avatarPath = pathOf(url);
        picture = served.body;

        // A picture the user chose stays theirs.
        const PlainReply chosen = plainRequest("POST", b.http->apiBaseUrl() + "/api/auth/register",
                                               QJsonDocument(QJsonObject{{"username", "chooser"},
                                                                         {"password", "secret1"},
                                                                         {"avatarUrl", "https://pictures.test/me.png"}})
                                                   .toJson(),
                                               {{"Content-Type", "application/json"}});
        ASSERT_EQ(chosen.status, 200);
        // The address on another host is stored exactly as sent; no picture of the server's own
        // takes its place.
        EXPECT_EQ(b.http->accounts().findUser("chooser")->avatarUrl, "https://pictures.test/me.png");
    }
    // On the next start the account's picture is at this start's address.
    Backend b(state.path());
    const QString url = b.http->accounts().findUser("newbie")->avatarUrl;
    // The stored URL contained the origin of the earlier start. Here the path must be unchanged
    // and the origin the present one, and the bytes below must equal the first picture, so it was
    // not replaced by a different one.
    EXPECT_EQ(url, b.http->origin() + avatarPath);
    EXPECT_EQ(plainRequest("GET", url).body, picture);
}

}  // namespace
}  // namespace qv
