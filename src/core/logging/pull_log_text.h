#pragma once

#include <QString>
#include <QVariant>

// What the log pull's files share.
namespace qv::pull_log {

// A line on the debug console, marked as the log pull's.
void print(const QString& text);
// The text form of any JSON value; absent or null gives the empty text.
QString textForm(const QVariant& v);

}  // namespace qv::pull_log
