#pragma once

#include <QString>

#include "im/content/content_types.h"

namespace qv::ui {

// The one-line preview of a message for desktop toasts and the in-app
// banner: bracketed tags for media, cards and notices, the text itself
// (cut at 50 characters) otherwise. A meeting invitation says whether its
// meeting runs as meetings know it, the same as the chat list.
QString notificationPreviewText(int contentType, const QString& content, MeetingStates& meetings);
// The per-type part of that rule for every type but meeting cards.
QString notificationContentText(int contentType, const QString& content);
// The banner draws its leading tag in red: money and notices.
bool isHighlightedPreview(int contentType, const QString& preview);

}  // namespace qv::ui
