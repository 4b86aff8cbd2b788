#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

// The typed answer of a friend action.
struct ActionResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QVariantMap> data;

    // success only for a "success" that is exactly true; data only when it
    // is a map.
    static ActionResult fromReply(const QVariantMap& reply);
    // {"success", "message", "data"}; absent values as null.
    QVariantMap toMap() const;
};

// The typed answer of the friend check.
struct FriendCheckResult {
    bool success = false;
    bool isFriend = false;
    // A "blockedAt" that is present and not null, whatever its value.
    bool blocked = false;
    std::optional<QString> conversationId;

    static FriendCheckResult fromResponse(const QVariantMap& reply);
};

// True only for a boolean true: a reply's "true" string or 1 does not count.
bool exactlyTrue(const QVariant& value);

// {"success": false, "message": "Unknown Error: " + text}.
QVariantMap resultMapFromError(const QString& text);
// {"success": true, "data": value}.
QVariantMap resultMapFromData(const QVariant& value);

// The text of a failure that screens show after "Unknown Error: ".
class FriendError : public std::exception {
public:
    explicit FriendError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& text() const { return text_; }

private:
    QString text_;
    QByteArray utf8_;
};

}  // namespace qv
