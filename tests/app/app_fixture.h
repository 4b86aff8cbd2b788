#pragma once

// What the app tests share: the local server as quorvane-server runs it, the
// built client signed in through the real login page, the list and chat
// questions asked through the UI probe, and reads of the client's own store.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

#include "account_store.h"
#include "app_client.h"
#include "call_hub.h"
#include "friend_bridge.h"
#include "friend_store.h"
#include "local_server.h"
#include "meeting_hub.h"
#include "realtime_server.h"
#include "routes.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"
#include "wallet_routes.h"

namespace qv::test {

// The local server on this test's port (testServerPort), with the demo accounts and their conversations; its state in
// memory, or kept in stateDir (a server made again on it goes on where it stopped).
class DemoServer {
public:
    explicit DemoServer(const QString& stateDir = {}) : http(options(stateDir)), realtime(http.accounts()) {}
    bool start(QString* error) {
        if (!http.start(error) || !realtime.start(quint16(http.port() + 1), error)) {
            return false;
        }
        if (!rtcRelay.start()) {
            if (error) *error = QStringLiteral("room relay: no UDP port");
            return false;
        }
        realtime.setRtcSocketHandler([this](QWebSocket* socket) { rtcRelay.acceptSocket(socket); });
        calls = std::make_unique<server::CallHub>(http.accounts(), realtime, rtcCredentials);
        meetings = std::make_unique<server::MeetingHub>(http, realtime, rtcCredentials, &rtcRelay);
        server::connectFriendsToRealtime(http, realtime);
        server::connectMomentsToRealtime(http, realtime);
        server::registerConversationRoutes(http, realtime);
        http.setRealtimeOrigin(QStringLiteral("http://127.0.0.1:%1").arg(realtime.port()));
        demo1 = http.accounts().findUser(QStringLiteral("demo1"))->id;
        demo2 = http.accounts().findUser(QStringLiteral("demo2"))->id;
        demo3 = http.accounts().findUser(QStringLiteral("demo3"))->id;
        realtime.seedDemoConversations(demo1, demo2, demo3);
        wallet = std::make_unique<server::WalletHub>(http, realtime);
        wallet->seedDemoBalances({demo1, demo2, demo3}, 100000);
        return true;
    }
    // Stores a message as its sender's and pushes it to the receiver, as the
    // server does for a message another member sent.
    QVariantMap say(const QString& conversationId, qint64 sender, const QString& text, const QVariantMap& extra = {},
                    qint64 receiver = 0) {
        QVariantMap message = realtime.appendMessage(conversationId, sender, text);
        if (const auto user = http.accounts().userById(sender)) {
            message.insert("senderName", user->displayName);
        }
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) message.insert(it.key(), it.value());
        realtime.pushEvent(receiver ? receiver : demo1, {{"type", "new_message"}, {"data", message}});
        return message;
    }
    qint64 lastMessageTime(const QString& conversationId) const {
        return realtime.storedMessages(conversationId).last().toMap().value("createdAt").toLongLong();
    }

    static server::ServerOptions options(const QString& stateDir = {}) {
        server::ServerOptions o;
        o.port = testServerPort();
        o.passwordIterations = 1;
        o.stateDir = stateDir;
        return o;
    }

    server::LocalServer http;
    server::RealtimeServer realtime;
    // The calls' rooms and their arbiter, as quorvane-server runs them.
    server::RtcCredentials rtcCredentials;
    server::RtcRoomRelay rtcRelay{rtcCredentials};
    std::unique_ptr<server::CallHub> calls;
    std::unique_ptr<server::MeetingHub> meetings;
    // The points wallets and red packets, as quorvane-server runs them.
    std::unique_ptr<server::WalletHub> wallet;
    qint64 demo1 = 0;
    qint64 demo2 = 0;
    qint64 demo3 = 0;
};

