/*
 * Drives the register page through edits, submit and closing, with a fake server that records each
 * registration and a clock moved by hand. Edits run the checks that decide formValid(), submit
 * sends the cleaned form, and the answer becomes an error line or a success message with a delayed
 * close. A gate can hold the answer back so that a test sees the page while it is submitting. The
 * rule test then puts the same names and passwords to the page and to the local server, which must
 * agree.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <qcoro/qcorosignal.h>

#include "core/base/clock.h"
#include "core/sdk/html_text.h"
#include "features/account/account_fixture.h"
#include "features/account/auth_api.h"
#include "features/account/register_page_state.h"
#include "support/fake_account_server.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::runTask;

// Lets a test decide when the server's answer arrives. The release is a plain signal that nothing
// remembers, so release() must come after the submit has begun to wait; an earlier one would be
// lost and the answer would never come.
class RegisterGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// Without a gate the answer is ready at once. The reply is taken by value because the coroutine's
// frame must own it across the wait; a reference could outlive what it points to. The gate is only
// pointed to, so it has to live until it is released.
QCoro::Task<QVariantMap> registerAnswerAfter(RegisterGate* gate, QVariantMap reply) {
    if (gate) {
        co_await qCoro(gate, &RegisterGate::released);
    }
    co_return reply;
}

class RegisterPageStateTest : public ::testing::Test {
protected:
    std::unique_ptr<RegisterPageState> makePage(bool visible, bool required, QVariantMap reply = {{"success", true}},
                                                RegisterGate* gate = nullptr) {
        // The page reads the configuration while it is being built, so both flags must be set
        // first.
        config.setInviteCodeVisible(visible);
        config.setInviteCodeRequired(required);
        version->answer = std::make_pair(QStringLiteral("2.1.0"), QStringLiteral("31"));
        // The captures are copies because the server calls this after makePage() has returned. The
        // lambda only passes them on to a free coroutine, so replacing registerAnswer for the next
        // page cannot pull them from under an answer that is still waiting.
        server->registerAnswer = [reply, gate](AuthApi::Registration) { return registerAnswerAfter(gate, reply); };
        return std::make_unique<RegisterPageState>(server, version, config);
    }
    // Fills in all that a submit needs as long as no invite code is required. The invite code and
    // nickname stay empty for the tests to set.
    void fillValid(RegisterPageState& page) {
        page.setUsername(QStringLiteral("alice_1"));
        page.setPassword(QStringLiteral("secret"));
        page.setConfirmPassword(QStringLiteral("secret"));
        page.setAgreementAccepted(true);
    }

    RegisterConfig config;
    std::shared_ptr<test::FakeAccountServer> server = std::make_shared<test::FakeAccountServer>();
    std::shared_ptr<test::FakeProgramVersion> version = std::make_shared<test::FakeProgramVersion>();
    // Refers to the list inside the fake server, so it must be declared after server, and server
    // must not be replaced during a test. Every page from makePage() adds to this same list.
    QList<AuthApi::Registration>& sent = server->registrations;
    ManualClock clock;
    // Holds a pointer to the clock above. Members are destroyed in reverse order, so this one goes
    // first and never points to a dead clock.
    ScopedClock scoped{&clock};
};

// An empty username or confirmation makes the form invalid without an error line, since the user
// may not have got there yet. A required invite code is different: leaving it empty does show an
// error.
TEST_F(RegisterPageStateTest, ChecksFollowEachEditInTheirOrder) {
    struct Case {
        const char* name;
        QString username, password, confirm, invite;
        bool visible, required;
        QString usernameError, passwordError, confirmError, inviteError;
        bool valid;
    };
    const QString shortName = QStringLiteral("账号名称至少需要 3 个字符");
    const QString badChars = QStringLiteral("账号名称仅允许英文字母、数字和下划线");
    const QString shortPassword = QStringLiteral("密码至少需要 6 个字符");
    const QString mismatch = QStringLiteral("两次输入的密码不一致");
    const QString inviteMissing = QStringLiteral("请输入邀请码");
    // The username is measured after trimming, so " ab " counts 2 characters and fails the minimum
    // of 3. The password is measured as typed: "  12  " is two blanks, two digits and two blanks,
    // which makes 6 and passes.
    const QList<Case> cases{
        {"two letters in blanks", " ab ", "secret", "secret", "", true, false, shortName, {}, {}, {}, false},
        {"a hyphen", "ab-c", "secret", "secret", "", true, false, badChars, {}, {}, {}, false},
        {"empty username", "", "secret", "secret", "", true, false, {}, {}, {}, {}, false},
        {"trimmed name passes", "  abc  ", "secret", "secret", "", true, false, {}, {}, {}, {}, true},
        {"five characters", "abc", "12345", "12345", "", true, false, {}, shortPassword, {}, {}, false},
        {"blanks count in passwords", "abc", "  12  ", "  12  ", "", true, false, {}, {}, {}, {}, true},
        {"empty confirmation", "abc", "secret", "", "", true, false, {}, {}, {}, {}, false},
        {"confirmation differs", "abc", "secret", "secreT", "", true, false, {}, {}, mismatch, {}, false},
        {"required code empty", "abc", "secret", "secret", "   ", true, true, {}, {}, {}, inviteMissing, false},
        {"required code given", "abc", "secret", "secret", "X1", true, true, {}, {}, {}, {}, true},
        {"required but hidden", "abc", "secret", "secret", "", false, true, {}, {}, {}, {}, true},
        {"optional code empty", "abc", "secret", "secret", "", true, false, {}, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makePage(c.visible, c.required);
        page->setInviteCode(c.invite);
        page->setUsername(c.username);
        page->setPassword(c.password);
        page->setConfirmPassword(c.confirm);
        // An empty text is no edit; nudge one watched input so the checks run.
        page->setNickname(QStringLiteral("n"));
        // Runs the checks outright, so the expected errors do not depend on which setter last
        // started them.
        page->validate();
        EXPECT_EQ(page->usernameError(), c.usernameError);
        EXPECT_EQ(page->passwordError(), c.passwordError);
        EXPECT_EQ(page->confirmPasswordError(), c.confirmError);
        EXPECT_EQ(page->inviteCodeError(), c.inviteError);
        EXPECT_EQ(page->formValid(), c.valid);
    }
}

TEST_F(RegisterPageStateTest, NothingIsCheckedBeforeAnEditAndTheNicknameIsNotWatched) {
    // The required code is already missing at this point, yet the page must open without an error
    // line and only count as invalid.
    auto page = makePage(true, true);
    EXPECT_EQ(page->inviteCodeError(), QString());
    EXPECT_FALSE(page->formValid());
    // The spy starts after the page is built, so it counts only what the nickname edit causes.
    QSignalSpy checks(page.get(), &RegisterPageState::stateChanged);
    page->setNickname(QStringLiteral("Bob"));
    EXPECT_EQ(checks.count(), 0);
    // Any watched edit with a required, empty code shows its error at once.
    page->setUsername(QStringLiteral("a"));
    EXPECT_EQ(page->inviteCodeError(), QStringLiteral("请输入邀请码"));
}

TEST_F(RegisterPageStateTest, TheConfigurationIsReadOnceWhenThePageOpens) {
    auto page = makePage(false, false);
    // Both flags were off when the page was built. Turning them on now must not change a form that
    // is already open.
    config.setInviteCodeVisible(true);
    config.setInviteCodeRequired(true);
    EXPECT_FALSE(page->inviteCodeVisible());
    EXPECT_FALSE(page->inviteCodeRequired());
}

TEST_F(RegisterPageStateTest, SubmitSendsTheCleanedFormAndNeedsTheAgreement) {
    struct Case {
        const char* name;
        bool visible;
        QString invite;
        std::optional<QString> sentInvite;
    };
    // A code is sent only if its input is visible and the trimmed text is neither empty nor the
    // built-in code. " INV42 " therefore goes out as INV42, while the built-in code goes out as no
    // code at all.
    const QList<Case> cases{
        {"hidden code", false, "ABC", std::nullopt},
        {"optional empty", true, "", std::nullopt},
        {"spaces only", true, "   ", std::nullopt},
        {"the built-in code", true, " Zxcv5867 ", std::nullopt},
        {"a real code", true, " INV42 ", QStringLiteral("INV42")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's server, so the list is emptied for the size check below to
        // count this case alone.
        sent.clear();
        auto page = makePage(c.visible, false);
        page->setUsername(QStringLiteral("  <b>alice</b>  "));
        // Replaces the text set just before, so the name that is sent comes from " alice " and
        // loses only its blanks.
        page->setUsername(QStringLiteral(" alice "));
        page->setNickname(QStringLiteral("   "));
        // The trailing blanks belong to the password and must reach the server, unlike those
        // around the name, nickname and code.
        page->setPassword(QStringLiteral("secret  "));
        page->setConfirmPassword(QStringLiteral("secret  "));
        page->setInviteCode(c.invite);
        // The form is valid although the agreement is not ticked: the agreement is a separate
        // condition for submitting and shows no field error.
        ASSERT_TRUE(page->formValid());
        page->trigger();  // agreement not ticked: nothing goes out
        EXPECT_TRUE(sent.isEmpty());
        page->setAgreementAccepted(true);
        // Awaiting submit() guarantees that the request has been recorded, which trigger() does
        // not promise because it returns no task.
        runTask(page->submit());
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].username, QStringLiteral("alice"));
        EXPECT_EQ(sent[0].password, QStringLiteral("secret  "));
        // A nickname of blanks only is sent as no nickname, not as an empty text.
        EXPECT_EQ(sent[0].displayName, std::nullopt);
        EXPECT_EQ(sent[0].inviteCode, c.sentInvite);
        EXPECT_EQ(sent[0].gender, 0);
        EXPECT_EQ(sent[0].avatarUrl, std::nullopt);
        EXPECT_EQ(sent[0].bio, std::nullopt);
    }
    // Tags go from the name and nickname before they are sent.
    sent.clear();
    auto page = makePage(false, false);
    fillValid(*page);
    page->setNickname(QStringLiteral("  <i>Ali</i>ce "));
    runTask(page->submit());
    ASSERT_EQ(sent.size(), 1);
    // Without its tags "  <i>Ali</i>ce " is "  Alice ", and trimming leaves "Alice".
    EXPECT_EQ(sent.last().displayName, QStringLiteral("Alice"));
}

TEST_F(RegisterPageStateTest, TheConfirmationActionSubmitsOnlyWithoutTheCodeInput) {
    {
        auto page = makePage(true, false);
        fillValid(*page);
        QSignalSpy focus(page.get(), &RegisterPageState::focusInviteCodeRequested);
        // The code is optional here, but its input is visible, so the action moves the focus there
        // instead of sending the form.
        page->confirmationAction();
        EXPECT_EQ(focus.count(), 1);
        EXPECT_TRUE(sent.isEmpty());
    }
    auto page = makePage(false, false);
    fillValid(*page);
    page->confirmationAction();
    // confirmationAction() gives back no task to await, so the test waits until the request shows
    // up in the list.
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 1; }));
}

TEST_F(RegisterPageStateTest, OutcomesShowAsALineAndSuccessClosesTheSecondAfter) {
    // A failure shows the server's message, or a general text if there is none. The last reply
    // holds the text "true", which QVariant::toBool() would accept, so the page has to look at the
    // value's type as well.
    const QList<std::pair<QVariantMap, QString>> failures{
        {{{"success", false}, {"message", "邀请码无效"}}, "邀请码无效"},
        {{{"success", false}}, "注册失败"},
        {{{"success", "true"}}, "注册失败"},  // only the boolean true is a success
    };
    for (const auto& [reply, text] : failures) {
        auto page = makePage(false, false, reply);
        fillValid(*page);
        runTask(page->submit());
        EXPECT_EQ(page->submitError(), text);
        EXPECT_FALSE(page->isSubmitting());
        // A failed submit must keep what the user typed, so that it can be corrected and sent
        // again.
        EXPECT_EQ(page->username(), QStringLiteral("alice_1"));
    }

    RegisterGate gate;
    auto page = makePage(false, false, {{"success", true}}, &gate);
    fillValid(*page);
    // The gate keeps the answer back, so the page is still submitting when trigger() returns and
    // the next two checks can see that state.
    page->trigger();
    ASSERT_TRUE(page->isSubmitting());
    EXPECT_FALSE(page->submitEnabled());
    gate.release();
    // The page may go on only in a later turn of the event loop, so the end of the submit is
    // waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !page->isSubmitting(); }));
    EXPECT_EQ(page->successMessage(), QStringLiteral("注册成功，请返回登录。"));
    EXPECT_TRUE(page->submitEnabled());
    QSignalSpy closing(page.get(), &RegisterPageState::closeRequested);
    // The close is timed by the manual clock, which stands still until it is advanced. At 999 ms
    // nothing may have happened, and the one further millisecond completes the second.
    clock.advance(999);
    EXPECT_EQ(closing.count(), 0);
    clock.advance(1);
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(RegisterPageStateTest, AnExceptionOrALeftPageEndsQuietly) {
    // This test builds some pages itself, with other servers, so it sets the configuration without
    // makePage().
    config.setInviteCodeVisible(false);
    auto throwingServer = std::make_shared<test::FakeAccountServer>();
    // There is no co_await or co_return in this lambda, so it is an ordinary function and throws
    // from the call itself, before any task exists. The page must therefore guard the call as well
    // as the wait for its answer.
    throwingServer->registerAnswer = [](AuthApi::Registration) -> QCoro::Task<QVariantMap> {
        throw std::runtime_error("boom");
    };
    auto throwing = std::make_unique<RegisterPageState>(throwingServer, version, config);
    fillValid(*throwing);
    runTask(throwing->submit());
    // The exception's own English text is for the log only.
    EXPECT_EQ(throwing->submitError(), QStringLiteral("未知错误"));

    // Without an SDK the guard's failure is the same kind of line.
    auto unguarded = std::make_unique<RegisterPageState>(std::make_shared<SdkAccountServer>(), version, config);
    fillValid(*unguarded);
    runTask(unguarded->submit());
    // Here a detail follows the general text, while the plain exception above shows the general
    // text alone. Only the start is compared, so the wording of the detail may change.
    EXPECT_TRUE(unguarded->submitError().startsWith(QStringLiteral("未知错误: ")));

    RegisterGate gate;
    auto page = makePage(false, false, {{"success", true}}, &gate);
    fillValid(*page);
    // The request is now under way and held by the gate. The gate is declared before the page, so
    // it outlives it and can still be released afterwards.
    page->trigger();
    page.reset();  // the user left the page
    gate.release();
    // Gives a late answer the chance to run. If it still reached the page's success path, a close
    // timer would be left on the clock, which the next check would find.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(RegisterPageStateTest, TheVersionLineIsVersionAndBuild) {
    auto page = makePage(false, false);
    // The version comes from the pair that makePage() gave the fake. The test does not wait, so
    // the text has to be ready when the call returns.
    page->loadAppVersion();
    EXPECT_EQ(page->versionText(), QStringLiteral("2.1.0(31)"));
}

// The page and the local server hold one rule: a name of at least 3
// letters, digits or underscores, a password of at least 6 characters.
// Each pair is judged by the page's checks and by the server's answer.
class RegisterRuleTest : public test::AccountFixture {};

TEST_F(RegisterRuleTest, ThePageAndTheServerAcceptTheSameNamesAndPasswords) {
    struct Case {
        const char* name;
        QString username, password;
        bool accepted;
    };
    const QList<Case> cases{
        {"shortest of both", "abc", "123456", true},
        {"letters digits underscore", "New_user_7", "abc1234", true},
        {"demo-like name", "demo9", "demo1234", true},
        {"blanks around the name", "  spaced  ", "secret", true},
        {"blanks inside the password", "blankpw", " 1 2 3 ", true},
        {"longest the input takes", QString(20, QLatin1Char('n')), QString(50, QLatin1Char('p')), true},
        {"two characters", "ab", "secret", false},
        {"two characters in blanks", " ab ", "secret", false},
        {"a hyphen", "ab-cd", "secret", false},
        {"a dot", "ab.cd", "secret", false},
        {"a blank inside", "ab cd", "secret", false},
        {"not ASCII letters", QString::fromUtf8("用户名字"), "secret", false},
        {"five-character password", "fiveok", "12345", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterConfig config;
        config.setInviteCodeVisible(false);
        // Only the page's own checks are used here. Its fake server is never asked, because the
        // form is not submitted.
        RegisterPageState page(std::make_shared<test::FakeAccountServer>(),
                               std::make_shared<test::FakeProgramVersion>(), config);
        page.setUsername(c.username);
        page.setPassword(c.password);
        // The confirmation always matches, so only the name and password rules can decide the
        // result.
        page.setConfirmPassword(c.password);
        EXPECT_EQ(page.formValid(), c.accepted);

        AuthApi::Registration registration;
        // The name is trimmed as the page does before sending, so the server judges the same text.
        // The password goes as typed.
        registration.username = c.username.trimmed();
        registration.password = c.password;
        const QVariantMap answer = runTask(AuthApi::create().registerUser(registration));
        EXPECT_EQ(answer.value(QStringLiteral("success")).toBool(), c.accepted)
            << answer.value(QStringLiteral("message")).toString().toStdString();
        // The answer alone is not enough: an accepted name must exist as an account and a refused
        // one must not. All cases share one server, so a refused case must not reuse an accepted
        // name, which would still be found.
        EXPECT_EQ(server->server().accounts().findUser(c.username.trimmed()).has_value(), c.accepted);
    }
}

// A tag needs a letter right after its opening or closing mark, and an end. Whatever falls short
// of that stays as typed, and so do the blanks around the text.
TEST(StripHtmlTagsTest, RemovesTagsOnlyAndDoesNotTrim) {
    const QList<std::pair<QString, QString>> cases{
        {" <b>Bob</b> ", " Bob "},    {"a < b > c", "a < b > c"},  // "<" then a blank is no tag
        {"<br/>x<img src=1 />", "x"}, {"<1>2", "<1>2"},            // a tag starts with a letter
        {"<b\nline", "<b\nline"},                                  // an unclosed tag does not eat lines
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(stripHtmlTags(in), out) << in.toStdString();
    }
}

}  // namespace
}  // namespace qv

#include "register_page_state_test.moc"
