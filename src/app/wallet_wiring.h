#pragma once

namespace qv::app {

// The wallet's pages under their agreed names, and the red-packet dialog the
// chat's red-packet cards open.
void registerWalletPages();

}  // namespace qv::app
