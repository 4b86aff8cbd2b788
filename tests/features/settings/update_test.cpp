/*
 * Checks how an update reply is read, how the version check treats server answers, and how the
 * code-push updater acts on each status. The parsing tests feed JSON straight to UpdateInfo. The
 * check tests go through the shared API client to the local server, whose answer is set before
 * each call. The updater tests put a scripted client behind the updater and judge it by the
 * console lines it writes, since those are what remains once the updater and its client are gone.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/base/debug_console.h"
#include "core/net/api_client.h"
#include "features/settings/code_push_updater.h"
#include "features/settings/update_info.h"
#include "im/ws/ws_test_support.h"
#include "maintenance_routes.h"
#include "support/copied.h"

namespace qv::settings {
namespace {

// Text that is not valid JSON gives an invalid QVariant and no error, so a typing slip in a test
// body would look like an empty reply.
QVariant json(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

TEST(UpdateInfoTest, TheReplyIsReadLeniently) {
    UpdateInfo a = UpdateInfo::fromJson(json(R"({"data":{"hasUpdate":"1","latestVersion":" 2.0.0 "}})"));
    EXPECT_TRUE(a.hasUpdate);
    EXPECT_FALSE(a.forceUpdate);
    EXPECT_TRUE(a.inAppUpdate) << "missing: the code-push update";
    EXPECT_EQ(a.latestVersion, std::optional<QString>("2.0.0"));

    // An empty or non-map "data": the top level.
    EXPECT_TRUE(UpdateInfo::fromJson(json(R"({"data":{},"hasUpdate":true})")).hasUpdate);
    EXPECT_TRUE(UpdateInfo::fromJson(json(R"({"data":"x","hasUpdate":true})")).hasUpdate);
    // A list at the top level has no fields to read, so the flag keeps its default of false.
    EXPECT_FALSE(UpdateInfo::fromJson(json(R"(["hasUpdate"])")).hasUpdate);

    // Texts are trimmed and compared without regard to case, and any number but 0 counts as true.
    // What cannot be read as a flag, such as "yes", null or a list, gives hasUpdate's default of
    // false.
    const struct {
        const char* value;
        bool expected;
    } flags[] = {{R"("TRUE ")", true}, {R"("yes")", false}, {"0", false},        {"2", true},
                 {"null", false},      {"[]", false},       {R"(" 0 ")", false}, {"true", true}};
    for (const auto& f : flags) {
        // The value is spliced in as raw JSON, which lets one table hold texts, numbers, null and
        // a list.
        const QByteArray body = QByteArray(R"({"hasUpdate":)") + f.value + "}";
        EXPECT_EQ(UpdateInfo::fromJson(json(body.constData())).hasUpdate, f.expected) << f.value;
    }
    // The two negations cancel out: this passes when inAppUpdate is true. The same kind of unknown
    // text leaves hasUpdate false, because each flag falls back to its own default.
    EXPECT_FALSE(UpdateInfo::fromJson(json(R"({"inAppUpdate":"no"})")).inAppUpdate == false)
        << "an unknown text keeps the default true";

    UpdateInfo links = UpdateInfo::fromJson(
        json(R"({"updateUrl":"   ","downloadUrl":"https://dl.example.com/q.exe","buildNumber":"abc"})"));
    // An updateUrl of nothing but spaces counts as missing, and downloadUrl takes its place.
    EXPECT_EQ(links.updateUrl, std::optional<QString>("https://dl.example.com/q.exe"));
    EXPECT_EQ(links.buildNumber, std::nullopt);
    EXPECT_EQ(UpdateInfo::fromJson(json(R"({"buildNumber":" 15 "})")).buildNumber, std::optional<qint64>(15));
    // The fraction is dropped and not rounded: 15.7 gives 15.
    EXPECT_EQ(UpdateInfo::fromJson(json(R"({"buildNumber":15.7})")).buildNumber, std::optional<qint64>(15));

    // The text mixes a full-width comma, a semicolon with a line break, and plain commas. All of
    // them separate versions, spaces around a version are trimmed, and the empty parts after the
    // last commas are left out.
    const UpdateInfo versions =
        UpdateInfo::fromJson(QVariantMap{{"specificVersions", QString::fromUtf8("1.0.1，1.0.2;\n 1.0.3,,")}});
    EXPECT_EQ(versions.specificVersions, (QStringList{"1.0.1", "1.0.2", "1.0.3"}));
}

TEST(UpdateInfoTest, OnlyHttpsLinksAreOffered) {
    for (const char* ok : {"https://dl.example.com/app", " https://x.example.com "}) {
        // The second address has spaces around it and still gives a link, so they do not count
        // against the https test.
        EXPECT_TRUE(UpdateInfo::forced(true, false, "n", QString::fromLatin1(ok)).updateLink()) << ok;
    }
    for (const char* bad : {"http://dl.example.com/app", "mailto:a@b.c", "file:///etc/passwd", "javascript:x", ""}) {
        EXPECT_FALSE(UpdateInfo::forced(true, false, "n", QString::fromLatin1(bad)).updateLink()) << bad;
    }
    const UpdateInfo forced =
        UpdateInfo::forced(true, true, QStringLiteral("请更新客户端"), QStringLiteral("https://u.example.com"));
    EXPECT_TRUE(forced.hasUpdate);
    EXPECT_EQ(forced.toMap().value("releaseNotes").toString(), QStringLiteral("请更新客户端"));
    // A field without a value is left out of the map instead of being stored as empty.
    EXPECT_FALSE(forced.toMap().contains("latestVersion"));
}

// The API client is shared by the whole process. Its base address is set once the base fixture has
// started the server, and its token is cleared before that fixture is taken down.
class UpdateCheckTest : public test::WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        signIn(makeAccount(QStringLiteral("me")), false);
    }
    void TearDown() override {
        ApiClient::instance().clearToken();
        WsFixture::TearDown();
    }
};

TEST_F(UpdateCheckTest, TheCheckSendsTheVersionAndAnswersNoneForOddReplies) {
    server::setVersionCheckAnswer(server->server(), 200,
                                  R"({"success":true,"data":{"hasUpdate":true,"latestVersion":"9.9.9"}})");
    const auto found = test::runTask(checkForUpdate());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->hasUpdate);
    const QStringList queries = server::versionCheckQueries(server->server());
    // Asserted before first() is called, which needs a list that is not empty.
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries.first().contains(QStringLiteral("platform=windows")));
    EXPECT_TRUE(queries.first().contains(QStringLiteral("version=") + currentVersionText()));

    // An unchanged reply, a JSON null and a server error all come back as an empty optional and
    // not as an exception.
    for (const auto& [status, body] :
         {std::pair<int, QByteArray>{304, ""}, {200, "null"}, {500, R"({"success":false})"}}) {
        server::setVersionCheckAnswer(server->server(), status, body);
        EXPECT_EQ(test::runTask(checkForUpdate()).has_value(), false) << status << body.constData();
    }
    // A text is still an answer, unlike null: the result has a value, but one that reports no
    // update.
    server::setVersionCheckAnswer(server->server(), 200, R"("not a map")");
    const auto plain = test::runTask(checkForUpdate());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasUpdate);
}

// A scripted code-push client.
class FakeCodePush final : public CodePushClient {
public:
    // The fields are the script. They are set before the fake is handed to the updater, which owns
    // it from then on.
    CodePushStatus status = CodePushStatus::upToDate;
    std::optional<int> current, next;
    bool activated = false;
    bool failCheck = false;
    bool isAvailable() const override { return true; }
    QCoro::Task<CodePushStatus> checkForUpdate() override {
        // Thrown inside a coroutine, the error is kept in the task and reaches the caller when it
        // awaits the result.
        if (failCheck) throw CodePushError(QStringLiteral("network"), QStringLiteral("offline"));
        co_return test::copied(status);
    }
    QCoro::Task<std::optional<int>> currentPatchNumber() override { co_return test::copied(current); }
    QCoro::Task<CodePushPatch> downloadUpdate() override { co_return CodePushPatch{7, "code", "sig"}; }
    QCoro::Task<void> activate(CodePushPatch) override {
        activated = true;
        co_return;
    }
    // The number stays empty until activate has run, so a patch number in the log shows that
    // activation came first.
    QCoro::Task<std::optional<int>> nextPatchNumber() override { co_return activated ? next : std::nullopt; }
};

TEST(CodePushTest, EachStatusWritesItsLinesAndAPatchIsActivatedOnlyWhenItsSignatureHolds) {
    QStringList lines;
    const auto previous = setDebugConsolePrint([&](const QString& line) { lines.append(line); });
    // The updater takes ownership and is destroyed when this returns, so the fake passed in must
    // not be touched afterwards. The lines are cleared first, so that each run is judged on its
    // own.
    auto run = [&](FakeCodePush* fake, PatchVerifier verifier) {
        lines.clear();
        CodePushUpdater updater(std::unique_ptr<CodePushClient>(fake), std::move(verifier));
        test::runTask(updater.checkAndApply());
    };

    auto* outdated = new FakeCodePush;
    outdated->status = CodePushStatus::outdated;
    outdated->next = 7;
    // The verifier accepts the signature that downloadUpdate puts on its patch. The "nextPatch=7"
    // below is the fake's next value, given out after activation.
    run(outdated, [](const CodePushPatch& p) { return p.signature == "sig"; });
    EXPECT_EQ(lines, (QStringList{"[CodePush] status=outdated currentPatch=null", "[CodePush] downloaded nextPatch=7",
                                  "[CodePush] no navigatorKey, patch applies on next cold start"}));

    auto* forged = new FakeCodePush;
    forged->status = CodePushStatus::outdated;
    run(forged, [](const CodePushPatch&) { return false; });
    // Two lines, the status and the refusal, with none about a downloaded next patch: a refused
    // patch is not activated.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("[CodePush] patch=7 refused: signature check failed"));

    auto* restart = new FakeCodePush;
    restart->status = CodePushStatus::restartRequired;
    restart->current = 3;
    // No verifier is needed, as nothing is downloaded in this state. The patch reads null because
    // this run activates nothing, while the 3 in the status line is the patch already running.
    run(restart, {});
    EXPECT_EQ(lines, (QStringList{"[CodePush] status=restartRequired currentPatch=3",
                                  "[CodePush] restart required for patch=null",
                                  "[CodePush] no navigatorKey, patch applies on next cold start"}));

    auto* failing = new FakeCodePush;
    failing->failCheck = true;
    run(failing, {});
    // The updater catches the error and writes its two texts as reason and msg. No status line
    // comes before it, because the check itself failed.
    EXPECT_EQ(lines, QStringList{"[CodePush] UpdateException reason=network msg=offline"});

    // This updater is built without the helper above, so the lines are cleared by hand.
    lines.clear();
    CodePushUpdater desktop(makeUnavailableCodePushClient(), {});
    test::runTask(desktop.checkAndApply());
    // An unavailable client leads to one line and no status, so the updater stops before it asks
    // for one.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("unavailable")));
    setDebugConsolePrint(previous);
}

}  // namespace
}  // namespace qv::settings
