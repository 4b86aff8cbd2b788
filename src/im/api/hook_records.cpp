#include "im/api/hook_records.h"

namespace qv {

void clearHookRecordsForTests() {}

}  // namespace qv
