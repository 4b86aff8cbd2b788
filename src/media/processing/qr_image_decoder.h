#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The text of the first QR or bar code in a picture file, or none (also for
// a file that is no picture). The picture is decoded at most 2048 pixels
// on its longer side, on a worker.
QCoro::Task<std::optional<QString>> decodeQrFromImageFile(QString path);

}  // namespace qv
