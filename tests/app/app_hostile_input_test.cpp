// What others send cannot steer the client, and what it keeps no one else
// can read: a name written as markup is drawn as the characters it is and
// fetches nothing; the store, preferences, ids and logs are the user's alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDateTime>
#include <QDirIterator>
#include <QHostAddress>
#include <QTcpServer>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppHostileInputTest : public test::AppTwoClientsTest {};

// demo1 names itself as a picture on a loopback address that only this test
// listens on, then calls demo2. While demo2's page rings, and until the
// call is answered and talking, the name shows as its own characters and
// nobody knocks at that address: a Text laying the name out as rich text
// would have fetched the picture at once.
TEST_F(AppHostileInputTest, ACallerNamedAsMarkupRingsWithTheNameAsTextAndNothingFetched) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(QStringLiteral("127.0.0.9")), 0)) << listener.errorString().toStdString();
    const QString markup = QStringLiteral("<img src=\"http://127.0.0.9:%1/n.png\">").arg(listener.serverPort());
    server::AccountStore::ProfileChange change;
    change.displayName = markup;
    server.http.accounts().updateProfile(server.demo1, change);

    one = logInWithSources(home1, QStringLiteral("demo1"));
    two = logInWithSources(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    test::openChat(a, d12);
    tap(a, QStringLiteral("chatCallButton"));
    tap(a, QStringLiteral("callSheetVoice"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("callPage")));
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop callStatusText text"), QStringLiteral("value 邀请你语音通话")));
    EXPECT_EQ(b.value(QStringLiteral("prop callPeerName text")), markup);
    // Drawn as characters, the name is about as wide as its 40 letters; as
    // markup it would be an image's place holder.
    EXPECT_GT(b.value(QStringLiteral("prop callPeerName contentWidth")).toDouble(), 300.0)
        << b.value(QStringLiteral("prop callPeerName contentWidth")).toStdString();
    settled(b);
    ASSERT_EQ(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/hostile_caller_name.png")),
              QStringLiteral("grabbed"));
    tap(b, QStringLiteral("callAcceptButton"));
    ASSERT_TRUE(
        test::waitUntil([&] { return b.value(QStringLiteral("prop callPage callState")) == u"active"; }, 20000));
    EXPECT_FALSE(listener.hasPendingConnections() || listener.waitForNewConnection(0))
        << "the callee's client fetched the picture named in the caller's name";
    tap(b, QStringLiteral("callHangupButton"));
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));
}

// The server's timeline page holds three posts, the middle one with its
// visibility as a number: the feed shows the other two, in order.
TEST_F(AppHostileInputTest, AFeedPageWithOneIllTypedPostShowsTheOthers) {
    const QString author = QString::number(server.demo2);
    auto post = [&](const char* id, const char* content, qint64 at, const QString& visibility) {
        return QStringLiteral(R"({"id":"%1","userId":"%2","userDisplayName":"demo2","content":"%3",)"
                              R"("createdAt":%4,"visibilityType":%5,"medias":[],"likes":[],"comments":[]})")
            .arg(QLatin1String(id), author, QLatin1String(content))
            .arg(at)
            .arg(visibility);
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString body = QStringLiteral(R"({"code":200,"data":{"hasMore":false,"moments":[%1,%2,%3]}})")
                             .arg(post("m3", "newest words", now - 1000, QStringLiteral("\"PUBLIC\"")),
                                  post("m2", "ill typed words", now - 2000, QStringLiteral("1")),
                                  post("m1", "oldest words", now - 3000, QStringLiteral("\"PUBLIC\"")));
    server::ScriptedAnswer answer;
    answer.path = QStringLiteral("/appserver/api/moments/timeline");
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = body.toUtf8();
    server.http.control().addScript(answer);

    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    tap(a, QStringLiteral("railTab2"));
    tap(a, QStringLiteral("discoverMomentsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("momentsFeedPage")));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 2")))
        << a.value(QStringLiteral("prop momentsFeedList count")).toStdString();
    // The list lays its rows out in the frame after the model has them.
    for (const auto& shown : {std::pair{0, "newest words"}, std::pair{1, "oldest words"}}) {
        const int row = shown.first;
        const char* words = shown.second;
        const QString ask = QStringLiteral("row momentsFeedList %1 moment").arg(row);
        EXPECT_TRUE(test::waitUntil([&] { return a.value(ask).contains(QLatin1String(words)); }))
            << a.value(ask).toStdString();
    }
    EXPECT_TRUE(a.logSays(QStringLiteral("[MomentRecords] post skipped, id=m2")));
}

