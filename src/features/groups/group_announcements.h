#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "core/sdk/html_text.h"  // stripHtmlTags, used on announcements

namespace qv {

// A group's announcements travel as one text: a JSON array of
// {id, content, publisherId, publisherName, publisherAvatar, publishedAt}
// maps, or (older groups) any other text standing for one announcement
// with the id "legacy", or the empty text for none.
QVariantList parseAnnouncements(const QString& stored);
// The text that stands for the announcements on the group info card.
QString announcementPreviewText(const QVariantMap& conversation);
// "今天 09:05", "昨天 23:59", "3月7日 14:30", "2023年3月7日"; empty for no
// time. now is the reference day (local time of its zone).
QString formatAnnouncementTime(const QVariant& publishedAt, const QDateTime& now);

}  // namespace qv
