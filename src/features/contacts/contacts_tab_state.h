#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "features/contacts/contacts_sections.h"

namespace qv {

class ApiClient;

// The state of the contacts tab: the friends in sections by index letter
// (local copy first, then the server's), the pending-request count, the
// debounced search and the index bar's jump. It reloads on friend events,
// on changes of the local lists and after every authentication. Every
// asynchronous answer is applied only while the tab exists.
class ContactsTabState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // [{key, entries: [ContactEntry]}] in section order.
    Q_PROPERTY(QVariantList sections READ sectionList NOTIFY changed)
    Q_PROPERTY(QVariantList allContacts READ allContacts NOTIFY changed)
    Q_PROPERTY(int pendingRequestCount READ pendingRequestCount NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badge NOTIFY changed)
    Q_PROPERTY(bool searchActive READ searchActive NOTIFY changed)
    Q_PROPERTY(QString appliedQuery READ appliedQuery NOTIFY changed)
    Q_PROPERTY(bool showingResults READ showingResults NOTIFY changed)
    Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY changed)
    Q_PROPERTY(QString overlayLetter READ overlayLetter NOTIFY changed)
    Q_PROPERTY(QString activeIndexKey READ overlayLetter NOTIFY changed)
    Q_PROPERTY(QString selectedContactId READ selectedContactId WRITE setSelectedContactId NOTIFY changed)
    // The height of what the list shows above its first section (search
    // field, entries, label), set by the view: the jump adds it.
    Q_PROPERTY(double headerBlockHeight READ headerBlockHeight WRITE setHeaderBlockHeight NOTIFY changed)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY changed)

public:
    static constexpr qint64 kSearchDebounceMs = 300;
    static constexpr qint64 kClearLetterMs = 500;

    // autoStart: load and subscribe at once; tests and the QML element may
    // start later through start(). The friends' remarks are read from
    // conversations (none: the no-op table, no remark).
    explicit ContactsTabState(QObject* parent = nullptr, ApiClient* api = nullptr, bool autoStart = true,
                              std::shared_ptr<ConversationStore> conversations = nullptr);
    ~ContactsTabState() override;

    // The connection whose list changes and authentications reload the
    // tab, handed once before start (the view's element hands its engine's);
    // without one the tab reloads on its own friend events only.
    void attach(std::shared_ptr<ChatTransport> transport) {
        if (transport) transport_ = std::move(transport);
    }
    Q_INVOKABLE void start();
    Q_INVOKABLE void reloadContacts();
    // Whether a contact's actions offer "拨打电话": a person with an id,
    // never an official account.
    Q_INVOKABLE bool canCall(const QVariantMap& entry) const;
    Q_INVOKABLE void reloadPendingRequestCount();
    Q_INVOKABLE void onSearchChanged(const QString& text);
    Q_INVOKABLE void scrollToIndexLetter(const QString& key);
    Q_INVOKABLE void clearIndexLetterLater();
    Q_INVOKABLE QString keyAt(double y, double height) const { return indexKeyAt(y, height); }
    Q_INVOKABLE QStringList indexLabels() const { return indexBarLabels(); }
    Q_INVOKABLE QString keyOfLabel(const QString& label) const { return sectionKeyOfLabel(label); }

    QCoro::Task<void> loadContacts();
    QCoro::Task<void> loadPendingRequestCount();
    QCoro::Task<void> applyFriendList(QVariantList friends);

    bool loading() const { return loading_; }
    const ContactSections& sections() const { return sections_; }
    QVariantList sectionList() const;
    QVariantList allContacts() const { return allContacts_; }
    int pendingRequestCount() const { return pendingRequestCount_; }
    QString badge() const { return badgeText(pendingRequestCount_); }
    bool searchActive() const { return searchActive_; }
    QString appliedQuery() const { return appliedQuery_; }
    bool showingResults() const { return searchActive_ && !appliedQuery_.isEmpty(); }
    QVariantList searchResults() const;
    QString overlayLetter() const { return overlayLetter_.value_or(QString()); }
    QString selectedContactId() const { return selectedContactId_; }
    void setSelectedContactId(const QString& id);
    double headerBlockHeight() const { return headerBlockHeight_; }
    void setHeaderBlockHeight(double h);
    double scale() const { return scale_; }
    void setScale(double s);

Q_SIGNALS:
    void changed();
    // The list should scroll (animated, clamped by the view) to offset.
    void scrollRequested(double offset);

protected:
    std::shared_ptr<ConversationStore> conversations_;

private:
    QPointer<ContactsTabState> self() { return QPointer<ContactsTabState>(this); }

    ApiClient* api_;
    std::shared_ptr<ChatTransport> transport_ = std::make_shared<NoChatTransport>();
    bool started_ = false;
    bool loading_ = true;
    ContactSections sections_;
    QVariantList allContacts_;
    ContactSearchIndex index_;
    int pendingRequestCount_ = 0;
    bool searchActive_ = false;
    QString appliedQuery_;
    std::optional<QString> overlayLetter_;
    QString selectedContactId_;
    double headerBlockHeight_ = 0;
    double scale_ = 1.0;
    Timer debounce_;
    Timer clearLetter_;
    QList<QMetaObject::Connection> subscriptions_;
};

}  // namespace qv