// The stored length of a message's content, -1 before it is stored.
int storedLength(const QString& home, const QString& messageId) {
    const auto rows = test::storedRows(home, "SELECT length(content) FROM messages WHERE id = ?", {messageId});
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// Whether a log file under the home has a line with the fragment.
bool logFileSays(const QString& home, const QString& fragment) {
    QDirIterator files(home, {QStringLiteral("im_*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (test::readFile(files.next()).contains(fragment)) return true;
    }
    return false;
}

// demo2 sends texts far longer than a bubble lays out in a frame (the
// server relays any length): the bubble shows the start with its end
// marked, the store keeps the whole text, and a text over the store's bound
// is kept cut to it with a line in the log. The window goes on answering.
TEST_F(AppHostileInputTest, APeersHugeTextShowsCutAndIsStoredWholeUpToTheStoresBound) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    const QString home = QDir(home1.path()).canonicalPath();
    test::openChat(a, d12);

    const QString longText = QString(300000, u'长');
    const QString longId = server.say(d12, server.demo2, longText).value("id").toString();
    const QString bubble = QStringLiteral("chatMessage_%1/linkifiedText").arg(longId);
    ASSERT_TRUE(a.waitFor(bubble, 20000));
    const QString shown = a.value(QStringLiteral("prop ") + bubble + QStringLiteral(" text"));
    EXPECT_LT(shown.size(), 6100);
    EXPECT_TRUE(shown.startsWith(QString(100, u'长')));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…<br>（消息过长，仅显示前 6000 字，复制可得全文）")))
        << shown.right(60).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return storedLength(home, longId) == longText.size(); }));

    constexpr int kStoredBound = 1 << 20;
    const QString hugeId = server.say(d12, server.demo2, QString(kStoredBound + 5000, u'x')).value("id").toString();
    ASSERT_TRUE(a.waitFor(QStringLiteral("chatMessage_%1/linkifiedText").arg(hugeId), 20000));
    EXPECT_TRUE(test::waitUntil([&] { return storedLength(home, hugeId) == kStoredBound; }))
        << storedLength(home, hugeId);
    EXPECT_TRUE(test::waitUntil([&] { return logFileSays(home, QStringLiteral("content cut at the stored bound")); }));
    EXPECT_EQ(a.ask(QStringLiteral("find chatPage")), QStringLiteral("found"));
}