// The client's own database file under its home (the first one found).
inline QString storePath(const QString& home) {
    QDirIterator files(home, {QStringLiteral("quorvane_*_v2.db")}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// Runs one statement, its arguments bound as texts, on the client's store
// beside the running client; step sees it after each sqlite3_step.
template <typename Step>
void onStoredStatement(const QString& home, int openFlags, const QByteArray& sql, const QStringList& arguments,
                       Step step) {
    const QString path = storePath(home);
    if (path.isEmpty()) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, openFlags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            for (int i = 0; i < arguments.size(); ++i) {
                const QByteArray value = arguments[i].toUtf8();
                sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            }
            while (step(statement, sqlite3_step(statement))) {
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// The rows of a query on the client's store, read-only beside the running
// client, each row its columns as texts (NULL as a null QString).
inline QList<QStringList> storedRows(const QString& home, const QByteArray& sql, const QStringList& arguments = {}) {
    QList<QStringList> rows;
    onStoredStatement(home, SQLITE_OPEN_READONLY, sql, arguments, [&](sqlite3_stmt* statement, int result) {
        if (result != SQLITE_ROW) return false;
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row.append(text ? QString::fromUtf8(text) : QString());
        }
        rows.append(row);
        return true;
    });
    return rows;
}

// Runs one statement on the client's store beside the running client (what
// an earlier session left behind); false when it fails.
inline bool writeStored(const QString& home, const QByteArray& sql, const QStringList& arguments = {}) {
    bool done = false;
    onStoredStatement(home, SQLITE_OPEN_READWRITE, sql, arguments, [&](sqlite3_stmt*, int result) {
        done = result == SQLITE_DONE;
        return false;
    });
    return done;
}

// One value of a conversations row in the client's store; empty when there
// is no such row, "(empty)" for an empty value.
inline QString storedValue(const QString& home, const QString& conversationId, const char* column) {
    const auto rows =
        storedRows(home, QByteArray("SELECT ") + column + " FROM conversations WHERE id = ?", {conversationId});
    if (rows.isEmpty()) return {};
    const QString out = rows.first().value(0);
    return out.isEmpty() ? QStringLiteral("(empty)") : out;
}

// Starts the built client on the home, agrees to the consent page and waits
// until the login page takes input.
// Arguments beyond the probe's (a launch link) are given to the client.
inline std::unique_ptr<Client> openLoginPage(const QString& home, const QStringList& arguments = {}) {
    auto c = std::make_unique<Client>(home, QStringLiteral(QV_APP_BINARY),
                                      QStringList{QStringLiteral("--ui-probe")} + arguments);
    EXPECT_TRUE(c->started);
    // The consent page comes first, unless this home's slot already agreed.
    bool consent = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            consent = c->ask(QStringLiteral("find privacyConsentPage")) == u"found";
            return consent || c->ask(QStringLiteral("find loginPage")) == u"found";
        },
        15000));
    if (consent) {
        EXPECT_EQ(c->ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
    }
    EXPECT_TRUE(c->waitFor(QStringLiteral("loginPage")));
    // The page takes no input until its entrance has ended.
    EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    return c;
}

// Fills the login form, ticks the agreement and presses the login button.
inline void submitLogin(Client& c, const QString& user, const QString& password = QStringLiteral("demo1234")) {
    enterText(c, QStringLiteral("loginUsernameField"), user);
    enterText(c, QStringLiteral("loginPasswordField"), password);
    EXPECT_EQ(c.ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("click loginButton")), QStringLiteral("clicked"));
}

// Signs in on the login page of a freshly started client; the window is
// 1200 x 800 and the list has listCount rows (any number when negative).
inline std::unique_ptr<Client> logIn(const QString& home, const QString& user, int listCount = 3,
                                     const QString& password = QStringLiteral("demo1234")) {
    auto c = openLoginPage(home);
    submitLogin(*c, user, password);
    EXPECT_TRUE(c->waitFor(QStringLiteral("homeShell"))) << c->process.readAllStandardError().toStdString();
    EXPECT_EQ(c->ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
    // The home shell, too, takes no input while it slides in.
    EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    if (listCount >= 0) {
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop conversationList count"),
                                     QStringLiteral("value %1").arg(listCount), 15000));
    }
    return c;
}

// The same on a temporary home, by its canonical path.
inline std::unique_ptr<Client> logIn(const QTemporaryDir& home, const QString& user) {
    return logIn(QDir(home.path()).canonicalPath(), user);
}

// Ends the clients a test started that still run, each by its quit command.
inline void quitClients(std::initializer_list<Client*> clients) {
    for (Client* c : clients) {
        if (c && c->process.state() == QProcess::Running) {
            EXPECT_TRUE(c->quit());
        }
    }
}

// The list's row of the conversation, -1 when it is not listed.
inline int rowOf(Client& c, const QString& conversationId) {
    const int count = c.value(QStringLiteral("prop conversationList count")).toInt();
    for (int i = 0; i < count; ++i) {
        if (c.value(QStringLiteral("row conversationList %1 conversationId").arg(i)) == conversationId) return i;
    }
    return -1;
}

