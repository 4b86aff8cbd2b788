/*
 * Drives one LoginPageState through typing, submitting and picking accounts against fake server,
 * shell and lifecycle objects, then checks what was sent, saved, logged and shown. makePage()
 * copies the fixture's settings into the fakes, builds the page and starts it, so a test sets
 * gates, failures, version and saved accounts first. A login runs in two stages, the request and
 * then the session completion, and a Gate can hold either one open so that the state in between
 * can be checked. The fakes belong to the fixture and are shared by the pages a test makes, so
 * loops over cases reset what carries over.
 */
#include <QSignalSpy>
#include <qcoro/qcorosignal.h>

#include "features/account/account_file_store.h"
#include "features/account/account_fixture.h"
#include "features/account/forced_update_prompt.h"
#include "features/account/login_page_state.h"
#include "features/account/recording_lifecycle.h"
#include "support/fake_account_server.h"
#include "support/fake_account_shell.h"

namespace qv {
namespace {

using test::runTask;

// Holds a fake request or completion open until the test releases it.
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    // Q_OBJECT inside a .cpp file needs the .moc include at the end of the file; without it this
    // signal has no definition and the test does not link.
    void released();
};

// The reply is taken by value so that it lives in the coroutine's frame across the wait. The gate
// is only pointed to, so it has to outlive the request. With a null gate the task finishes without
// suspending.
QCoro::Task<QVariantMap> answerAfter(Gate* gate, QVariantMap reply) {
    if (gate) {
        co_await qCoro(gate, &Gate::released);
    }
    co_return reply;
}

// A signal is not remembered: release() resumes only a task already waiting here, so a test must
// let the work reach the gate before releasing it.
QCoro::Task<void> waitFor(Gate* gate) { co_await qCoro(gate, &Gate::released); }

// The id is a string on purpose: a numeric id is answered with the format error in the completion
// failure cases below.
const QVariantMap kOk{{"success", true},
                      {"token", "tok"},
                      {"user", QVariantMap{{"id", "42"}, {"username", "alice"}, {"displayName", "Alice"}}}};

class LoginPageStateTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        // The prompt is one instance for the whole process, so one opened by an earlier test would
        // still be showing here.
        ForcedUpdatePrompt::instance().dismiss();
    }

    // Later calls replace the answer and version on the same fakes, so a loop can build a new page
    // for each case.
    std::unique_ptr<LoginPageState> makePage(QVariantMap reply = kOk, Gate* gate = nullptr) {
        // The lambda is a plain function that hands copies to answerAfter(). Were it a coroutine
        // itself, its captures would be read from the lambda object after the wait, and that
        // object may be gone by then.
        server->loginAnswer = [reply, gate](QString, QString) { return answerAfter(gate, reply); };
        const test::RecordingLifecycle lifecycle(&lifecycleLog);
        // The pointer is copied into a local so that the callback holds the gate set at this
        // moment, not whatever the member points to later.
        if (completionGate) {
            Gate* g = completionGate;
            lifecycle.store->switching = [g](QString) { return waitFor(g); };
        }
        // Runs after the gate block, so a failure replaces the gate when a test sets both.
        if (completionFailure) {
            lifecycle.store->switching = completionFailure;
        }
        programVersion->answer = version;
        auto page = std::make_unique<LoginPageState>(server, programVersion, picker, lifecycle.lifecycle, shell);
        page->start();
        return page;
    }
    void fill(LoginPageState& page, const QString& user, const QString& password, bool agree = true) {
        page.setUsername(user);
        page.setPassword(password);
        page.setAgreementAccepted(agree);
    }

    SavedAccountsService picker;
    std::shared_ptr<test::FakeAccountServer> server = std::make_shared<test::FakeAccountServer>();
    std::shared_ptr<test::FakeProgramVersion> programVersion = std::make_shared<test::FakeProgramVersion>();
    // A reference to the fake's own list, so it must be declared after server, which is
    // initialised first. Pointing server at another object would leave this one behind.
    QList<QPair<QString, QString>>& sent = server->logins;
    QStringList lifecycleLog;
    // Read by makePage() alone; setting it once the page exists has no effect on that page.
    Gate* completionGate = nullptr;
    std::function<QCoro::Task<void>(QString)> completionFailure;
    const std::shared_ptr<test::FakeAccountShell> shell = std::make_shared<test::FakeAccountShell>();
    // Counts how often the shell was told to show home, so a test can tell one navigation from
    // two.
    int homeShown() const { return int(shell->shown.count(QStringLiteral("home"))); }
    std::optional<std::pair<QString, QString>> version = std::make_pair(QStringLiteral("1.0.0"), QStringLiteral("7"));
};

