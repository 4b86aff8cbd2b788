/*
 * Holds the process-wide event feed, made on first use and never deleted.
 */
#include "features/meetings/meeting_event_feed.h"

namespace qv::meetings {

MeetingEventFeed& MeetingEventFeed::instance() {
    static auto* feed = new MeetingEventFeed();
    return *feed;
}

}  // namespace qv::meetings
