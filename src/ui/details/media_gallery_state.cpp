/*
 * Pages a conversation's pictures and videos out of the message store and shapes them into month
 * headers and rows of cells. loadPage() appends to entries_ and moves the cursor beforeSeq_, then
 * rebuildRows() lays out all entries again and lets the row model work out the difference. A cell
 * carries its position in entries_, which viewerIndexOf() translates into a position among the
 * viewer's items. Opening a message in the chat first looks up its sequence id and then asks for
 * the jump by signal.
 */
#include "ui/details/media_gallery_state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/api/message_store.h"
#include "ui/kit/page_services.h"

namespace qv::ui {

namespace {

// Counts a running coroutine for as long as its frame lives. The shared counter stays valid when
// the task outlives the page.
struct GalleryTaskMark {
    explicit GalleryTaskMark(std::shared_ptr<int> counter) : counter_(std::move(counter)) { ++*counter_; }
    ~GalleryTaskMark() { --*counter_; }
    GalleryTaskMark(const GalleryTaskMark&) = delete;
    GalleryTaskMark& operator=(const GalleryTaskMark&) = delete;
    std::shared_ptr<int> counter_;
};

// Reads the content's keys in order; false at the first of the wrong type
// (what was read before stays).
bool readGalleryContent(const QJsonObject& o, MediaGalleryEntry& e) {
    // A missing or null key is no error and leaves the field as it was; only a value of another
    // type makes the read fail.
    auto text = [&](const char* key, QString& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return true;
        if (!v.isString()) return false;
        out = v.toString();
        return true;
    };
    if (!text("url", e.url)) return false;
    // The newer-looking choice depends on presence, not content: an empty "thumbnailUrl" still
    // wins over a filled "thumbnail".
    const bool hasThumbnailUrl =
        o.contains(QLatin1String("thumbnailUrl")) && !o.value(QLatin1String("thumbnailUrl")).isNull();
    if (!text(hasThumbnailUrl ? "thumbnailUrl" : "thumbnail", e.thumbnailUrl)) return false;
    // Read before ext and mime, because both fall back to the values inside this object when the
    // outer ones are empty.
    const QJsonValue enc = o.value(QLatin1String("encrypted"));
    if (!enc.isUndefined() && !enc.isNull()) {
        if (!enc.isObject()) return false;
        e.encrypted = enc.toObject().toVariantMap();
    }
    if (!text("ext", e.ext)) return false;
    if (e.ext.isEmpty()) e.ext = toStringOrEmpty(e.encrypted.value(QStringLiteral("ext")));
    if (!text("mime", e.mime)) return false;
    if (e.mime.isEmpty()) e.mime = toStringOrEmpty(e.encrypted.value(QStringLiteral("mime")));
    return true;
}

}  // namespace

// Empty fields are left out, so a reader can test for the key alone; only url is put in
// regardless.
QVariantMap MediaGalleryEntry::mediaMap() const {
    QVariantMap m{{QStringLiteral("url"), url}};
    if (!thumbnailUrl.isEmpty()) m.insert(QStringLiteral("thumbnailUrl"), thumbnailUrl);
    if (!ext.isEmpty()) m.insert(QStringLiteral("ext"), ext);
    if (!mime.isEmpty()) m.insert(QStringLiteral("mime"), mime);
    if (!encrypted.isEmpty()) m.insert(QStringLiteral("encrypted"), encrypted);
    return m;
}

std::optional<MediaGalleryEntry> mediaGalleryEntryFromRow(const QVariantMap& row) {
    MediaGalleryEntry e;
    e.contentType = static_cast<int>(toIntOr(row.value(QStringLiteral("content_type")), MessageContentType::text));
    e.seqId = toIntOr(row.value(QStringLiteral("seq_id")), 0);
    e.createdAt = toIntOr(row.value(QStringLiteral("created_at")), 0);
    e.messageId = toStringOrEmpty(row.value(QStringLiteral("id")));
    const QString raw = toStringOrEmpty(row.value(QStringLiteral("content")));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8(), &error);
    const bool complete =
        error.error == QJsonParseError::NoError && doc.isObject() && readGalleryContent(doc.object(), e);
    // Content that is not a JSON object may be a bare address, which becomes the url. An object
    // with a wrong type further on keeps what was read: a good url followed by a numeric ext still
    // gives an entry.
    if (!complete) {
        e.mime.clear();
        if (raw.startsWith(QLatin1String("http"))) e.url = raw;
    }
    // Without a url there is nothing to show, so the row gives no entry.
    if (e.url.isEmpty()) return std::nullopt;
    return e;
}

