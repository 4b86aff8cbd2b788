#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/net/http_types.h"
#include "core/net/network_manager.h"

class QFile;
class QNetworkAccessManager;

namespace qv {

struct FetchTarget;

// The answer of one download to a file: the error carries its kind and,
// for an error status, the answer's status.
struct MediaFetchResult {
    bool ok = false;
    qint64 bytes = 0;
    std::optional<HttpError> error;
};

// Downloads from object storage and candidate hosts: a plain GET written
// to a file as it arrives, with no authorization or account headers (these
// go only to the API server). Every URL, redirects included, must pass the
// sender URL policy (sender_url_policy.h), and a host name is looked up
// once, by the policy: the request goes to the address it checked. The connect bound covers the
// time until the answer starts; the receive bound the silence between
// answer bytes; the deadline the whole transfer; maxBytes the body (a
// larger announced length is refused before a byte is written); 0 means
// none. A failed download leaves no file.
class MediaFetcher : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 connectTimeoutMs = 15'000;
        qint64 receiveTimeoutMs = 30 * 60'000;
        qint64 deadlineMs = 0;
        qint64 maxBytes = 0;
        // Empty: SenderUrlPolicy::instance() (which also looks host names
        // up); set, the URL is requested as it is once this allows it.
        std::function<bool(const QUrl&)> allowUrl;
    };
    explicit MediaFetcher(Limits limits, QObject* parent = nullptr);
    ~MediaFetcher() override;

    using Progress = std::function<void(qint64 received, qint64 total)>;
    // cancelled: set by the caller to stop the download (checked on every
    // chunk and every timer tick).
    // maxBytes above 0: this download's cap in place of the limits' one.
    QCoro::Task<MediaFetchResult> fetchToFile(QString url, QString path, Progress progress = {},
                                              std::shared_ptr<bool> cancelled = {}, qint64 maxBytes = 0);
    // Cancels every running download.
    void abortAll();

Q_SIGNALS:
    void abortRequested();

private:
    struct Attempt;
    QCoro::Task<std::optional<FetchTarget>> targetFor(QUrl url) const;
    QCoro::Task<void> fetchOnce(Attempt& attempt);
    struct Watch;
    void armTimers(Watch& watch, const Attempt& attempt);
    void armReceive(Watch& watch);
    // The reply's handlers: cancel, body with its cap, length, progress.
    std::array<QMetaObject::Connection, 4> watchReply(Watch& watch, Attempt& attempt);
    // Reads what is left of a finished reply and turns it into the attempt's outcome.
    static void settle(Watch& watch, Attempt& attempt);

    Limits limits_;
    OwnedNetworkManager nam_;
};

}  // namespace qv
