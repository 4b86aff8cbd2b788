#pragma once

#include <QString>
#include <QVariantMap>
#include <exception>
#include <stdexcept>

#include "core/net/http_types.h"

namespace qv {

// The texts users see when a request or a connection fails. The transport's
// own descriptions (English, with offsets and port numbers) only go to the
// logs.
namespace error_text {
inline const QString network = QStringLiteral("网络错误");
inline const QString timeout = QStringLiteral("请求超时，请稍后重试");
inline const QString malformedAnswer = QStringLiteral("服务器返回格式异常");
inline const QString malformedData = QStringLiteral("服务器返回数据格式异常");
inline const QString sessionExpired = QStringLiteral("登录已过期，请重新登录");
inline const QString unknown = QStringLiteral("未知错误");
// A write this computer's disk refused for want of room.
inline const QString diskFull = QStringLiteral("磁盘空间不足，请清理磁盘后重试");
QString serverError(int status);  // "服务器错误 " and the status
// A label with a failure's own text after it ("保存失败: 磁盘已满") when that
// text is written for users, else the label alone ("保存失败" for "cannot
// write /home/..."); the description goes to the log either way.
QString labelled(const QString& label, const QString& description);
// A failure on the way that is neither an answer nor a transport failure
// (an exception): labelled("未知错误", its description).
QString unknownError(const QString& description);
}  // namespace error_text

// An answer that arrived but holds a value of the wrong type where the
// client needs one: the server's fault, not the client's.
class MalformedAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one mapping from a failure to what the interface shows:
// - an answer with a JSON map body: the server's "message" when it is
//   written for users, else "服务器错误 N" (an English message is a
//   developer's text: "Internal Server Error", "not a member");
// - an answer that could not be read: the malformed-answer text;
// - no answer: the time-out text for every kind of time-out, else the
//   network error text.
QString userFacingError(const HttpError& error);

// The same for a text that came from some layer (a result map's message, a
// WebSocket error, a forced-logout reason): a text meant for users (it is
// written in the interface's language) is kept, without the English
// wrappers "Unknown Error: " and "Exception: " that result maps put before
// it; an internal description is replaced, by the time-out text when it
// speaks of a time-out, else by fallback, and goes to the log.
QString userFacingErrorText(const QString& text, const QString& fallback = error_text::network);

// What a page shows for a failed result map: its "message" as
// userFacingErrorText keeps it; when that is no text for users, an answer
// that named a status ("statusCode") shows "服务器错误 N", as an answer
// without a message does, and anything else shows fallback.
QString userFacingResultMessage(const QVariantMap& result, const QString& fallback);

// True when text is written for users: it holds Chinese characters.
bool isUserFacingText(const QString& text);

}  // namespace qv
