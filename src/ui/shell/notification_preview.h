#pragma once

#include <QString>
#include <functional>

namespace qv::ui {

// Whether a meeting is known to have ended (the meetings service's answer;
// false while none is bound).
using MeetingEndedCheck = std::function<bool(const QString& meetingId)>;

// The one-line preview of a message for desktop toasts and the in-app
// banner: bracketed tags for media, cards and notices, the text itself
// (cut at 50 characters) otherwise.
QString notificationPreviewText(int contentType, const QString& content, const MeetingEndedCheck& isMeetingEnded = {});
// The per-type part of that rule for every type but meeting cards.
QString notificationContentText(int contentType, const QString& content);
// The banner draws its leading tag in red: money and notices.
bool isHighlightedPreview(int contentType, const QString& preview);

}  // namespace qv::ui
