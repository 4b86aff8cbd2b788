#include "im/api/feature_hook_records.h"

#include "core/sdk/payload_readers.h"
#include "im/api/hook_defaults.h"

namespace qv {

namespace {

using namespace hook_defaults;

}  // namespace

#define QV_FEATURE_HOOK_SLOT(T)         \
    std::optional<T>& T::slot() {       \
        static std::optional<T> record; \
        return record;                  \
    }

QV_FEATURE_HOOK_SLOT(GroupHooks)
QV_FEATURE_HOOK_SLOT(GroupStoreHooks)
QV_FEATURE_HOOK_SLOT(ConversationBriefsHook)

#undef QV_FEATURE_HOOK_SLOT

void clearFeatureHookRecordsForTests() {
    GroupHooks::slot().reset();
    GroupStoreHooks::slot().reset();
    ConversationBriefsHook::slot().reset();
}

GroupHooks GroupHooks::current() {
    GroupHooks h = slot().value_or(GroupHooks{});
    fill(h.groupEvents, noStream<QVariantMap>());
    fill(h.groupReadEvents, noStream<QVariantMap>());
    fill(h.groupSettingsEvents, noStream<QVariantMap>());
    fill(h.createGroup, [](QString, QStringList, std::optional<QString>, int, int) {});
    fill(h.searchGroups, [](QString) {});
    fill(h.applyJoin, [](QString, QString) {});
    fill(h.getGroupMembers, [](QString) {});
    fill(h.getJoinRequests, [](QString) {});
    fill(h.updateGroup, [](QString, std::optional<QString>, std::optional<QString>) {});
    fill(h.updateMyNickname, [](QString, std::optional<QString>) {});
    fill(h.updateRemark, [](QString, std::optional<QString>) {});
    fill(h.setAnnouncement, [](QString, QString) {});
    fill(h.deleteAnnouncement, [](QString, QString) {});
    fill(h.saveToContacts, [](QString, bool) {});
    fill(h.setHistoryVisible, [](QString, bool) {});
    fill(h.setMuteAll, [](QString, bool) {});
    fill(h.setBlockLinks, [](QString, bool) {});
    fill(h.setJoinMode, [](QString, int) {});
    fill(h.setAddFriendMode, [](QString, int) {});
    fill(h.unused, [] {});
    fill(h.invite, [](QString, QStringList) {});
    fill(h.transferOwner, [](QString, QString) {});
    fill(h.setAdmin, [](QString, QString, bool) {});
    fill(h.muteMember, [](QString, QString, bool) {});
    fill(h.kick, [](QString, QString) {});
    fill(h.kickInactive, [](QString, QStringList) {});
    fill(h.approveJoin, [](QString) {});
    fill(h.rejectJoin, [](QString) {});
    fill(h.quit, [](QString) {});
    fill(h.disband, [](QString) {});
    return h;
}

GroupStoreHooks GroupStoreHooks::current() {
    GroupStoreHooks h = slot().value_or(GroupStoreHooks{});
    fill(h.getSavedGroups, [] { return value(QVariantList()); });
    fill(h.getGroupMembers, [](QString) { return value(QVariantList()); });
    fill(h.saveGroupMembers, [](QString, QVariantList) { return nothing(); });
    fill(h.getGroupReadMap, [](QString) { return value(QMap<QString, qint64>()); });
    return h;
}

ConversationBriefsHook ConversationBriefsHook::current() {
    ConversationBriefsHook h = slot().value_or(ConversationBriefsHook{});
    fill(h.load, [] { return value(QList<ConversationBrief>()); });
    return h;
}

}  // namespace qv
