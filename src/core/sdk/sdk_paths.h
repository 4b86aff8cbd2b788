#pragma once

#include <QString>

namespace qv {

// The platform folders as Qt paths. Each throws platform::PlatformError
// when the platform cannot name the folder.
QString supportDirectory();
QString temporaryDirectory();
QString cacheDirectory();
QString documentsDirectory();

}  // namespace qv
