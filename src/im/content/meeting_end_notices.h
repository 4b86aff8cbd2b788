#pragma once

#include <QObject>
#include <QString>

namespace qv {

// Tells the views that show previews of meeting invitations that a meeting
// has become known as ended: a preview already on screen is not read again
// until its row changes for another reason, and would go on saying the
// meeting runs. The meetings service announces; UI thread.
class MeetingEndNotices : public QObject {
    Q_OBJECT
public:
    static MeetingEndNotices& instance();
    using QObject::QObject;

    void announce(const QString& meetingId) { Q_EMIT meetingEnded(meetingId); }

Q_SIGNALS:
    void meetingEnded(const QString& meetingId);
};

}  // namespace qv
