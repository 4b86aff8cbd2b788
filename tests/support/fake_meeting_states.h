#pragma once

// A fake of what the previews know of the meetings: the ids the test names
// as ended, each question recorded.

#include <QSet>
#include <QStringList>

#include "im/content/content_types.h"

namespace qv::test {

class FakeMeetingStates final : public MeetingStates {
public:
    QSet<QString> ended;
    QStringList asked;

    bool isEnded(const QString& meetingId) override {
        asked << meetingId;
        return ended.contains(meetingId);
    }
};

}  // namespace qv::test