// A forced update whose message runs to a hundred thousand characters: the
// dialog shows a bounded part of it in a box that scrolls, and the card, its
// "立即更新" with it, stays inside the window.
TEST_F(AppHostileInputTest, AForcedUpdatesEndlessMessageScrollsAndItsButtonStaysOnScreen) {
    server::ScriptedAnswer refused;
    refused.method = "POST";
    refused.path = QString::fromLatin1(server::LocalServer::kApiBasePath) + QStringLiteral("/api/auth/login");
    refused.status = 400;
    refused.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    refused.body = QByteArray(R"({"success":false,"message":")") + QString(100000, u'新').toUtf8() +
                   QByteArray(R"(|force_update|https://example.com/qv.exe|true"})");
    server.http.control().addScript(refused);
    one = test::openLoginPage(QDir(home1.path()).canonicalPath());
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::submitLogin(a, QStringLiteral("demo1"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop updateDialog visible"), QStringLiteral("value true")));
    const QString notes = a.value(QStringLiteral("prop updateNotes text"));
    EXPECT_EQ(notes, QString(2000, u'新') + QStringLiteral("…"));
    EXPECT_GT(a.value(QStringLiteral("prop updateNotesView contentHeight")).toDouble(),
              a.value(QStringLiteral("prop updateNotesView height")).toDouble());
    const double card = a.value(QStringLiteral("prop updateDialogCard height")).toDouble();
    EXPECT_GT(card, 100.0);
    EXPECT_LE(card + a.value(QStringLiteral("prop updateDialogCard y")).toDouble(),
              a.value(QStringLiteral("prop updateDialog height")).toDouble());
    EXPECT_GE(a.value(QStringLiteral("prop updateDialogCard y")).toDouble(), 0.0);
    EXPECT_EQ(a.ask(QStringLiteral("find updateNow")), QStringLiteral("found"));
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/hostile_forced_update.png")),
              QStringLiteral("grabbed"));
}

// Every file and folder under the root that others than its owner may read,
// write or enter, with its mode.
QStringList openToOthers(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if ((st.st_mode & 077) != 0) out << QStringLiteral("%1 %2").arg(st.st_mode & 0777, 3, 8).arg(path);
    }
    return out;
}

// A home that an earlier version left readable (its folder 0755, the device
// id 0644): after a session with a sent message, every file the client
// keeps, the compiled views' cache included, is its user's alone, and the
// console shows the device id masked, as the log files do.
TEST_F(AppHostileInputTest, TheFilesTheClientKeepsAreTheUsersAloneAndTheConsoleMasksTheDeviceId) {
    const QString home = QDir(home1.path()).canonicalPath();
    const QString support = home + QStringLiteral("/support");
    const QString deviceId = QStringLiteral("hostile-test-machine-7f3a9c21d04b");
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_TRUE(QFile::setPermissions(
        support, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        QFile id(support + QStringLiteral("/quorvane_device_id.txt"));
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        id.write(deviceId.toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(
        support + QStringLiteral("/quorvane_device_id.txt"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The compiled views go to the cache Qt picks from this variable.
    const QString xdgCache = home + QStringLiteral("/xdg-cache");
    qputenv("XDG_CACHE_HOME", xdgCache.toUtf8());
    one = logIn(home1, QStringLiteral("demo1"));
    qunsetenv("XDG_CACHE_HOME");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;

    test::openChat(a, d12);
    tap(a, QStringLiteral("composerInput"));
    test::send(a, QStringLiteral("only mine"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString status = test::message(a, 0, "sendStatus");
            return status == u"sent" || status == u"read";
        },
        15000))
        << test::message(a, 0, "sendStatus").toStdString();

    // What the walk must have seen, so that a file moved elsewhere is not
    // passed for a safe one.
    const QString store = test::storePath(home);
    ASSERT_FALSE(store.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("-wal")));
    EXPECT_FALSE(QDir(support).entryList({QStringLiteral("preferences-*.json")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(support + QStringLiteral("/instances")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] {
        return !QDir(support + QStringLiteral("/logs")).entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty();
    }));
    EXPECT_FALSE(QDir(xdgCache + QStringLiteral("/Quorvane/qmlcache")).entryList(QDir::Files).isEmpty());

    const QStringList open = openToOthers(home);
    EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();

    ASSERT_TRUE(a.logSays(QStringLiteral("[DeviceId] loaded from file: ")));
    a.console += QString::fromUtf8(a.process.readAllStandardError());
    EXPECT_FALSE(a.console.contains(deviceId)) << a.console.toStdString();
    EXPECT_TRUE(a.console.contains(QStringLiteral("[DeviceId] loaded from file: host...d04b")));
}

}  // namespace
}  // namespace qv
