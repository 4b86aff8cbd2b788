/*
 * Builds multipart form bodies by hand, checks that the parser splits them back into the same
 * parts, and then sends such forms to a running server. The body() helper serves both halves, so
 * its output has to agree with the boundary named in each Content-Type. Stored uploads are checked
 * in the server object and through the control endpoint.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "support/server_fixture.h"
#include "upload_routes.h"

namespace qv {
namespace {

// Each part is a boundary line, its headers, an empty line, the data and a line break; the last
// boundary carries two more dashes. The caller must choose a boundary that does not occur in the
// data.
QByteArray body(const QByteArray& boundary, const QList<server::FormPart>& parts) {
    QByteArray out;
    for (const server::FormPart& p : parts) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name.toUtf8() + "\"";
        // A part without a file name is written as a plain form field, such as {"category", {},
        // "debug_log"}.
        if (!p.fileName.isEmpty()) {
            out += "; filename=\"" + p.fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream";
        }
        out += "\r\n\r\n" + p.data + "\r\n";
    }
    return out + "--" + boundary + "--\r\n";
}

TEST(ServerUpload, MultipartBodiesAreSplitIntoTheirParts) {
    // The data holds bytes that are not text, a line that starts like a boundary and a line break
    // at its end. The parser may remove only the one line break that body() adds after it.
    static const char raw[] = "\x1f\x8b binary\r\n--not-a-boundary\r\n";
    // The size leaves out the terminating zero of the literal.
    const QByteArray data(raw, sizeof raw - 1);
    const QByteArray good = body("b0undary", {{"file", "a.tar.gz", data}, {"category", {}, "debug_log"}});
    // The boundary is quoted in the header but not in the body, so the parser has to take the
    // quotes off.
    const auto parts = server::parseMultipart("multipart/form-data; boundary=\"b0undary\"", good);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0].fileName, "a.tar.gz");
    EXPECT_EQ((*parts)[0].data, data);
    EXPECT_EQ((*parts)[1].name, "category");
    EXPECT_EQ((*parts)[1].data, "debug_log");

    // A quoted name keeps its semicolon, and the escapes a client sends for
    // a quote and line breaks come back as the characters.
    const auto named =
        server::parseMultipart("multipart/form-data; boundary=b", body("b", {{"file", "a%22b; c%0D%0A.txt", "x"}}));
    ASSERT_TRUE(named);
    EXPECT_EQ((*named)[0].fileName, "a\"b; c\r\n.txt");

    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    };
    const QList<Case> bad{
        {"not multipart", "application/json", good},
        {"no boundary", "multipart/form-data", good},
        {"other boundary", "multipart/form-data; boundary=zzz", good},
        {"cut short", "multipart/form-data; boundary=b0undary", good.left(good.size() - 30)},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(server::parseMultipart(c.contentType, c.body)) << c.name;
    }
}

TEST(ServerUpload, AnUploadIsKeptUnderAKeyOfTheServersOwn) {
    test::ServerFixture fixture;
    const QByteArray payload = "archive bytes";
    // The file name tries to climb out of the upload folder; the key must come from the category
    // and the server instead.
    const test::PlainReply reply = test::plainRequest("POST", fixture.api("/api/upload"),
                                                      body("xyz", {{"file", "../../etc/debug_log_x.tar.gz", payload},
                                                                   {"category", {}, "debug_log"},
                                                                   {"requestId", {}, "r-1"}}),
                                                      {{"Content-Type", "multipart/form-data; boundary=xyz"}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject data = reply.json().value("data").toObject();
    EXPECT_EQ(data.value("fileSize").toInt(), payload.size());
    const QString key = data.value("objectKey").toString();
    EXPECT_TRUE(key.startsWith("debug_log/"));
    EXPECT_FALSE(key.contains(".."));
    EXPECT_TRUE(data.value("url").toString().endsWith(key));

    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(fixture.server().uploads().size(), 1);
    EXPECT_EQ(fixture.server().uploads()[0].data, payload);
    EXPECT_EQ(fixture.server().uploads()[0].fields.value("requestId"), "r-1");
    const test::PlainReply listed = test::plainRequest("GET", fixture.url("/control/uploads"));
    const QJsonArray uploads = listed.json().value("data").toArray();
    ASSERT_EQ(uploads.size(), 1);
    // The control endpoint sends the bytes as Base64, since a JSON string cannot carry arbitrary
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(uploads[0].toObject().value("dataBase64").toString().toLatin1()), payload);

    const test::PlainReply noFile =
        test::plainRequest("POST", fixture.api("/api/upload"), body("xyz", {{"category", {}, "debug_log"}}),
                           {{"Content-Type", "multipart/form-data; boundary=xyz"}});
    // Fields alone are not an upload, even when the form itself is well formed.
    EXPECT_EQ(noFile.status, 400);
}

}  // namespace
}  // namespace qv
