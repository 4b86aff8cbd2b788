#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// "添加朋友": a search of users by username or nickname on submit (never
// while typing), the hits as the server sent them, and the own username.
// A keyword under 2 characters after trimming sends nothing. Overlapping
// searches each write their own outcome; the last to end is shown.
class UserSearchPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY changed)
    // [{user: the hit's map, name, idLine, avatar}] in the server's order.
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY changed)
    Q_PROPERTY(QString ownUsername READ ownUsername NOTIFY changed)

public:
    static constexpr int kMinKeyword = 2;
    static constexpr int kMaxInput = 30;

    explicit UserSearchPageState(QObject* parent = nullptr, ApiClient* api = nullptr);

    Q_INVOKABLE void runSearch(const QString& text);
    QCoro::Task<void> search(QString text);

    bool searching() const { return searching_; }
    bool hasSearched() const { return hasSearched_; }
    QVariantList results() const { return results_; }
    QVariantList resultRows() const;
    QString ownUsername() const;
    // The row values of one hit.
    static QVariantMap rowFor(const QVariantMap& hit);

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);

private:
    ApiClient* api_;
    bool searching_ = false;
    bool hasSearched_ = false;
    QVariantList results_;
};

}  // namespace qv
