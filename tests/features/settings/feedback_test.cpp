/*
 * Follows a feedback report from the page's checks to the HTTP request and the reading of its
 * answer. FeedbackPageState checks the text, uploads the attachments one after another through a
 * fake, then posts the text with the returned addresses; received() shows what reached the local
 * server. Outcomes are read from toasts written as text|kind. The last test leaves the page out
 * and feeds scripted answers to the API functions directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <stdexcept>

#include "core/net/api_client.h"
#include "maintenance_routes.h"
#include "features/settings/feedback_api.h"
#include "features/settings/feedback_page_state.h"
#include "support/fake_feedback_attachments.h"
#include "im/ws/ws_test_support.h"

namespace qv::settings {
namespace {

using test::runTask;
using test::waitUntil;

// The page against the local server, signed in; the attachments' uploads
// are a stand-in that records their order and can be held open.
class FeedbackTest : public test::WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        signIn(makeAccount(QStringLiteral("me")), false);
        attachments->uploadAnswer = [this](QString path) -> QCoro::Task<QString> {
            // Recorded before the wait, so a test can tell that an upload has begun while it is
            // still held open.
            uploaded.append(path);
            if (holdUploads) co_await Clock::instance().sleep(1000);  // until the test moves the clock
            // Counted before the throw, so a failed upload has ended too.
            ++uploadsEnded;
            if (path.contains(QLatin1String("broken"))) throw std::runtime_error("Exception: 上传失败: 文件损坏");
            // The address ends in the last path segment: /p/two.MP4 gives two.MP4.
            co_return QStringLiteral("https://oss.example.com/") + path.section(QLatin1Char('/'), -1);
        };
    }
    void TearDown() override {
        // The API client is one shared instance, so a token left in it would carry this sign-in
        // into the next test.
        ApiClient::instance().clearToken();
        WsFixture::TearDown();
    }
    QList<server::ReceivedFeedback> received() { return server::receivedFeedback(server->server()); }
    static QStringList toastTexts(const QSignalSpy& spy) {
        QStringList texts;
        for (const auto& args : spy) texts << args.at(0).toString() + QLatin1Char('|') + args.at(1).toString();
        return texts;
    }

    std::shared_ptr<test::FakeFeedbackAttachments> attachments = std::make_shared<test::FakeFeedbackAttachments>();
    QStringList uploaded;
    bool holdUploads = false;
    int uploadsEnded = 0;
};

TEST_F(FeedbackTest, TheLengthIsCheckedInCodeUnitsBeforeAnythingIsSent) {
    FeedbackPageState page(attachments);
    QSignalSpy toasts(&page, &FeedbackPageState::toastRequested);
    const struct {
        QString text;
        const char* toast;
    } refused[] = {
        {QStringLiteral("   \n "), "请输入反馈内容|warning"},
        {QString(2001, QLatin1Char('a')), "反馈内容不能超过2000字|warning"},
        // 1001 characters outside the basic plane: 2002 code units.
        {QString::fromUtf8("😀").repeated(1001), "反馈内容不能超过2000字|warning"},
    };
    // One page serves the three refusals, so a refused text must leave it ready for another try;
    // the toasts are cleared to see just the current one.
    for (const auto& r : refused) {
        toasts.clear();
        runTask(page.submitTask(r.text));
        EXPECT_EQ(toastTexts(toasts), QStringList{QString::fromUtf8(r.toast)});
    }
    EXPECT_TRUE(received().isEmpty());

    QSignalSpy closes(&page, &FeedbackPageState::closeRequested);
    toasts.clear();
    // 2003 characters as typed, 2000 after trimming. It is accepted, so the limit applies to the
    // trimmed text.
    runTask(page.submitTask(QStringLiteral("  ") + QString(2000, QLatin1Char('b')) + QStringLiteral("\n")));
    EXPECT_EQ(toastTexts(toasts), QStringList{QStringLiteral("反馈已提交，请留意官方账号通知|success")});
    EXPECT_EQ(closes.size(), 1);
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(received().first().content, QString(2000, QLatin1Char('b'))) << "sent trimmed";
    EXPECT_EQ(received().first().images, QStringList{}) << "no attachments: an empty list";
    EXPECT_FALSE(page.submitting());
}

TEST_F(FeedbackTest, AttachmentsAreUploadedInOrderAndTheirAddressesSent) {
    FeedbackPageState page(attachments);
    page.addAttachments({"/p/one.png", "/p/two.MP4", "/p/three.mov"});
    // Positions in the attachment list, not paths, so removing a tile shifts them: 1 and 2 become
    // 0 and 1. The extension's case does not matter, as two.MP4 shows.
    EXPECT_EQ(page.videoIndexList(), (QVariantList{1, 2}));
    page.removeAttachment(0);
    EXPECT_EQ(page.videoIndexList(), (QVariantList{0, 1})) << "both remaining tiles are videos";
    // Two are held and three are offered: the first two fill the places up to four, and six.jpg is
    // dropped.
    page.addAttachments({"/p/four.webm", "/p/five.jpg", "/p/six.jpg"});
    EXPECT_EQ(page.attachments(), (QStringList{"/p/two.MP4", "/p/three.mov", "/p/four.webm", "/p/five.jpg"}))
        << "at most four, in picking order";
    EXPECT_EQ(page.videoIndexList(), (QVariantList{0, 1})) << ".webm counts as a picture";

    QSignalSpy toasts(&page, &FeedbackPageState::toastRequested);
    // With four held there is no room left, so the pick ends in a warning.
    runTask(page.pickAttachmentsTask());
    EXPECT_EQ(toastTexts(toasts), QStringList{QStringLiteral("最多只能选择 4 个文件|warning")});
    toasts.clear();

    runTask(page.submitTask(QStringLiteral("视频播放卡顿")));
    // The page still holds its attachments after a successful report, which is why they can serve
    // as the expected list.
    EXPECT_EQ(uploaded, page.attachments()) << "each once, in order";
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(received().first().images,
              (QStringList{"https://oss.example.com/two.MP4", "https://oss.example.com/three.mov",
                           "https://oss.example.com/four.webm", "https://oss.example.com/five.jpg"}));

    // A failed upload: its message without the prefix, nothing sent, the
    // attachments kept.
    FeedbackPageState broken(attachments);
    // The failing file sits in the middle, so the recorded uploads show both that the earlier one
    // ran and that the later one was not started.
    broken.addAttachments({"/p/a.png", "/p/broken.png", "/p/c.png"});
    QSignalSpy brokenToasts(&broken, &FeedbackPageState::toastRequested);
    uploaded.clear();
    runTask(broken.submitTask(QStringLiteral("x")));
    EXPECT_EQ(toastTexts(brokenToasts), QStringList{QStringLiteral("上传失败: 文件损坏|error")});
    EXPECT_EQ(uploaded, (QStringList{"/p/a.png", "/p/broken.png"})) << "nothing after the failed one";
    // Still the one report from the first page; a failed upload stops the submission before the
    // post.
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(broken.attachments().size(), 3);
    EXPECT_FALSE(broken.submitting());
}

TEST_F(FeedbackTest, APageClosedDuringTheUploadsShowsNothingAfterwards) {
    auto page = std::make_unique<FeedbackPageState>(attachments);
    page->addAttachments({"/p/a.png"});
    QSignalSpy toasts(page.get(), &FeedbackPageState::toastRequested);
    holdUploads = true;
    // The variant that returns without a task to wait for, as the test has to go on while the
    // upload is held.
    page->submit(QStringLiteral("closing early"));
    // The page may be destroyed only once the upload has begun, or the test would not reach the
    // case it is about.
    ASSERT_TRUE(waitUntil([&] { return uploaded.size() == 1; }));
    EXPECT_TRUE(page->submitting());
    page.reset();  // the page is gone while its upload runs (its view calls closed() first)
    // Ends the 1000 ms sleep in the fake, so the upload completes with its page already gone.
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return uploadsEnded == 1; }));
    // Gives work queued by the finished upload a chance to run; without it the checks for silence
    // below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(HttpClient::requestsInFlight(), 0) << "the report of a closed page is not sent";
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(FeedbackTest, RefusalsAndOddAnswersBecomeOneFailureText) {
    // A refusal keeps the server's own message. The text "true" is not the boolean true, so it is
    // a refusal without a message and gets the general text. A list in place of a map is an
    // invalid answer, and a 500 without a message names its status.
    const struct {
        int status;
        QByteArray body, contentType;
        const char* message;
    } answers[] = {
        {200, R"({"success":false,"message":"今日反馈次数已达上限"})", "application/json", "今日反馈次数已达上限"},
        {200, R"({"success":"true"})", "application/json", "提交失败，请稍后重试"},
        {200, R"(["not","a","map"])", "application/json", "无效的反馈响应"},
        {500, R"({"success":false})", "application/json", "服务器错误 500"},
    };
    for (const auto& a : answers) {
        // Drops the previous row's answer, so each request meets the script of its own row.
        server->control().clearScripts();
        server::ScriptedAnswer answer;
        answer.method = "POST";
        answer.path = QStringLiteral("/appserver/api/feedback");
        answer.status = a.status;
        answer.headers = {{"Content-Type", a.contentType}};
        answer.body = a.body;
        server->control().addScript(answer);
        const QVariantMap result = runTask(submitFeedback(QStringLiteral("text"), {}));
        EXPECT_FALSE(result.value("success").toBool()) << a.body.constData();
        // Compared by its beginning, which leaves room for further text after the expected
        // message.
        EXPECT_TRUE(result.value("message").toString().startsWith(QString::fromUtf8(a.message)))
            << a.body.constData() << " -> " << result.value("message").toString().toStdString();
    }
    // The 500 answer of the last row is still scripted. Called directly, the API returns a typed
    // result that also carries the status code.
    const FeedbackResult direct = runTask(FeedbackApi().post(QStringLiteral("text"), {}));
    EXPECT_FALSE(direct.success);
    EXPECT_EQ(direct.statusCode, std::optional<int>(500));
}

}  // namespace
}  // namespace qv::settings
