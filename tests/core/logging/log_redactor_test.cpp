/*
 * Pins down how personal values are masked in log fields and texts, and how a record becomes one
 * line of a log file. Single fields go through redactValue, where the key picks the rule and a key
 * without one leaves the text to be scanned; redactMap does the same through nested maps and
 * lists. The fixture at the end registers a home folder and device ids through static calls of
 * LogRedactor, so its tests change state of the whole process and clear it when they end.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>

#include "core/logging/log_line.h"
#include "core/logging/log_redactor.h"

namespace qv {
namespace {

// The short hash expected in place of hidden texts: SHA-256 over the UTF-8 bytes, of which the
// first 8 hex digits, so 4 bytes, are kept. Equal texts give equal hashes and can still be matched
// between log lines.
QString sha8(const QString& s) {
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

// The expected value is a variant and not a text, so a row also fixes the kind of value that comes
// back: the latitude text "31.23041" has to return as the number 31.2, while "n/a" stays a text.
struct FieldCase {
    const char* key;
    QVariant value;
    QVariant expected;
};

TEST(LogRedactorTest, FieldsAreRedactedByTheirKeyOrByScanningTheirText) {
    const QString token20 = QStringLiteral("abcdefghijklmnopqrst");
    // Keys match in several spellings: user_email and User-Email follow the same rule. What is
    // kept depends on length: 11 phone digits keep 3 and 4, 7 digits keep 1 and 4, 5 digits keep
    // none. A URL keeps scheme and host, loses port, query and fragment, and has its path hashed.
    // The len of a hidden content counts UTF-16 units, so one emoji gives 2 like the two Chinese
    // characters. Under a plain key such as note, 11 digits are masked as a phone number but 13
    // digits are left alone.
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
        {"userSig", QStringLiteral("q0Vh1V0Zt4mQ2bKcJr8yLw=="), QStringLiteral("****")},
        {"sdkAppId", QVariant::fromValue<qint64>(1400700000), QStringLiteral("****")},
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
        {"avatar", QStringLiteral("face.png"), QStringLiteral("sha8=") + sha8(QStringLiteral("face.png"))},
        {"content", QStringLiteral("你好"), QStringLiteral("len=2 hash=") + sha8(QStringLiteral("你好"))},
        {"msg_content", QStringLiteral("😀"), QStringLiteral("len=2 hash=") + sha8(QStringLiteral("😀"))},
        {"note", QStringLiteral("call 12345678901 or bob@mail.example.com today"),
         QStringLiteral("call 123****8901 or b***@m***.com today")},
        {"note", QStringLiteral("order 1234567890123 shipped"), QStringLiteral("order 1234567890123 shipped")},
        {"header", QStringLiteral("bearer abcdefghijklmnop"), QStringLiteral("bearer abcd****mnop")},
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
    // Under the key Authorization the whole value is masked, scheme word included: its first four
    // characters are "Bear". In a scanned text, as in the header row above, the scheme stays and
    // the token alone is masked.
    EXPECT_EQ(out.value(QStringLiteral("headers")).toMap().value(QStringLiteral("Authorization")).toString(),
              QStringLiteral("Bear****mnop"));
    // The text is masked by scanning, as tags names no rule, and the number beside it keeps its
    // value.
    EXPECT_EQ(out.value(QStringLiteral("tags")).toList(), (QVariantList{QStringLiteral("123****8901"), 7}));
    EXPECT_EQ(out.value(QStringLiteral("contact")).toList().value(0).toMap().value(QStringLiteral("mobile")),
              QStringLiteral("138****8000"));
    // The input is left as it was.
    EXPECT_EQ(fields.value(QStringLiteral("tags")).toList().value(0), QStringLiteral("12345678901"));
}

TEST(LogRedactorTest, FileLineCarriesRedactedCompactFieldsOrNoneAtAll) {
    const QDateTime at = QDateTime(QDate(2025, 3, 5), QTime(8, 15, 30, 123), Qt::UTC);
    // The record gets the instant in local time while the expected texts end in Z, so the
    // formatter has to convert back to UTC whatever the time zone of the machine.
    auto line = [&](std::optional<QVariantMap> fields) {
        return formatLogFileLine(LogRecord{at.toLocalTime(), QStringLiteral("INFO"), QStringLiteral("IM_SYNC"),
                                           QStringLiteral("resync dirty convs"), std::move(fields)});
    };
    // The fields come out in key order, as QVariantMap sorts its keys: convIds precedes count
    // although it is inserted second.
    EXPECT_EQ(line(QVariantMap{{QStringLiteral("count"), 2},
                               {QStringLiteral("convIds"), QStringList{QStringLiteral("c1"), QStringLiteral("c2")}}}),
              QStringLiteral(
                  R"(2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs {"convIds":["c1","c2"],"count":2})"));
    EXPECT_EQ(line(std::nullopt), QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    EXPECT_EQ(line(QVariantMap{}), QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    // A field value of type QDateTime makes the fields disappear from the line here; the message
    // itself is still written.
    EXPECT_EQ(line(QVariantMap{{QStringLiteral("at"), QDateTime::currentDateTime()}}),
              QStringLiteral("2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs"));
    EXPECT_EQ(
        line(QVariantMap{{QStringLiteral("name"), QStringLiteral("群聊")}, {QStringLiteral("rate"), 0.5}}),
        QStringLiteral(R"(2025-03-05T08:15:30.123Z [INFO] [IM_SYNC] resync dirty convs {"name":"群聊","rate":0.5})"));
}

// The machine's device ids and the user's home folder are not personal data
// by their key: they reach free texts (start-up lines, console lines, error
// messages, paths in fields) and are masked wherever a text is redacted.
class IdentifyingValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogRedactor::setHomeFolder(QStringLiteral("/home/alice"));
        LogRedactor::addIdentifyingValue(QStringLiteral("4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c"));
        // This id is the first one plus a suffix, so both match at the same place in a text and
        // the longer has to win. Were the shorter replaced first, 4f2a...1e0c_4242 would be left
        // instead of 4f2a...4242.
        LogRedactor::addIdentifyingValue(QStringLiteral("4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c_4242"));
        LogRedactor::addIdentifyingValue(QStringLiteral("short"));  // kept as it is, like maskIdentifier
    }
    // The registered values live in static state, so without the reset later tests of this process
    // would see their texts masked too.
    void TearDown() override { LogRedactor::resetIdentifyingValuesForTests(); }
};

TEST_F(IdentifyingValuesTest, DeviceIdsAndTheHomeFolderAreMaskedInEveryRedactedText) {
    // Identifiers keep four characters at each end around three dots: host-1700000000000_99
    // becomes host...0_99. The ids in the [DeviceId] and [DeviceIdentity] rows are not registered
    // in SetUp, so they are recognised by the words printed before them.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"pid=7 cwd=/home/alice os=linux", "pid=7 cwd=~ os=linux"},
        {"cannot open /home/alice/.local/share/quorvane/logs/x.log: denied",
         "cannot open ~/.local/share/quorvane/logs/x.log: denied"},
        {"\"path\":\"/home/alice\"", "\"path\":\"~\""},
        {"file:///home/alice/a.png", "file://~/a.png"},
        // Another user's folder, or one that only starts like it, is not the home folder.
        {"/home/alice2/x /home/al /srv/home/alice_x", "/home/alice2/x /home/al /srv/home/alice_x"},
        {"device 4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c joined", "device 4f2a...1e0c joined"},
        // The instance id holds the machine id: it is masked as a whole.
        {"X-Device-Id: 4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c_4242", "X-Device-Id: 4f2a...4242"},
        // The device-identity code prints each id as it resolves it.
        {"[DeviceId] resolved and saved to file: 0123456789abcdef",
         "[DeviceId] resolved and saved to file: 0123...cdef"},
        {"[DeviceId] loaded from file: 0123456789abcdef", "[DeviceId] loaded from file: 0123...cdef"},
        {"[DeviceIdentity] resolved: host-1700000000000_99", "[DeviceIdentity] resolved: host...0_99"},
        {"a short id stays short", "a short id stays short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both entry points must agree on these texts: none holds a phone number, mail address or
        // bearer token, which redactString would mask in addition.
        EXPECT_EQ(LogRedactor::redactString(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
        EXPECT_EQ(LogRedactor::maskIdentifyingValues(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // Fields of a record: by their text, whatever their key.
    const QVariantMap fields =
        LogRedactor::redactMap({{"archivePath", "/home/alice/.cache/quorvane/tmp/debug_log_1.tar.gz"},
                                {"local", "4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c"}});
    EXPECT_EQ(fields.value("archivePath"), "~/.cache/quorvane/tmp/debug_log_1.tar.gz");
    EXPECT_EQ(fields.value("local"), "4f2a...1e0c");
}

TEST_F(IdentifyingValuesTest, ARootHomeFolderIsNeverReplaced) {
    // Replacing a root would turn separators all over a path into a tilde, so such a home folder
    // has to be ignored.
    for (const char* root : {"/", "C:/", "C:\\", ""}) {
        SCOPED_TRACE(root);
        LogRedactor::setHomeFolder(QString::fromUtf8(root));
        EXPECT_EQ(LogRedactor::redactString(QStringLiteral("/var/log/x C:/Users/x")),
                  QStringLiteral("/var/log/x C:/Users/x"));
    }
    // A trailing slash on the configured folder must not swallow the separator: the result is ~/x
    // and not ~x.
    LogRedactor::setHomeFolder(QStringLiteral("/home/alice/"));
    EXPECT_EQ(LogRedactor::redactString(QStringLiteral("/home/alice/x")), QStringLiteral("~/x"));
}

}  // namespace
}  // namespace qv
