#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Real-number preferences ("fontSizeScale", "jiankong.tracesSampleRate").
// The preferences store holds texts, integers, booleans and lists, so a real
// number is kept as its shortest exact decimal text; a stored text that is
// not a number reads as absent.
QCoro::Task<std::optional<double>> prefsGetReal(QString key);
QCoro::Task<void> prefsSetReal(QString key, double value);

}  // namespace qv
