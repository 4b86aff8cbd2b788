#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace qv::db {

// Readers of outside maps as the store writes them into rows.

// The value of the camelCase key, else (missing or null) of the snake_case one.
QVariant pickValue(const QVariantMap& map, const char* camel, const char* snake);
// The same with ready keys (no conversion per lookup, for hot paths).
QVariant pickValue(const QVariantMap& map, const QString& camel, const QString& snake);

// 1 for the boolean true or a non-zero integer (a real with an integral
// value counts as an integer: JSON numbers may arrive as doubles); else 0.
// Texts are not read: "1" gives 0.
int flagValue(const QVariant& value);

// Null stays null; anything else becomes its text.
QVariant textOrNull(const QVariant& value);

// A map or a list as compact JSON text.
QString toJsonText(const QVariant& value);

// "%" + keyword + "%" for LIKE ... ESCAPE '\': the keyword's own '%', '_'
// and '\' are matched literally.
QString containsPattern(const QString& keyword);
inline constexpr const char* kLikeEscape = " ESCAPE '\\'";

// Text of the exception being handled, for logs.
QString currentErrorText();

}  // namespace qv::db
