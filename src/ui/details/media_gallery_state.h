#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QQmlParserStatus>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/message_history.h"
#include "im/content/content_types.h"

#include "ui/details/details_row_model.h"
#include "ui/kit/toasts.h"

namespace qv::ui {

// One cell of the gallery, read from one message row.
struct MediaGalleryEntry {
    QString url;                                 // never empty
    int contentType = MessageContentType::text;  // a picture or a video
    qint64 seqId = 0;
    qint64 createdAt = 0;  // ms since the epoch, 0 when unknown
    QString messageId;
    QString thumbnailUrl;
    QString ext;
    QString mime;
    QVariantMap encrypted;  // the enciphered content's descriptor, or empty

    bool isVideo() const { return contentType == MessageContentType::video; }
    // The map the media views read: url, thumbnailUrl, ext, mime (each only
    // when not empty) and encrypted (only when present).
    QVariantMap mediaMap() const;
};

// The entry of a messages row; none when its content names no url. The
// content is read key by key (url, thumbnailUrl or thumbnail, encrypted,
// ext, mime) and reading stops at the first key of the wrong type; a
// content that is no JSON object but a plain "http" link is the url.
std::optional<MediaGalleryEntry> mediaGalleryEntryFromRow(const QVariantMap& row);

// The section of an entry: "M月" in the current year, "YYYY年M月" before,
// the empty text for an unknown time (local time; nowMs says which year is
// current).
QString galleryMonthLabel(qint64 createdAtMs, qint64 nowMs);

// The "图片与视频" page of one conversation: its pictures and videos in the
// local store, newest first, in pages of 60, in month sections of four
// cells a row. A page that fails to load ends the loading with what is
// shown (a later scroll to the end tries again).
//
// Row roles: key, kind ("header" or "cells"), label (headers), cells (a
// list of {index, url, isVideo, hasThumbnail, media}).
class ConversationMediaGalleryState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY changed)
    // Nothing to show and nothing loading: "暂无图片或视频".
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(qv::ui::DetailsRowModel* rows READ rows CONSTANT)

public:
    static constexpr int kPageSize = 60;
    static constexpr int kCellsPerRow = 4;
    // A scroll that ends this close to the end loads the next page.
    static constexpr double kLoadMoreWithinPx = 200;

    // Made in QML: its engine's stored messages (before QML starts to
    // build it, none), the application's toast.
    explicit ConversationMediaGalleryState(QObject* parent = nullptr);
    // The pages are the history's pictures and videos; a failed page is
    // told through toasts.
    ConversationMediaGalleryState(std::shared_ptr<MessageHistory> history, std::shared_ptr<Toasts> toasts,
                                  QObject* parent = nullptr);

    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    std::optional<qint64> beforeSeq() const { return beforeSeq_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.isEmpty() && !loading_; }
    DetailsRowModel* rows() { return &rows_; }
    const QList<MediaGalleryEntry>& entries() const { return entries_; }

    // The page is shown: the first page.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadMedia();
    // A scroll has ended at position of the view's largest extent.
    Q_INVOKABLE void onScrollEnd(double position, double maxExtent);
    // The viewer's items (every entry, as GalleryMediaItem maps) and where
    // it opens for the tapped entry (the first item with its url).
    Q_INVOKABLE QVariantList viewerItems() const;
    Q_INVOKABLE int viewerIndexOf(int entryIndex) const;
    // "定位到聊天" for the viewer's message: its seq is looked up and
    // openChatAtSeqRequested follows when it is stored.
    Q_INVOKABLE void openInChat(const QString& messageId);

    int pagesRequested() const { return pagesRequested_; }
    int tasksInFlight() const { return *inFlight_; }

    void classBegin() override;
    void componentComplete() override {}

Q_SIGNALS:
    void changed();
    void openChatAtSeqRequested(double seqId);

private:
    QCoro::Task<void> loadPage(QString conversationId, std::optional<qint64> before);
    QCoro::Task<void> lookUpAndOpen(QString conversationId, QString messageId);
    void rebuildRows();

    std::shared_ptr<MessageHistory> history_;
    std::shared_ptr<Toasts> toasts_;
    QString conversationId_;
    QList<MediaGalleryEntry> entries_;
    bool loading_ = true;
    bool hasMore_ = true;
    std::optional<qint64> beforeSeq_;
    int pagesRequested_ = 0;
    DetailsRowModel rows_;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv::ui
