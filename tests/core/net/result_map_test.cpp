/*
 * Checks how HTTP outcomes become the result maps that callers read, with success, message, code
 * and statusCode as plain entries. The tests script an answer or provoke a failure, send the
 * request through requestAsResultMap or postForSuccess, and compare what comes back; one builds
 * the error by hand instead. For oversized answers and refused connections the map holds a general
 * message, while the technical detail goes to the console.
 */
#include "core/net/api_result_map.h"
#include "support/refused_port.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

using server::ScriptedAnswer;

class ResultMapTest : public NetTest {
protected:
    void script(const QString& apiPath, int status, const QByteArray& contentType, const QByteArray& body,
                const QByteArray& method = "GET") {
        ScriptedAnswer answer;
        answer.method = method;
        answer.path = QStringLiteral("/appserver") + apiPath;
        answer.status = status;
        // An empty type leaves the header out of the script, which the cases with no body at all
        // use.
        if (!contentType.isEmpty()) {
            answer.headers.append({"Content-Type", contentType});
        }
        answer.body = body;
        server().control().addScript(answer);
    }
    // The request is started inside the callable, so its failure also ends up in the map.
    // Capturing api by reference is fine because runTask returns only once the result is there.
    // skipAuth is set since this fixture stores no token.
    QVariantMap fetch(ApiClient& api, const QString& path) {
        return runTask(api.requestAsResultMap([&api, path] { return api.http().get(path, {}, {{"skipAuth", true}}); }));
    }
};

TEST_F(ResultMapTest, AnswersOfTheServerBecomeResultMaps) {
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        bool success;
        QVariant message;  // null: only "starts with Unknown Error: "
        QVariant code;
        QVariant statusCode;
    };
    const QVariant null;
    // A message in the body wins; without one the fallback text carries the status, as in 502.
    // Numbers are turned into text, so code 40001 becomes "40001" and message 123 becomes "123",
    // while a map given as code ends up as null.
    const Case cases[] = {
        {"ok", 200, "application/json", R"({"success":true,"message":"ok","data":{"n":1}})", true, "ok", null, null},
        {"html 502", 502, "text/html", "<html><body>Bad gateway</body></html>", false, "服务器错误 502", null, 502},
        {"400 with message and code", 400, "application/json", R"({"message":"bad","code":40001})", false, "bad",
         "40001", 400},
        {"429", 429, "application/json", R"({"message":"too many"})", false, "too many", null, 429},
        {"500 text", 500, "text/plain", "oops", false, "服务器错误 500", null, 500},
        {"500 map without message", 500, "application/json", R"({"code":"E1","message":null})", false, "服务器错误 500",
         "E1", 500},
        {"500 list", 500, "application/json", "[1,2]", false, "服务器错误 500", null, 500},
        {"404 empty", 404, "", "", false, "服务器错误 404", null, 404},
        {"wrong types", 400, "application/json", R"({"message":123,"code":{"x":1}})", false, "123", null, 400},
    };
    auto api = makeClient();
    int n = 0;
    for (const Case& c : cases) {
        // A path of its own for each case keeps an earlier script from answering a later request.
        const QString path = QStringLiteral("/api/case/%1").arg(n++);
        script(path, c.status, c.contentType, c.body);
        const QVariantMap result = fetch(*api, path);
        EXPECT_EQ(result.value("success").toBool(), c.success) << c.name;
        EXPECT_EQ(result.value("message"), c.message)
            << c.name << " " << result.value("message").toString().toStdString();
        if (!c.success) {
            // value() returns an invalid QVariant for a missing key too, so only contains() proves
            // that a null entry is really present.
            EXPECT_TRUE(result.contains("code") && result.contains("statusCode")) << c.name;
            EXPECT_EQ(result.value("code"), c.code) << c.name;
            EXPECT_EQ(result.value("statusCode"), c.statusCode) << c.name;
        }
    }
}

