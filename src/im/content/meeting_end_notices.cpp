/*
 * Holds the process-wide notifier, built on the first call to instance().
 */
#include "im/content/meeting_end_notices.h"

namespace qv {

MeetingEndNotices& MeetingEndNotices::instance() {
    static MeetingEndNotices notices;
    return notices;
}

}  // namespace qv