// The password exists in two forms: the typed "pw1234<tab>" of 7 characters goes to the saved
// account, and the sanitized 6 characters go to the server. The user name loses its outer spaces
// before it is sent.
TEST_F(LoginPageStateTest, ATrailingTabIsNotSentButIsSavedWithTheAccount) {
    test::ConsoleLines console;
    auto page = makePage();
    QSignalSpy completed(page.get(), &LoginPageState::loginCompleted);
    fill(*page, QStringLiteral("  alice "), QStringLiteral("pw1234\t"));
    runTask(page->submit());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, QStringLiteral("alice"));
    EXPECT_EQ(sent[0].second, QStringLiteral("pw1234"));
    EXPECT_TRUE(console.contains(
        QStringLiteral("[Login] attempting login | username=\"alice\" | passwordLen=6 | rawPasswordLen=7")));
    EXPECT_TRUE(console.contains(
        QStringLiteral("[Login] WARNING: password was sanitized (control chars removed). rawLen=7 sanitizedLen=6")));
    EXPECT_TRUE(lifecycleLog.contains(QStringLiteral("savePassword:42/pw1234\t")));
    EXPECT_EQ(picker.readPassword(QStringLiteral("42")), QStringLiteral("pw1234\t"));
    // Active sessions map a user id to a process id, both as text; a successful login records the
    // entry for user 42.
    EXPECT_EQ(picker.readActiveSessions().value(QStringLiteral("42")), QStringLiteral("4242"));
    EXPECT_EQ(picker.loadAccounts().first().displayName, QStringLiteral("Alice"));
    EXPECT_EQ(homeShown(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(page->hasError());
}

// An account another running instance holds is refused: by the name
// typed before any request, by the answer's user id after it; once that
// instance has ended, or when it is this one, the login goes ahead.
TEST_F(LoginPageStateTest, AnAccountAnotherInstanceHoldsIsRefused) {
    const QString held = QStringLiteral("该账号已在本机另一个窗口登录，一个账号不能同时登录两次");
    SavedAccount alice;
    alice.userId = QStringLiteral("42");
    alice.username = QStringLiteral("alice");
    picker.upsertAccount(alice);
    // A hold takes both parts: a session entry naming process 3001 and that process still running.
    // The account is saved as well, which lets the typed name lead to user id 42 before any
    // request.
    home->platform().processes->running.insert(3001);
    test::writeBytes(picker.sessionsPath(), R"({"42":"3001"})");

    auto page = makePage();
    // The saved name is "alice", so the refusal here also shows that names are matched without
    // regard to case.
    fill(*page, QStringLiteral("ALICE"), QStringLiteral("pw1234"));
    runTask(page->submit());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(page->errorText(), held);
    EXPECT_FALSE(page->isLoading());

    // Another name that the server answers with the same user.
    fill(*page, QStringLiteral("alice_alias"), QStringLiteral("pw1234"));
    runTask(page->submit());
    // The alias belongs to no saved account, so the request has to go out, and the hold is found
    // only from id 42 in the answer. The empty lifecycle log below shows that completion had not
    // begun to change anything.
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(page->errorText(), held);
    EXPECT_TRUE(lifecycleLog.isEmpty());
    EXPECT_EQ(homeShown(), 0);
    EXPECT_FALSE(page->completing());

    // Only the process ends; the test leaves the session entry in place, so a stale entry alone
    // must not block the login.
    home->platform().processes->running.erase(3001);
    fill(*page, QStringLiteral("alice"), QStringLiteral("pw1234"));
    runTask(page->submit());
    EXPECT_EQ(homeShown(), 1);
    EXPECT_FALSE(page->hasError());
}

TEST_F(LoginPageStateTest, TheButtonActsOnlyWithBothFieldsAndTheAgreement) {
    const struct {
        const char* user;
        const char* password;
        bool agree;
        bool canSubmit;
    } cases[] = {
        {"alice", "pw", false, true},
        {"   ", "pw", true, false},
        {"alice", "", true, false},
        {"alice", " ", true, true},
    };
    // canSubmit() looks at the two fields, and the agreement counts separately. Three spaces are
    // no user name, since it is trimmed, but one space is a password. Only the last row meets both
    // conditions and sends a request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        auto page = makePage();
        fill(*page, QString::fromLatin1(c.user), QString::fromLatin1(c.password), c.agree);
        EXPECT_EQ(page->canSubmit(), c.canSubmit);
        EXPECT_EQ(page->submitEnabled(), c.canSubmit && c.agree);
        EXPECT_EQ(page->submitDimmed(), !(c.canSubmit && c.agree));
        sent.clear();
        // The enter key does not pass through the button's enabled state, so trigger() has to
        // apply the same conditions itself.
        page->trigger();  // the password field's enter key
        // The result is ignored because three rows expect no request and let the full 50 ms run
        // out; the next line decides.
        test::waitUntil([&] { return !sent.isEmpty(); }, 50);
        EXPECT_EQ(sent.isEmpty(), !(c.canSubmit && c.agree));
    }
}