TEST_F(ResultMapTest, SuccessfulStatusesWithoutAMapAreMalformedAnswersNeverCrashes) {
    auto api = makeClient();
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    };
    // The status is 200 in every row, so only the body can make the answer fail. Being well-formed
    // is not enough: the list and the scalar parse but are no map, and the 5000 nested brackets
    // balance.
    const Case cases[] = {
        {"text", "text/plain", "hello"},
        {"json list", "application/json", "[1,2,3]"},
        {"json scalar", "application/json", "true"},
        {"empty", "application/json", ""},
        {"malformed json", "application/json", "{\"success\": tru"},
        {"invalid utf-8 in json", "application/json", "{\"a\": \"\xff\xfe\"}"},
        {"deep nesting", "application/json", QByteArray(5000, '[') + QByteArray(5000, ']')},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/api/odd/%1").arg(n++);
        script(path, 200, c.contentType, c.body);
        const QVariantMap result = fetch(*api, path);
        EXPECT_FALSE(result.value("success").toBool()) << c.name;
        // The parser's complaint is for the log; users see the server's fault.
        EXPECT_EQ(result.value("message").toString(), QStringLiteral("服务器返回格式异常")) << c.name;
        // Null although the server did send 200, so a caller cannot take this failure for one
        // reported by status.
        EXPECT_TRUE(result.value("statusCode").isNull()) << c.name;
    }
}

TEST_F(ResultMapTest, AnAnswerAboveTheSizeLimitFailsClearly) {
    HttpClientOptions http;
    // The limit is 64 KiB and the body slightly over 256 KiB, so the answer is about four times
    // too large.
    http.maxResponseBytes = 64 * 1024;
    auto api = makeClient({}, http);
    script(QStringLiteral("/api/huge"), 200, "application/json", "{\"data\":\"" + QByteArray(256 * 1024, 'x') + "\"}");
    const QVariantMap result = fetch(*api, QStringLiteral("/api/huge"));
    EXPECT_FALSE(result.value("success").toBool());
    EXPECT_EQ(result.value("message").toString(), QStringLiteral("服务器返回格式异常"));
    EXPECT_TRUE(consoleHas(QStringLiteral("larger than")));
    EXPECT_TRUE(result.value("statusCode").isNull());
}

TEST_F(ResultMapTest, NoAnswerShowsTheNetworkTextAndLogsTheTransportsDescription) {
    test::RefusedPort refused;
    ASSERT_TRUE(refused.ok());
    HttpClientOptions http;
    // Connections to this port are refused, so there is no response to take a code or a status
    // from.
    http.baseUrl = QStringLiteral("http://127.0.0.1:%1/appserver").arg(refused.port());
    auto api = makeClient({}, http);
    const QVariantMap result = fetch(*api, QStringLiteral("/api/x"));
    EXPECT_FALSE(result.value("success").toBool());
    EXPECT_EQ(result.value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_TRUE(consoleHas(QStringLiteral("Connection refused")));
    EXPECT_TRUE(result.value("code").isNull());
    EXPECT_TRUE(result.value("statusCode").isNull());
}

TEST_F(ResultMapTest, AFailureWithoutAnswerOrMessageIsNetworkError) {
    HttpError bare;
    bare.kind = HttpErrorKind::unknown;
    const QVariantMap result = apiErrorResult(bare);
    EXPECT_EQ(result.value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_EQ(result.size(), 4);
    // The unchecked call above has to come before this reset; after it, the checked variant throws
    // for the very same error.
    ChatSdk::resetForTests();
    EXPECT_THROW(apiErrorResultChecked(bare), ChatSdkStateError);
}

TEST_F(ResultMapTest, ARequestThatCannotStartIsAnUnknownError) {
    auto api = makeClient();
    // The lambda has no co_await or co_return, so it is a plain function and throws when called,
    // before any task exists to carry the exception. requestAsResultMap has to guard the call
    // itself, not just the await.
    const QVariantMap result =
        runTask(api->requestAsResultMap([]() -> QCoro::Task<HttpOutcome> { throw std::runtime_error("no client"); }));
    EXPECT_EQ(result.value("message").toString(), QStringLiteral("Unknown Error: no client"));
    // Only two entries, against four for the HTTP error in the test above.
    EXPECT_EQ(result.size(), 2);
}

TEST_F(ResultMapTest, PostForSuccessReadsOnlyABooleanTrue) {
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));  // the pushes it serves need a session
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        bool expected;
    };
    // With status 200, a map must hold success as a boolean true, so the text "true" fails, while
    // a body that is no map, here empty or a list, counts as success. The 500 fails even with
    // success true in its body.
    const Case cases[] = {
        {"true", 200, "application/json", R"({"success":true})", true},
        {"text true", 200, "application/json", R"({"success":"true"})", false},
        {"false", 200, "application/json", R"({"success":false})", false},
        {"empty body", 200, "", "", true},
        {"list body", 200, "application/json", "[]", true},
        {"server error", 500, "application/json", R"({"success":true})", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/api/push/clear/%1").arg(n++);
        script(path, c.status, c.contentType, c.body, "POST");
        EXPECT_EQ(runTask(api->postForSuccess(path)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qv::test
