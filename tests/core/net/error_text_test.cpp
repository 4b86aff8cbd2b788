#include <gtest/gtest.h>

#include "core/base/debug_console.h"
#include "core/net/error_text.h"
#include "support/qstring_printer.h"

namespace qv::test {
namespace {

// The console lines printed while alive.
class PrintedLines {
public:
    PrintedLines() {
        previous_ = setDebugConsolePrint([this](const QString& line) { lines.append(line); });
    }
    ~PrintedLines() { setDebugConsolePrint(previous_); }
    bool contain(const QString& part) const {
        for (const QString& l : lines) {
            if (l.contains(part)) return true;
        }
        return false;
    }
    QStringList lines;

private:
    DebugPrintFn previous_;
};

// Texts of the layers below the pages, as the pages show them: the
// interface's language stays (without the English wrappers of the result
// maps), anything else is replaced and kept in the log.
TEST(ErrorTextTest, TextsFromOtherLayersShowInTheInterfacesLanguage) {
    const QString fallback = QStringLiteral("获取好友请求失败");
    struct Case {
        const char* name;
        QString text;
        QString shown;
        bool logged;  // the replaced text is kept in the log
    };
    const Case cases[] = {
        {"the server's words", QStringLiteral("用户名或密码错误"), QStringLiteral("用户名或密码错误"), false},
        {"a friend list's failure", QStringLiteral("Unknown Error: Exception: 服务器错误 500"),
         QStringLiteral("服务器错误 500"), false},
        {"a profile's failure", QStringLiteral("Unknown Error: 用户资料获取失败"), QStringLiteral("用户资料获取失败"),
         false},
        {"an exception inside the wrapper", QStringLiteral("Unknown Error: ChatSdk not initialised"), fallback, true},
        {"an English server message", QStringLiteral("refused by fault switch"), fallback, true},
        {"a socket's time-out", QStringLiteral("Socket operation timed out"), error_text::timeout, true},
        {"nothing", QString(), fallback, false},
    };
    for (const Case& c : cases) {
        PrintedLines printed;
        EXPECT_EQ(userFacingErrorText(c.text, fallback), c.shown) << c.name;
        EXPECT_EQ(!printed.lines.isEmpty(), c.logged) << c.name;
        if (c.logged) {
            EXPECT_TRUE(printed.contain(c.text)) << c.name;
        }
    }
}

// A failed result map: the status it names stands in for an English
// message, as it does for an answer without one.
TEST(ErrorTextTest, FailedResultMapsShowTheServersWordsOrItsStatus) {
    const QString fallback = QStringLiteral("保存失败");
    const QVariant null;
    struct Case {
        const char* name;
        QVariantMap result;
        QString shown;
    };
    const Case cases[] = {
        {"the server's words", {{"message", "资料内容不合法"}, {"statusCode", 400}}, QStringLiteral("资料内容不合法")},
        {"an English message of a 500",
         {{"message", "Internal Server Error"}, {"statusCode", 500}},
         error_text::serverError(500)},
        {"an English message of a 200", {{"message", "invalid profile"}, {"statusCode", null}}, fallback},
        {"no message", {{"success", false}}, fallback},
        {"a number for a message", {{"message", 123}, {"statusCode", 400}}, error_text::serverError(400)},
        {"the network text", {{"message", error_text::network}, {"statusCode", null}}, error_text::network},
        {"an exception's text", {{"message", "Unknown Error: boom"}}, fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userFacingResultMessage(c.result, fallback), c.shown) << c.name;
    }
}

// A label keeps a failure's own text only when that is written for users.
TEST(ErrorTextTest, LabelledFailuresKeepOnlyTextsWrittenForUsers) {
    PrintedLines printed;
    EXPECT_EQ(error_text::unknownError(QStringLiteral("the invite code cannot be a path segment")),
              QStringLiteral("未知错误"));
    EXPECT_TRUE(printed.contain(QStringLiteral("the invite code cannot be a path segment")));
    EXPECT_EQ(error_text::unknownError(QStringLiteral("Exception: 获取群聊信息失败")),
              QStringLiteral("未知错误: 获取群聊信息失败"));
    EXPECT_EQ(error_text::labelled(QStringLiteral("保存失败"), QStringLiteral("cannot write /home/u/Downloads/1.mp4")),
              QStringLiteral("保存失败"));
    EXPECT_EQ(error_text::labelled(QStringLiteral("上传失败"), QString()), QStringLiteral("上传失败"));
}

// An error answer's body message is shown only when it is written for
// users; an English one counts as none.
TEST(ErrorTextTest, AnErrorAnswersEnglishMessageShowsTheStatus) {
    struct Case {
        const char* name;
        QVariant body;
        QString shown;
    };
    const Case cases[] = {
        {"Chinese", QVariantMap{{"message", "邀请已失效"}}, QStringLiteral("邀请已失效")},
        {"English", QVariantMap{{"message", "Not Found"}}, error_text::serverError(404)},
        {"none", QVariantMap{{"code", "E1"}}, error_text::serverError(404)},
        {"html", QStringLiteral("<html>Not Found</html>"), error_text::serverError(404)},
    };
    for (const Case& c : cases) {
        HttpError error;
        error.kind = HttpErrorKind::badResponse;
        HttpResponse response;
        response.status = 404;
        response.data = c.body;
        error.response = response;
        EXPECT_EQ(userFacingError(error), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace qv::test
