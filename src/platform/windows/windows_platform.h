#pragma once

#include <string>

#include "platform/executable_info.h"
#include "platform/platform_paths.h"

namespace qv::platform {

// The folders of a Windows user:
// - support:   <roaming AppData>\<company>\<product>
// - cache:     <local AppData>\<product>
// - documents: <Documents>\Quorvane
// - temporary: <GetTempPath2/GetTempPath>\quorvane-<user SID>, a folder only
//              the current user may enter (protected DACL)
// with company and product from the executable's version information (the
// executable's name when there is no product name). QUORVANE_HOME moves all
// of them under one root (support, cache, documents, tmp).
class WindowsPlatformPaths final : public PlatformPaths {
public:
    explicit WindowsPlatformPaths(ExecutableInfo& executable) : executable_(executable) {}

    std::string temporaryDirectory() override;
    std::string cacheDirectory() override;
    std::string documentsDirectory() override;
    std::string supportDirectory() override;

    // A text as one folder name: characters Windows refuses in names become
    // "_", leading and trailing blanks and trailing dots go, device names
    // (CON, NUL, COM1...) get a leading "_"; "", "." and ".." give "".
    static std::string folderName(const std::string& text);

private:
    ExecutableInfo& executable_;
};

}  // namespace qv::platform
