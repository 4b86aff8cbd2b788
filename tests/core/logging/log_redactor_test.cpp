#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>

#include "core/logging/log_line.h"
#include "core/logging/log_redactor.h"

namespace qv {
namespace {

QString sha8(const QString& s) {
    return QString::fromLatin1(
        QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

struct FieldCase {
    const char* key;
    QVariant value;
    QVariant expected;
};

TEST(LogRedactorTest, FieldsAreRedactedByTheirKeyOrByScanningTheirText) {
    const QString token20 = QStringLiteral("abcdefghijklmnopqrst");
    const FieldCase cases[] = {
        {"phone", QVariant::fromValue<qint64>(12345678901), QStringLiteral("123****8901")},
        {"mobile", QStringLiteral("1234567"), QStringLiteral("1****4567")},
        {"phone", QStringLiteral("12345"), QStringLiteral("****")},
        {"phone_number", QStringLiteral("+86 138 0013 8000"), QStringLiteral("+86****8000")},
        {"user_email", QStringLiteral("alice@example.com"), QStringLiteral("a***@e***.com")},
        {"User-Email", QStringLiteral("alice@example.co.uk"), QStringLiteral("a***@e***.co.uk")},
        {"email", QStringLiteral("nobody"), QStringLiteral("***")},
        {"mail", QStringLiteral("x@localhost"), QStringLiteral("x***@***")},
        {"token", QStringLiteral("abc"), QStringLiteral("****")},
        {"accessToken", token20, QStringLiteral("abcd****qrst")},
        {"device_id", QStringLiteral("dev-0123456789abcdef"), QStringLiteral("dev-****cdef")},
        {"voipToken", QStringLiteral("12345678"), QStringLiteral("****")},
        {"password", QStringLiteral("correct horse battery staple"), QStringLiteral("****")},
        {"payPassword", QStringLiteral("123456"), QStringLiteral("****")},
        {"ip", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.*")},
        {"clientIp", QStringLiteral("fe80::1:2:3"), QStringLiteral("fe80::1:****")},
        {"ip", QStringLiteral("localhost"), QStringLiteral("localhost")},
        {"lat", QStringLiteral("31.23041"), 31.2},
        {"lng", 121.47377, 121.5},
        {"lat", QStringLiteral("n/a"), QStringLiteral("n/a")},
        {"address", QStringLiteral("88 Century Avenue"),
         QStringLiteral("sha8=") + sha8(QStringLiteral("88 Century Avenue"))},
        {"avatarUrl", QStringLiteral("https://cdn.example.com:8443/u/7/face.png?sig=1#top"),
         QStringLiteral("https://cdn.example.com/sha8=") + sha8(QStringLiteral("/u/7/face.png"))},
        {"avatar", QStringLiteral("face.png"),
         QStringLiteral("sha8=") + sha8(QStringLiteral("face.png"))},
        {"content", QStringLiteral("你好"),
         QStringLiteral("len=2 hash=") + sha8(QStringLiteral("你好"))},
        {"msg_content", QStringLiteral("😀"),
         QStringLiteral("len=2 hash=") + sha8(QStringLiteral("😀"))},
        {"note", QStringLiteral("call 12345678901 or bob@mail.example.com today"),
         QStringLiteral("call 123****8901 or b***@m***.com today")},
        {"note", QStringLiteral("order 1234567890123 shipped"),
         QStringLiteral("order 1234567890123 shipped")},
        {"header", QStringLiteral("bearer abcdefghijklmnop"),
         QStringLiteral("bearer abcd****mnop")},
        {"count", 7, 7},
        {"flag", true, true},
        {"nothing", QVariant::fromValue(nullptr), QVariant::fromValue(nullptr)},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant got = LogRedactor::redactValue(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(got, c.expected) << got.toString().toStdString();
    }
}

TEST(LogRedactorTest, NestedMapsAreJudgedByTheirOwnKeysAndListsByTheirField) {
    const QVariantMap fields{
        {QStringLiteral("headers"),
         QVariantMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer abcdefghijklmnop")}}},
        {QStringLiteral("tags"), QVariantList{QStringLiteral("12345678901"), 7}},
        {QStringLiteral("phones"), QVariantList{QStringLiteral("x")}},
        {QStringLiteral("contact"),
         QVariantList{QVariantMap{{QStringLiteral("mobile"), QStringLiteral("13800138000")}}}},
    };
    const QVariantMap out = LogRedactor::redactMap(fields);
    EXPECT_EQ(out.value(QStringLiteral("headers"))
                  .toMap()
                  .value(QStringLiteral("Authorization"))
                  .toString(),
              QStringLiteral("Bear****mnop"));
    EXPECT_EQ(out.value(QStringLiteral("tags")).toList(),
              (QVariantList{QStringLiteral("123****8901"), 7}));
    EXPECT_EQ(out.value(QStringLiteral("contact"))
                  .toList()
                  .value(0)
                  .toMap()
                  .value(QStringLiteral("mobile")),
              QStringLiteral("138****8000"));
    // The input is left as it was.
    EXPECT_EQ(fields.value(QStringLiteral("tags")).toList().value(0),
              QStringLiteral("12345678901"));
}

TEST(LogRedactorTest, FileLineCarriesRedactedCompactFieldsOrNoneAtAll) {
    const QDateTime at = QDateTime(QDate(2025, 3, 5), QTime(8, 15, 30, 123), Qt::UTC);
    auto line = [&](std::optional<QVariantMap> fields) {
        return formatLogFileLine(
            LogRecord{at.toLocalTime(), QStringLiteral("INFO"), QStringLiteral("IM_SYNC"),
                      QStringLiteral("resync dirty convs"), std::move(fields)});
    };
    EXPECT_EQ(
        line(QVariantMap{
            {QStringLiteral("count"), 2},
            {QStringLiteral("convIds"), QStringList{QStringLiteral("c1"), QStringLiteral("c2")}}}),
        QStringLiteral(
            R"(2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs {"convIds":["c1","c2"],"count":2})"));
    EXPECT_EQ(line(std::nullopt),
              QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    EXPECT_EQ(line(QVariantMap{}),
              QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    EXPECT_EQ(line(QVariantMap{{QStringLiteral("at"), QDateTime::currentDateTime()}}),
              QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    EXPECT_EQ(
        line(QVariantMap{{QStringLiteral("name"), QStringLiteral("群聊")},
                         {QStringLiteral("rate"), 0.5}}),
        QStringLiteral(
            R"(2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs {"name":"群聊","rate":0.5})"));
}

}  // namespace
}  // namespace qv
