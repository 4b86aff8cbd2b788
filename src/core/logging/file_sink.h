#pragma once

#include "core/logging/log_file_writer.h"

namespace qv {

// The daily files of ImLogger. Its init needs the SDK configuration; the
// boot wire-up runs it once before the level is restored.
class FileSink : public LogFileWriter {
public:
    static FileSink& instance();

    explicit FileSink(std::function<QString()> folder = defaultLogFolder)
        : LogFileWriter(Options{QStringLiteral("FileSink"), true, std::move(folder)}) {}
};

// The twin of FileSink for SdkLogger: the same files; its first write runs
// its init, which needs no SDK configuration.
class FileLogService : public LogFileWriter {
public:
    static FileLogService& instance();

    explicit FileLogService(std::function<QString()> folder = defaultLogFolder)
        : LogFileWriter(Options{QStringLiteral("FileLogService"), false, std::move(folder)}) {}
};

}  // namespace qv
