/*
 * Answers the moments requests from plain fields and writes a short line for each into one shared
 * list, so a test can check the order across different kinds of request. Nothing links the fields:
 * accepting a like or publishing a moment leaves the timeline and the counts as they were, and a
 * test that wants to see an effect must set the field itself. QCoro tasks start running when
 * called, so an answer is taken at the call and later changes to the field show only in the next
 * one.
 */
#pragma once

// The moments server for tests: each call recorded by name and first
// argument ("like 5", "latest"), each answer the one the test set (by
// default: empty pages, nothing published, every change refused, no
// counts). Answers are copies: a member named in co_return is moved from
// by this compiler.

#include <QStringList>

#include "features/moments/moment_server.h"

namespace qv::test {

struct FakeMomentServer : MomentServer {
    MomentPage timeline;
    QList<Moment> userMoments;
    std::optional<QString> publishedId;
    // Answers addComment only; the parameter of the same name in deleteComment hides it there.
    std::optional<QString> commentId;
    // The answer of every yes-or-no change (likes, deletes, settings).
    bool changesAccepted = false;
    qint64 unread = 0;
    qint64 latest = 0;
    std::optional<QString> coverUrl;
    QVariantMap relation;
    QStringList calls;

    // The page number is recorded but doesn't select anything: pages 1 and 2 both get the same
    // timeline unless the test changes it between the calls.
    QCoro::Task<MomentPage> getTimeline(int page, int) override {
        calls << QStringLiteral("timeline %1").arg(page);
        co_return MomentPage(timeline);
    }
    QCoro::Task<QList<Moment>> getUserMoments(QString userId, int, int) override {
        calls << QStringLiteral("user ") + userId;
        co_return QList<Moment>(userMoments);
    }
    QCoro::Task<std::optional<QString>> publishMoment(QString content, QVariantList, QString,
                                                      std::optional<QVariantMap>,
                                                      std::optional<QVariantList>) override {
        calls << QStringLiteral("publish ") + content;
        co_return std::optional<QString>(publishedId);
    }
    QCoro::Task<bool> deleteMoment(QString momentId) override { return change(QStringLiteral("delete "), momentId); }
    QCoro::Task<bool> like(QString momentId) override { return change(QStringLiteral("like "), momentId); }
    QCoro::Task<bool> unlike(QString momentId) override { return change(QStringLiteral("unlike "), momentId); }
    QCoro::Task<std::optional<QString>> addComment(QString momentId, QString, std::optional<QString>) override {
        calls << QStringLiteral("comment ") + momentId;
        co_return std::optional<QString>(commentId);
    }
    QCoro::Task<bool> deleteComment(QString commentId) override {
        return change(QStringLiteral("uncomment "), commentId);
    }
    QCoro::Task<qint64> getUnreadCount() override {
        calls << QStringLiteral("unread");
        co_return unread;
    }
    // Leaves unread as it is, so a later getUnreadCount still gives the old number until the test
    // resets it.
    QCoro::Task<void> clearUnreadCount() override {
        calls << QStringLiteral("clear");
        co_return;
    }
    QCoro::Task<qint64> getLatestTimestamp() override {
        calls << QStringLiteral("latest");
        co_return latest;
    }
    QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) override {
        calls << QStringLiteral("cover ") + userId;
        co_return std::optional<QString>(coverUrl);
    }
    QCoro::Task<QVariantMap> getRelationSetting(QString userId) override {
        calls << QStringLiteral("relation ") + userId;
        co_return QVariantMap(relation);
    }
    // The two flags are not recorded: the line is "hide 7" for user 7 whichever way they are set.
    QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool, bool) override {
        return change(QStringLiteral("hide "), targetUserId);
    }
    QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) override {
        return change(QStringLiteral("privacy "), momentsVisibility);
    }

private:
    // The call text carries its own trailing space, so "like " and "5" give "like 5". The line is
    // added before the answer, so refused changes are listed as well.
    QCoro::Task<bool> change(QString call, QString argument) {
        calls << call + argument;
        co_return changesAccepted;
    }
};

}  // namespace qv::test
