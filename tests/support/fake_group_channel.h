/*
 * Stands in for the group channel without sending anything. Command overrides pass their name and
 * arguments through record() into one shared list, which a test reads whole for the order across
 * commands or through argsOf() for one command. Events run the other way: listen() files a
 * listener under one of three separate lists, and the matching push method calls that list's
 * listeners synchronously. Commands never trigger events by themselves, so a test that expects a
 * reply has to push it.
 */
#pragma once

// A group channel that records each command with its arguments and hands
// the events a test pushes to the listeners whose context still lives.

#include <QList>
#include <QPointer>
#include <QVariant>

#include "im/api/group_channel.h"

namespace qv::test {

class FakeGroupChannel final : public GroupChannel {
public:
    struct Call {
        QString command;
        // Values in the order of the method's parameters, so setAdmin("g1", "u2", true) gives
        // "g1", "u2", true. A list of ids stays one nested entry.
        QVariantList args;
    };
    QList<Call> calls;

    // The arguments of each call of one command, oldest first.
    QList<QVariantList> argsOf(const QString& command) const {
        // Matches the name exactly, so a misspelt or never sent command gives an empty list. After
        // setMuteAll("g1", true), quitGroup("g1") and setMuteAll("g1", false), asking for
        // "setMuteAll" gives two entries, ending in true and then false.
        QList<QVariantList> out;
        for (const Call& call : calls) {
            if (call.command == command) out.append(call.args);
        }
        return out;
    }

    void pushGroupEvent(const QVariantMap& event) { push(events_, event); }
    void pushGroupRead(const QVariantMap& data) { push(reads_, data); }
    void pushGroupSettings(const QVariantMap& data) { push(settings_, data); }

    // Subscribing leaves no entry in the recorded calls.
    QMetaObject::Connection onGroupEvent(QObject* ctx, Listener listener) override {
        return listen(events_, ctx, std::move(listener));
    }
    QMetaObject::Connection onGroupRead(QObject* ctx, Listener listener) override {
        return listen(reads_, ctx, std::move(listener));
    }
    QMetaObject::Connection onGroupSettings(QObject* ctx, Listener listener) override {
        return listen(settings_, ctx, std::move(listener));
    }

    void createGroup(QString name, QStringList memberIds, std::optional<QString> avatarUrl, int joinMode,
                     int maxMembers) override {
        // An absent avatar still takes its place, so joinMode is at index 3 and maxMembers at
        // index 4 either way.
        record("createGroup", {name, memberIds, optional(avatarUrl), joinMode, maxMembers});
    }
    void searchGroups(QString keyword) override { record("searchGroups", {keyword}); }
    void applyJoin(QString c, QString message) override { record("applyJoin", {c, message}); }
    void requestMembers(QString c) override { record("requestMembers", {c}); }
    void requestJoinRequests(QString c) override { record("requestJoinRequests", {c}); }
    void updateGroup(QString c, std::optional<QString> name, std::optional<QString> avatarUrl) override {
        record("updateGroup", {c, optional(name), optional(avatarUrl)});
    }
    void updateMyNickname(QString c, std::optional<QString> nickname) override {
        record("updateMyNickname", {c, optional(nickname)});
    }
    void updateRemark(QString c, std::optional<QString> remark) override {
        record("updateRemark", {c, optional(remark)});
    }
    void setAnnouncement(QString c, QString content) override { record("setAnnouncement", {c, content}); }
    void deleteAnnouncement(QString c, QString id) override { record("deleteAnnouncement", {c, id}); }
    void setSavedToContacts(QString c, bool save) override { record("setSavedToContacts", {c, save}); }
    void setHistoryVisible(QString c, bool visible) override { record("setHistoryVisible", {c, visible}); }
    void setMuteAll(QString c, bool mute) override { record("setMuteAll", {c, mute}); }
    void setBlockLinks(QString c, bool block) override { record("setBlockLinks", {c, block}); }
    void setJoinMode(QString c, int mode) override { record("setJoinMode", {c, mode}); }
    void setAddFriendMode(QString c, int mode) override { record("setAddFriendMode", {c, mode}); }
    void inviteMembers(QString c, QStringList ids) override { record("inviteMembers", {c, ids}); }
    void transferOwner(QString c, QString owner) override { record("transferOwner", {c, owner}); }
    void setAdmin(QString c, QString target, bool isAdmin) override { record("setAdmin", {c, target, isAdmin}); }
    void muteMember(QString c, QString target, bool mute) override { record("muteMember", {c, target, mute}); }
    void kickMember(QString c, QString target) override { record("kickMember", {c, target}); }
    void kickInactive(QString c, QStringList ids) override { record("kickInactive", {c, ids}); }
    void approveJoin(QString requestId) override { record("approveJoin", {requestId}); }
    void rejectJoin(QString requestId) override { record("rejectJoin", {requestId}); }
    void quitGroup(QString c) override { record("quitGroup", {c}); }
    void disbandGroup(QString c) override { record("disbandGroup", {c}); }

private:
    struct Subscriber {
        // Turns null when the context is destroyed, which is what ends a subscription here.
        QPointer<QObject> ctx;
        Listener listener;
    };

    // Absent text becomes an invalid QVariant while empty text stays a valid one, so a test can
    // tell "not given" from "set to empty" through isValid().
    static QVariant optional(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

    void record(const char* command, QVariantList args) { calls.append({QString::fromLatin1(command), args}); }

    // The returned connection is empty, so disconnecting it does not remove the listener. A null
    // context is accepted, but its listener is never called.
    static QMetaObject::Connection listen(QList<Subscriber>& list, QObject* ctx, Listener listener) {
        list.append({QPointer<QObject>(ctx), std::move(listener)});
        return {};
    }

    static void push(const QList<Subscriber>& list, const QVariantMap& map) {
        // Walks a copy, because a listener may subscribe again while it runs and the append would
        // otherwise disturb the loop. Such a newcomer first hears the next push. The context is
        // checked right before each call, so a listener destroyed by an earlier one is skipped.
        for (const Subscriber& s : QList<Subscriber>(list)) {
            if (s.ctx) s.listener(map);
        }
    }

    QList<Subscriber> events_;
    QList<Subscriber> reads_;
    QList<Subscriber> settings_;
};

}  // namespace qv::test