// Status 429 replaces the server's message with a fixed text, while the Chinese message of the 401
// is shown as it came. Without a usable message the general text appears, and 500 gives a text
// with the code in it.
TEST_F(LoginPageStateTest, RefusedLoginsShowTheirTexts) {
    const struct {
        QVariantMap reply;
        const char* error;
    } cases[] = {
        {{{"success", false}, {"statusCode", 429}, {"message", "slow down"}}, "登录尝试过于频繁，请15分钟后再试"},
        {{{"success", false}, {"statusCode", 401}, {"message", "用户名或密码错误"}}, "用户名或密码错误"},
        {{{"success", false}}, "登录失败"},
        // A success that is no boolean is a refusal; its English words are
        // no text for users.
        {{{"success", "true"}, {"message", "odd"}}, "登录失败"},
        {{{"success", false}, {"statusCode", 500}, {"message", "Internal Server Error"}}, "服务器错误 500"},
    };
    for (const auto& c : cases) {
        auto page = makePage(c.reply);
        fill(*page, QStringLiteral("alice"), QStringLiteral("pw"));
        runTask(page->submit());
        EXPECT_EQ(page->errorText(), QString::fromUtf8(c.error));
        // The fields and the agreement survive a refusal, so the user can try again at once.
        EXPECT_TRUE(page->submitEnabled());
        EXPECT_EQ(homeShown(), 0);
    }
}

// The message is split at the bars into notes, marker, address and in-app flag.
// "notice|force_update|" gives an empty address and no flag, which counts as true; "false" in the
// first row turns it off, and " 1 " with its spaces leaves it on.
TEST_F(LoginPageStateTest, AForcedUpdateAnswerOpensThePromptInsteadOfAnError) {
    const struct {
        const char* message;
        const char* notes;
        const char* url;
        bool inApp;
    } cases[] = {
        {"请更新到新版本|force_update|https://dl.example/q|false", "请更新到新版本", "https://dl.example/q", false},
        {"notice|force_update|", "notice", "", true},
        {"n|force_update|https://a| 1 ", "n", "https://a", true},
    };
    for (const auto& c : cases) {
        // Without this, shown() could still be true from the previous row.
        ForcedUpdatePrompt::instance().dismiss();
        auto page = makePage({{"success", false}, {"statusCode", 426}, {"message", QString::fromUtf8(c.message)}});
        fill(*page, QStringLiteral("alice"), QStringLiteral("pw"));
        runTask(page->submit());
        const ForcedUpdatePrompt& prompt = ForcedUpdatePrompt::instance();
        EXPECT_TRUE(prompt.shown()) << c.message;
        EXPECT_EQ(prompt.notes(), QString::fromUtf8(c.notes));
        EXPECT_EQ(prompt.updateUrl(), QString::fromUtf8(c.url));
        EXPECT_EQ(prompt.inAppUpdate(), c.inApp);
        EXPECT_FALSE(page->hasError());
    }
}

// The request succeeds in each row and the failure comes afterwards, while the answer is checked
// or the local store is switched. An empty token and a token of the wrong type get different
// texts.
TEST_F(LoginPageStateTest, ACompletionFailureShowsItsTextAndNothingNavigates) {
    const struct {
        QVariantMap reply;
        bool storeFails;
        const char* error;
    } cases[] = {
        {{{"success", true}, {"token", ""}, {"user", QVariantMap{{"id", "1"}}}},
         false,
         "登录异常：未获取到凭证，请重试"},
        {{{"success", true}, {"token", "t"}, {"user", "x"}}, false, "登录异常：未获取到用户信息，请重试"},
        // A value of the wrong type is the server's fault, not this computer's.
        {{{"success", true}, {"token", 5}, {"user", QVariantMap{{"id", "1"}}}}, false, "服务器返回数据格式异常"},
        {{{"success", true}, {"token", "t"}, {"user", QVariantMap{{"id", 7}}}}, false, "服务器返回数据格式异常"},
        {kOk, true, "本地初始化失败，请重试"},
    };
    for (const auto& c : cases) {
        // An empty function makes makePage() install no failure, so rows that test the answer
        // reach their own check. Naming the std::function type on one side gives both branches a
        // common type.
        completionFailure = c.storeFails ? [](QString) { return test::failing(QStringLiteral("db")); }
                                         : std::function<QCoro::Task<void>(QString)>();
        test::ConsoleLines console;
        auto page = makePage(c.reply);
        fill(*page, QStringLiteral("alice"), QStringLiteral("pw"));
        runTask(page->submit());
        EXPECT_EQ(page->errorText(), QString::fromUtf8(c.error));
        EXPECT_TRUE(console.contains(QStringLiteral("[Login] 登录会话初始化失败: ")));
        // The completing flag must drop on failure too, or the button would stay disabled and no
        // retry could start.
        EXPECT_FALSE(page->completing());
        EXPECT_TRUE(page->submitEnabled());
        EXPECT_EQ(homeShown(), 0);
    }
}

