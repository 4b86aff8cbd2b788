/*
 * Asks the platform layer for its folders on each call and converts the answers from UTF-8
 * std::string to QString; nothing is cached or created here.
 */
#include "core/sdk/sdk_paths.h"

#include "platform/platform.h"

namespace qv {

using platform::Platform;

QString supportDirectory() { return QString::fromStdString(Platform::instance().paths().supportDirectory()); }
QString temporaryDirectory() { return QString::fromStdString(Platform::instance().paths().temporaryDirectory()); }
QString cacheDirectory() { return QString::fromStdString(Platform::instance().paths().cacheDirectory()); }
QString documentsDirectory() { return QString::fromStdString(Platform::instance().paths().documentsDirectory()); }

}  // namespace qv
