/*
 * Holds the announcement list of one group and the user's right to manage it. The list comes from
 * the map given to start, then from the stored row and from group events; the latter two pass
 * through applyStored, which also updates conversation_ and reports it. publish and
 * deleteAnnouncement just send a command, and the list changes when an event brings the new text.
 * close clears open_, which makes late rows and events have no effect.
 */
#include "features/groups/group_announcements_page_state.h"

#include <QPointer>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "features/groups/group_announcements.h"
#include "im/api/group_channel.h"
#include "features/groups/group_vocabulary.h"

namespace qv {

GroupAnnouncementsPageState::GroupAnnouncementsPageState(std::shared_ptr<GroupChannel> groups, QObject* parent)
    : QObject(parent), groups_(std::move(groups)) {}

void GroupAnnouncementsPageState::start(const QVariantMap& conversation, const QString& myUserId, RowLoader loader) {
    conversation_ = conversation;
    announcements_ = parseAnnouncements(group_fields::announcement(conversation_));
    open_ = true;
    // conversation_ and open_ must be set before this, because loadStored reads the id from one
    // and tests the other after its wait. start does not wait for the row and shows the map's text
    // meanwhile.
    if (loader) spawn(loadStored(std::move(loader)), QStringLiteral("group announcements load"));
    if (!myUserId.isEmpty()) {
        canManage_ = myUserId == group_fields::ownerId(conversation_) ||
                     group_fields::adminIds(conversation_).contains(myUserId);
        const QVariant cached = conversation_.value(QStringLiteral("_cached_members"));
        if (cached.typeId() == QMetaType::QVariantList) {
            for (const QVariant& m : cached.toList()) {
                if (m.typeId() == QMetaType::QVariantMap && memberUserId(m.toMap()) == myUserId) {
                    // The cached member entry overrides the owner and admin check in both
                    // directions: a user listed in adminIds whose cached role is 0 ends up unable
                    // to manage.
                    canManage_ = memberRole(m.toMap()) > 0;
                    break;
                }
            }
        }
    }
    Q_EMIT changed();
    // Without the SDK the page still shows its list, but receives no live updates.
    if (!ChatSdk::isInitialized()) return;
    subscription_ = groups_->onGroupEvent(this, [this](const QVariantMap& e) { onGroupEvent(e); });
}

void GroupAnnouncementsPageState::close() {
    open_ = false;
    QObject::disconnect(subscription_);
}

QCoro::Task<void> GroupAnnouncementsPageState::loadStored(RowLoader loader) {
    QPointer<GroupAnnouncementsPageState> self(this);
    const QString id = group_fields::id(conversation_);
    if (id.isEmpty()) co_return;
    try {
        auto load = loader(id);
        const std::optional<QVariantMap> row = co_await std::move(load);
        // self is tested first because open_ is a member and cannot be read once the object is
        // gone.
        if (!self || !open_ || !row) co_return;
        const QString stored = row->value(QStringLiteral("announcement")).toString();
        // An empty stored text is ignored, so it cannot erase the list from start. An event with
        // an empty text does clear the list.
        if (!stored.isEmpty()) applyStored(stored);
    } catch (const std::exception& e) {
        // A failed load leaves the current list in place. The object may be gone by now, so no
        // member is touched here.
        debugConsolePrint(QStringLiteral("[GroupAnnouncement] DB load error: ") + QString::fromUtf8(e.what()));
    }
}

void GroupAnnouncementsPageState::applyStored(const QString& stored) {
    announcements_ = parseAnnouncements(stored);
    conversation_.insert(QStringLiteral("announcement"), stored);
    Q_EMIT changed();
    Q_EMIT conversationUpdated(conversation_);
}

void GroupAnnouncementsPageState::onGroupEvent(const QVariantMap& event) {
    if (!open_) return;
    const QString type = event.value("type").toString();
    if (type != QLatin1String("group_announcement_updated") && type != QLatin1String("group_info_updated")) return;
    const QVariant data = event.value("data");
    if (data.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap d = data.toMap();
    // The subscription also delivers events of other groups, which must not replace this list.
    if (d.value("conversationId").toString() != group_fields::id(conversation_)) return;
    const QVariant a = d.value("announcement");
    // A group_info_updated event may carry no announcement; treating that as empty text would wipe
    // the list.
    if (a.typeId() != QMetaType::QString) return;
    applyStored(a.toString());
}

bool GroupAnnouncementsPageState::publish(const QString& text) {
    const QString content = stripHtmlTags(text);
    // The blank test runs on the stripped text, so input made up of tags alone is refused. Outer
    // spaces in accepted text are sent as they are.
    if (content.trimmed().isEmpty() || !ChatSdk::isInitialized()) return false;
    groups_->setAnnouncement(group_fields::id(conversation_), content);
    return true;
}

void GroupAnnouncementsPageState::deleteAnnouncement(const QString& announcementId) {
    if (!ChatSdk::isInitialized()) return;
    groups_->deleteAnnouncement(group_fields::id(conversation_), announcementId);
}

QString GroupAnnouncementsPageState::timeLine(const QVariant& publishedAt) const {
    // The reference time is built in the local zone, and formatAnnouncementTime takes its zone
    // from it.
    return formatAnnouncementTime(publishedAt, QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()));
}

bool GroupAnnouncementsPageState::canDelete(const QString& announcementId) const {
    // "legacy" is the id parseAnnouncements gives to plain text, which has no entry id of its own
    // to delete by.
    return canManage_ && !announcementId.isEmpty() && announcementId != QLatin1String("legacy");
}

}  // namespace qv