// The login request and the session completion each refuse a second start.
TEST_F(LoginPageStateTest, NoSecondLoginWhileOneIsRequestedOrCompleted) {
    test::ConsoleLines console;
    // Both gates are declared before the page, so they are destroyed after it and the waiting
    // tasks never outlive them.
    Gate request;
    Gate completion;
    completionGate = &completion;
    auto page = makePage(kOk, &request);
    fill(*page, QStringLiteral("alice"), QStringLiteral("pw"));
    page->trigger();
    ASSERT_TRUE(page->isLoading());
    EXPECT_FALSE(page->submitEnabled());
    // While busy the button is disabled but not dimmed; dimming marks missing input or agreement.
    EXPECT_FALSE(page->submitDimmed());
    // This returns although the request gate is still closed, because the duplicate is turned away
    // without waiting.
    runTask(page->submit());
    EXPECT_TRUE(console.contains(
        QStringLiteral("[Login] ignored duplicate login trigger | isLoading=true | isLoadingPassword=false")));
    request.release();
    ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
    // The two stages hand over here: loading has ended, completing has begun, and the button stays
    // disabled throughout.
    EXPECT_TRUE(page->completing());
    EXPECT_FALSE(page->submitEnabled());
    runTask(page->submit());
    // One request in total, counting the attempts made during both stages.
    EXPECT_EQ(sent.size(), 1);
    completion.release();
    ASSERT_TRUE(test::waitUntil([&] { return homeShown() == 1; }));
    EXPECT_FALSE(page->completing());
}

TEST_F(LoginPageStateTest, AReplyAfterThePageClosedChangesNothing) {
    Gate request;
    auto page = makePage(kOk, &request);
    fill(*page, QStringLiteral("alice"), QStringLiteral("pw"));
    page->trigger();
    page.reset();
    request.release();
    // Lets work queued by the release run before the checks, so a late reply has had its chance to
    // act.
    QCoreApplication::processEvents();
    EXPECT_TRUE(lifecycleLog.isEmpty());
    EXPECT_EQ(homeShown(), 0);
}

TEST_F(LoginPageStateTest, ThePickerFillsTheSavedPasswordOrClearsAndFocusesTheField) {
    SavedAccount a;
    a.userId = QStringLiteral("1");
    a.username = QStringLiteral("ann");
    a.lastLoginAt = QDateTime::currentDateTime();
    SavedAccount b = a;
    b.userId = QStringLiteral("2");
    b.username = QStringLiteral("ben");
    picker.upsertAccount(a);
    picker.upsertAccount(b);
    picker.savePassword(QStringLiteral("1"), QStringLiteral("ann-pw"));
    // Ben does have a password entry, but its value cannot be read back, which must be treated
    // like having none.
    test::writeBytes(picker.passwordsPath(), R"({"2":"%%%"})");
    auto page = makePage();
    ASSERT_EQ(page->savedAccounts().size(), 2);
    QSignalSpy focus(page.get(), &LoginPageState::focusPasswordRequested);

    // Both accounts carry the same login time, and ben, stored last, is listed first, so ann is at
    // index 1.
    runTask(page->selectSavedAccountTask(page->savedAccountList().value(1)));
    EXPECT_EQ(page->username(), QStringLiteral("ann"));
    EXPECT_EQ(page->password(), QStringLiteral("ann-pw"));
    EXPECT_TRUE(page->canSubmit());
    runTask(page->selectSavedAccountTask(page->savedAccountList().value(0)));
    EXPECT_EQ(page->username(), QStringLiteral("ben"));
    EXPECT_EQ(page->password(), QString());
    // The spy covers both picks: a second request for focus, as from ann's filled password, would
    // make this 2.
    EXPECT_EQ(focus.count(), 1);
    EXPECT_FALSE(page->isLoadingPassword());

    page->removeSavedAccount(QStringLiteral("1"));
    ASSERT_EQ(page->savedAccounts().size(), 1);
    // Removing an account from the picker also removes its stored password.
    EXPECT_FALSE(picker.hasPassword(QStringLiteral("1")));
}

TEST_F(LoginPageStateTest, TheVersionLineAndAnEmptyPicker) {
    auto page = makePage();
    EXPECT_EQ(page->versionText(), QStringLiteral("1.0.0(7)"));
    EXPECT_TRUE(page->savedAccounts().isEmpty());
    // The fake takes its answer when a page is made, so the missing version shows on a new page,
    // as an empty line with no brackets.
    version.reset();
    EXPECT_EQ(makePage()->versionText(), QString());
}

}  // namespace
}  // namespace qv

#include "login_page_state_test.moc"
