#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "core/net/http_types.h"

namespace qv {

// The answer of every REST wrapper: a map with "success" (bool), "message",
// and "data" on success or "code" and "statusCode" on failure.
using ApiResultMap = QVariantMap;

// A failed call as an ApiResultMap (keys "success", "message", "code",
// "statusCode", always present):
// - no answer, an answer that could not be read, or a request cancelled
//   because the account changed: userFacingError's text (the transport's
//   own description goes to the log); code and statusCode null;
// - an answer whose body is a map: its "message" (else "服务器错误 " and the
//   status), its "code" as text (else null), and the status;
// - any other body: "服务器错误 " and the status, code null, the status.
ApiResultMap apiErrorResult(const HttpError& error);
ApiResultMap apiErrorResultChecked(const HttpError& error);  // after the SDK guard

// An answer of the wrong shape (a list or a text where a JSON object
// belongs): {"success": false, "message": "服务器返回格式异常"}; the
// description goes to the log.
ApiResultMap malformedAnswerResult(const QString& description);

// {"success": false, "message": "Unknown Error: " + description}.
ApiResultMap unknownErrorResult(const QString& description);

// "a text", "a list", "empty", ... for failure texts about a body.
QString describeBodyType(const QVariant& body);

}  // namespace qv
