#include "core/logging/file_sink.h"

namespace qv {

FileSink& FileSink::instance() {
    static FileSink* sink = new FileSink();  // lives for the process
    return *sink;
}

FileLogService& FileLogService::instance() {
    static FileLogService* service = new FileLogService();  // lives for the process
    return *service;
}

}  // namespace qv
