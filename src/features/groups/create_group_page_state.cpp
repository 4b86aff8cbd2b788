/*
 * Runs the form for creating a group: the friend filter, the ticked members and the request
 * itself. start opens the page and subscribes to two streams, and submit does nothing until then.
 * submit checks the input, sends the request and sets creating_, which is cleared by a success
 * event, a matching error event or the timeout. The setters and handlers share one changed signal,
 * so a single emission refreshes every bound property.
 */
#include "features/groups/create_group_page_state.h"

#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "im/api/group_channel.h"

namespace qv {

namespace {

// Falls back to the second key when the first is missing or null. A first key holding an empty
// string is kept: {"displayName": "", "name": "Li"} does not give "Li".
QString createFriendText(const QVariantMap& f, const char* a, const char* b) {
    const QVariant v = f.contains(QLatin1String(a)) && !f.value(QLatin1String(a)).isNull() ? f.value(QLatin1String(a))
                                                                                           : f.value(QLatin1String(b));
    return toStringOrEmpty(v);
}

}  // namespace

// transport_ is never null after this, so start and submit use it without a check. groups_ gets no
// such substitute and must be valid before either uses it.
CreateGroupPageState::CreateGroupPageState(std::shared_ptr<GroupChannel> groups,
                                           std::shared_ptr<ChatTransport> transport, QObject* parent)
    : QObject(parent),
      transport_(transport ? std::move(transport) : std::make_shared<NoChatTransport>()),
      groups_(std::move(groups)) {}

void CreateGroupPageState::setFriends(const QVariantList& friends) {
    friends_ = friends;
    Q_EMIT changed();
}

void CreateGroupPageState::setGroupName(const QString& name) {
    // The limit counts UTF-16 units, so 25 Latin letters are cut to the first 20. Outer spaces
    // stay while typing and are trimmed in submit.
    groupName_ = name.left(kMaxNameLength);
    Q_EMIT changed();
}

void CreateGroupPageState::setSearchQuery(const QString& text) {
    // Trimming makes a query of spaces count as empty, which shows every friend.
    searchQuery_ = text.trimmed();
    Q_EMIT changed();
}

void CreateGroupPageState::setJoinMode(int mode) {
    // A mode outside 0 to 2 falls back to 0, so 3 becomes 0.
    joinMode_ = mode >= 0 && mode <= 2 ? mode : 0;
    Q_EMIT changed();
}

QVariantList CreateGroupPageState::visibleFriends() const {
    QVariantList out;
    const QString q = searchQuery_.toLower();
    for (const QVariant& v : friends_) {
        const QVariantMap f = v.toMap();
        const QString name = createFriendText(f, "displayName", "name");
        // The match is on the shown name, ignoring case. Filtering does not touch selected_, so a
        // ticked friend who is hidden here is still sent by submit.
        if (!q.isEmpty() && !name.toLower().contains(q)) continue;
        const QString id = createFriendText(f, "userId", "id");
        out.append(QVariantMap{{"userId", id},
                               {"name", name},
                               {"avatar", createFriendText(f, "avatarUrl", "avatar")},
                               {"selected", selected_.contains(id)}});
    }
    return out;
}

void CreateGroupPageState::start() {
    if (!ChatSdk::isInitialized()) return;
    open_ = true;
    subscription_ = groups_->onGroupEvent(this, [this](const QVariantMap& e) { onGroupEvent(e); });
    // Refusals come as "error" events on the message stream, not as group
    // events.
    errors_ = transport_->messageEvents(this, [this](const QVariantMap& e) { onServerError(e); });
}

void CreateGroupPageState::close() {
    open_ = false;
    // Without this the timeout message could still appear after the page closed. A request already
    // sent is not recalled.
    timeout_.cancel();
    QObject::disconnect(subscription_);
    QObject::disconnect(errors_);
}

void CreateGroupPageState::toggle(const QString& memberId) {
    if (memberId.isEmpty()) return;
    // removeOne returns false when the id was not ticked, and it is then added at the end. Ticking
    // A, B and then A leaves B; ticking A again gives B, A.
    if (!selected_.removeOne(memberId)) selected_.append(memberId);
    Q_EMIT changed();
}

void CreateGroupPageState::submit() {
    if (!open_) return;
    const QString name = groupName_.trimmed();
    if (name.isEmpty()) {
        Q_EMIT toast(QStringLiteral("warning"), QStringLiteral("请输入群名称"));
        return;
    }
    if (selected_.isEmpty()) {
        Q_EMIT toast(QStringLiteral("warning"), QStringLiteral("请至少选择一个成员"));
        return;
    }
    if (creating_) {
        Q_EMIT toast(QStringLiteral("warning"), QStringLiteral("正在创建群聊，请稍候"));
        return;
    }
    // A command sent while the connection is down is dropped: say so
    // instead of waiting for an answer that cannot come.
    if (!transport_->isConnected()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("网络未连接，创建群聊失败"));
        return;
    }
    groups_->createGroup(name, selected_, std::nullopt, joinMode_, GroupChannel::defaultMaxMembers);
    creating_ = true;
    // The timeout ends just the local wait, so the user can press again; it does not cancel the
    // request at the server.
    timeout_ = Clock::instance().singleShot(kCreateTimeoutMs, [this] {
        creating_ = false;
        Q_EMIT changed();
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("创建群聊超时，请重试"));
    });
    Q_EMIT changed();
}

void CreateGroupPageState::onServerError(const QVariantMap& event) {
    // Requiring creating_ keeps a refusal that comes after the timeout from being announced as a
    // second failure. The requestType test leaves errors of other commands alone.
    if (!open_ || !creating_ || toStringOrEmpty(event.value(QStringLiteral("type"))) != QLatin1String("error") ||
        toStringOrEmpty(event.value(QStringLiteral("requestType"))) != QLatin1String("create_group")) {
        return;
    }
    creating_ = false;
    timeout_.cancel();
    Q_EMIT changed();
    const QString message = toStringOrEmpty(event.value(QStringLiteral("message"))).trimmed();
    Q_EMIT toast(QStringLiteral("error"), message.isEmpty() ? QStringLiteral("创建群聊失败") : message);
}

void CreateGroupPageState::onGroupEvent(const QVariantMap& event) {
    // creating_ is not required here: a success that arrives after the timeout still emits
    // groupCreated.
    if (!open_ || event.value("type").toString() != QLatin1String("create_group_success")) return;
    creating_ = false;
    timeout_.cancel();
    Q_EMIT changed();
    Q_EMIT groupCreated(QVariantMap{{"id", toStringOrEmpty(event.value("conversationId"))},
                                    {"type", 1},
                                    {"name", toStringOrEmpty(event.value("name"))},
                                    {"avatar", toStringOrEmpty(event.value("avatarUrl"))}});
    Q_EMIT toast(QStringLiteral("success"), QStringLiteral("群聊创建成功"));
}

}  // namespace qv
