#pragma once

#include <QString>

namespace qv {

// The bundled local server can run on another port than the one the build
// names: a second server beside a first, or one per app test so that the
// tests run side by side. QUORVANE_SERVER ("127.0.0.1:18600", loopback
// only) moves every built-in address that points at the bundled server to
// that port, and its real-time side to the next port, as the server itself
// listens. Any other address, and every address when the variable is unset
// or names no loopback host and port, comes back as it is.
QString withLocalServerAddress(const QString& builtIn);

}  // namespace qv