QString galleryMonthLabel(qint64 createdAtMs, qint64 nowMs) {
    // A time of zero or below gives an empty label, and such entries share one group with a blank
    // header.
    if (createdAtMs < 1) return {};
    const QDate date = QDateTime::fromMSecsSinceEpoch(createdAtMs).date();
    const int thisYear = QDateTime::fromMSecsSinceEpoch(nowMs).date().year();
    const QString month = QString::number(date.month()) + QStringLiteral("月");
    // The year appears only when it is not the current one: with 2024 as this year, its March
    // gives "3月" and December 2023 gives "2023年12月". Both dates are taken in local time.
    return date.year() == thisYear ? month : QString::number(date.year()) + QStringLiteral("年") + month;
}

ConversationMediaGalleryState::ConversationMediaGalleryState(QObject* parent)
    : ConversationMediaGalleryState(std::make_shared<NoMessageStore>(), std::make_shared<AppToasts>(), parent) {}

ConversationMediaGalleryState::ConversationMediaGalleryState(std::shared_ptr<MessageHistory> history,
                                                             std::shared_ptr<Toasts> toasts, QObject* parent)
    : QObject(parent),
      history_(std::move(history)),
      toasts_(std::move(toasts)),
      rows_({"key", "kind", "label", "cells"}, this) {}

void ConversationMediaGalleryState::classBegin() {
    if (auto history = serviceOf(&PageServices::messages, nullptr, this)) history_ = std::move(history);
}

void ConversationMediaGalleryState::setConversationId(const QString& id) {
    if (id == conversationId_) return;
    conversationId_ = id;
    Q_EMIT changed();
}

void ConversationMediaGalleryState::start() { loadMedia(); }

void ConversationMediaGalleryState::loadMedia() {
    if (!hasMore_) return;
    // Set before the task is made, since a QCoro task runs at once up to its first real wait; a
    // read that is ready immediately would otherwise have its reset of loading_ overwritten.
    loading_ = true;
    Q_EMIT changed();
    spawn(loadPage(conversationId_, beforeSeq_), QStringLiteral("gallery page"));
}

void ConversationMediaGalleryState::onScrollEnd(double position, double maxExtent) {
    // Scroll events arrive in quick succession near the end, and loading_ keeps them from asking
    // for the same page again.
    if (position >= maxExtent - kLoadMoreWithinPx && !loading_ && hasMore_) loadMedia();
}

QCoro::Task<void> ConversationMediaGalleryState::loadPage(QString conversationId, std::optional<qint64> before) {
    const QPointer<ConversationMediaGalleryState> self(this);
    const GalleryTaskMark mark(inFlight_);
    ++pagesRequested_;
    QVariantList rows;
    bool failed = false;
    try {
        auto read = history_->getMessagesByContentTypes(
            conversationId, before, QList<int>{MessageContentType::picture, MessageContentType::video}, kPageSize);
        rows = co_await std::move(read);
    } catch (...) {
        failed = true;
    }
    // Until this check only locals are touched after the wait, because the page may have been
    // deleted meanwhile.
    if (!self) co_return;
    if (failed) {
        // What is shown stays; hasMore stays too, so the next scroll to the
        // end asks again.
        loading_ = false;
        Q_EMIT changed();
        toasts_->show(QStringLiteral("图片与视频加载失败"));
        co_return;
    }
    for (const QVariant& row : rows) {
        if (auto entry = mediaGalleryEntryFromRow(row.toMap())) entries_.append(*entry);
    }
    loading_ = false;
    // Counts the rows read, not the entries made, so unreadable rows in a full page do not end the
    // paging. When the last page is exactly full, one more read returns nothing and ends it.
    hasMore_ = rows.size() >= kPageSize;
    // The last row is the cursor even if it gave no entry, which relies on it being the oldest of
    // the page. An empty page leaves the cursor alone.
    if (!rows.isEmpty()) beforeSeq_ = toIntOr(rows.last().toMap().value(QStringLiteral("seq_id")), 0);
    rebuildRows();
    Q_EMIT changed();
}

