#pragma once

namespace qv::ui {
class PageServices;
}

namespace qv::app {

// The chat's media on an engine's page services: the object-storage
// uploads, the picture and video processing, the process's voice recorder
// and the private temporary folder.
void installChatMedia(ui::PageServices& services);

}  // namespace qv::app