inline QString listValue(Client& c, const QString& conversationId, const QString& property) {
    const int at = rowOf(c, conversationId);
    return at < 0 ? QString() : c.value(QStringLiteral("row conversationList %1 %2").arg(at).arg(property));
}

// A property of the chat list's entry; index 0 is the newest.
inline QString message(Client& c, int index, const QString& property) {
    return c.value(QStringLiteral("row messageList %1 %2").arg(index).arg(property));
}

inline bool newestIs(Client& c, const QString& content, const QString& isMe) {
    return waitUntil([&] { return message(c, 0, "content") == content && message(c, 0, "isMe") == isMe; }, 15000);
}

// Waits until one's own newest message has left "sending": its row is named
// after the server's id from then on, and the client's own id before.
inline bool newestAcknowledged(Client& c) {
    return waitUntil([&] { return message(c, 0, "sendStatus") != u"sending"; }, 15000);
}

// Clicks the conversation's tile and waits for its chat page.
inline void openChat(Client& c, const QString& conversationId) {
    // The list lays out its rows in the frame after the model has them. The
    // row found is the one clicked: a second look while news moves the tile
    // up can read the rows on either side of the move and miss it.
    int row = -1;
    ASSERT_TRUE(waitUntil([&] {
        row = rowOf(c, conversationId);
        return row >= 0;
    }));
    ASSERT_EQ(c.ask(QStringLiteral("clickrow conversationList %1").arg(row)), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
    ASSERT_EQ(c.ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
}

// Types the text into the open chat's input and presses Enter.
inline void send(Client& c, const QString& text) {
    ASSERT_TRUE(enterText(c, QStringLiteral("composerInput"), text, true));
    ASSERT_EQ(c.value(QStringLiteral("prop composerInput text")), text);
    ASSERT_EQ(c.ask(QStringLiteral("key composerInput Return")), QStringLiteral("pressed"));
}

// Two built clients side by side on the demo server (each signed in when
// the test logs it in), quit at the end of the test; d12 is the
// conversation of demo1 and demo2.
class AppTwoClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        d12 = server::privateConversationId(server.demo1, server.demo2);
        ASSERT_TRUE(home1.isValid() && home2.isValid());
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    void TearDown() override { quitClients({one.get(), two.get()}); }
    static std::unique_ptr<Client> logIn(const QTemporaryDir& home, const QString& user) {
        return test::logIn(home, user);
    }
    // A client whose engine takes the test camera (of the colour, when one
    // is named) and the test tone in place of devices.
    static std::unique_ptr<Client> logInWithSources(const QTemporaryDir& home, const QString& user,
                                                    const char* colour = nullptr, const char* tone = "440") {
        qputenv("QUORVANE_RTC_SOURCES", "test");
        if (colour) qputenv("QUORVANE_RTC_TEST_COLOUR", colour);
        qputenv("QUORVANE_RTC_TEST_TONE", tone);
        auto c = logIn(home, user);
        qunsetenv("QUORVANE_RTC_SOURCES");
        qunsetenv("QUORVANE_RTC_TEST_COLOUR");
        qunsetenv("QUORVANE_RTC_TEST_TONE");
        return c;
    }
    // The navigator has ended its transitions and takes input again.
    static void settled(Client& c) {
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }
    // A banner of a message to another conversation covers the top of the
    // window for its 3 s, whatever is on screen: the user waits for it to go.
    static void tap(Client& c, const QString& name) {
        ASSERT_TRUE(c.waitFor(name)) << name.toStdString();
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("click ") + name, QStringLiteral("clicked"))) << name.toStdString();
    }

    QTemporaryDir home1;
    QTemporaryDir home2;
    DemoServer server;
    QString d12;
    QString artefacts;
    std::unique_ptr<Client> one;
    std::unique_ptr<Client> two;
};

inline bool toastSays(Client& c, const QString& text) {
    return c.waitForAnswer(QStringLiteral("prop appToastText text"), QStringLiteral("value ") + text);
}

// A test with a home of its own and the demo server on its own port;
// the two one-to-one conversations of demo1; the client, once a test has
// logged in, quits at the end.
class DemoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        homePath = QDir(home.path()).canonicalPath();
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        d12 = server::privateConversationId(server.demo1, server.demo2);
        d13 = server::privateConversationId(server.demo1, server.demo3);
    }
    void TearDown() override {
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }

    QTemporaryDir home;
    QString homePath;
    DemoServer server;
    std::unique_ptr<Client> client;
    QString d12;
    QString d13;
};

}  // namespace qv::test