void ConversationMediaGalleryState::rebuildRows() {
    const qint64 now = Clock::instance().nowMs();
    QStringList labels;
    QHash<QString, QList<int>> groups;
    for (int i = 0; i < entries_.size(); ++i) {
        const QString label = galleryMonthLabel(entries_.at(i).createdAt, now);
        // A QHash has no order, so labels remembers the months as they first appear and the
        // sections follow the entries.
        if (!groups.contains(label)) labels.append(label);
        groups[label].append(i);
    }
    QList<QVariantMap> rows;
    for (int s = 0; s < labels.size(); ++s) {
        const QString& label = labels.at(s);
        // Keys are built from positions, such as "h:0" and "c:0:1". Entries are only appended, so
        // earlier keys stay the same and the model keeps those rows; a half-filled last row gains
        // cells under its old key.
        rows.append({{"key", QStringLiteral("h:%1").arg(s)}, {"kind", QStringLiteral("header")}, {"label", label}});
        const QList<int>& indexes = groups.value(label);
        // With four cells per row, ten entries would give rows of 4, 4 and 2.
        for (int r = 0; r * kCellsPerRow < indexes.size(); ++r) {
            QVariantList cells;
            for (int c = r * kCellsPerRow; c < indexes.size() && c < (r + 1) * kCellsPerRow; ++c) {
                const MediaGalleryEntry& e = entries_.at(indexes.at(c));
                // A video has a thumbnail when either a plain or an encrypted one is named; a
                // picture counts as its own.
                const bool cipherThumb =
                    !toStringOrEmpty(e.encrypted.value(QStringLiteral("cipherThumbUrl"))).isEmpty();
                cells.append(QVariantMap{{"index", indexes.at(c)},
                                         {"url", e.url},
                                         {"isVideo", e.isVideo()},
                                         {"hasThumbnail", !e.isVideo() || !e.thumbnailUrl.isEmpty() || cipherThumb},
                                         {"media", e.mediaMap()}});
            }
            rows.append({{"key", QStringLiteral("c:%1:%2").arg(s).arg(r)},
                         {"kind", QStringLiteral("cells")},
                         {"label", label},
                         {"cells", cells}});
        }
    }
    rows_.setRows(rows);
}

QVariantList ConversationMediaGalleryState::viewerItems() const {
    QVariantList items;
    for (const MediaGalleryEntry& e : entries_) {
        // Entries of other types are skipped, so a position in this list can be lower than the one
        // in entries_.
        if (e.contentType != MessageContentType::picture && e.contentType != MessageContentType::video) continue;
        QVariantMap item = e.mediaMap();
        item.insert(QStringLiteral("isVideo"), e.isVideo());
        item.insert(QStringLiteral("messageId"), e.messageId);
        items.append(item);
    }
    return items;
}

int ConversationMediaGalleryState::viewerIndexOf(int entryIndex) const {
    if (entryIndex < 0 || entryIndex >= entries_.size()) return -1;
    const MediaGalleryEntry& tapped = entries_.at(entryIndex);
    if (tapped.contentType != MessageContentType::picture && tapped.contentType != MessageContentType::video) return -1;
    const QVariantList items = viewerItems();
    for (int i = 0; i < items.size(); ++i) {
        // Matched by url because the two lists may be numbered differently. Entries that share a
        // url all lead to the first of them.
        if (items.at(i).toMap().value(QStringLiteral("url")).toString() == tapped.url) return i;
    }
    return 0;
}

void ConversationMediaGalleryState::openInChat(const QString& messageId) {
    if (messageId.isEmpty() || conversationId_.isEmpty()) return;
    spawn(lookUpAndOpen(conversationId_, messageId), QStringLiteral("gallery open in chat"));
}

QCoro::Task<void> ConversationMediaGalleryState::lookUpAndOpen(QString conversationId, QString messageId) {
    const QPointer<ConversationMediaGalleryState> self(this);
    const GalleryTaskMark mark(inFlight_);
    std::optional<qint64> seq;
    try {
        auto read = history_->getSeqIdOfMessage(conversationId, messageId);
        seq = co_await std::move(read);
    } catch (...) {
        seq.reset();
    }
    // A failed read and a message without a sequence id end alike: no signal, and the gallery
    // stays as it is.
    if (!self || !seq) co_return;
    // QML numbers are doubles, which hold whole numbers exactly up to 2^53.
    Q_EMIT openChatAtSeqRequested(double(*seq));
}

}  // namespace qv::ui
