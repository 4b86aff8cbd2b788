#pragma once

// The client's folders as a test names them; a test may change one at any
// time (the Downloads folder going away, say).

#include <QString>
#include <optional>

#include "media/media_transfer_service.h"

namespace qv::test {

struct FakeClientFolders : ClientFolders {
    QString documentsPath;
    QString temporaryPath;
    std::optional<QString> downloadsPath;
    QString picturesPath;

    QString documents() override { return documentsPath; }
    QString temporary() override { return temporaryPath; }
    std::optional<QString> downloads() override { return downloadsPath; }
    QString pictures() override { return picturesPath; }
};

}  // namespace qv::test
