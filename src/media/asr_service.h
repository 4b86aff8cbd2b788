#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class HttpClient;

// The transcripts of voice messages of this process, by message key. Never
// written to disk and never logged.
class TranscriptStore : public QObject {
    Q_OBJECT
public:
    static TranscriptStore& instance();
    const QHash<QString, QString>& transcripts() const { return transcripts_; }
    void set(const QString& key, const QString& text);
    void clearForTests() { transcripts_.clear(); }

Q_SIGNALS:
    void transcriptsChanged(const QHash<QString, QString>& transcripts);

private:
    QHash<QString, QString> transcripts_;
};

// Has the server transcribe a voice message, once per message while the
// first answer stands. Log lines name neither the transcript nor a query
// string of the voice URL.
class AsrService {
public:
    static constexpr const char* kNothingHeard = "什么也没有听到～";

    // http: the ApiClient's client when null.
    explicit AsrService(HttpClient* http = nullptr, TranscriptStore* store = nullptr);
    static AsrService create() { return AsrService(); }

    std::optional<QString> cachedText(const QString& key) const;
    void cacheText(const QString& key, const QString& text);
    QCoro::Task<std::optional<QString>> transcribeText(QString url, QString key);
    QCoro::Task<std::optional<QString>> transcribeUrl(QString url);

private:
    HttpClient* http_;
    TranscriptStore* store_;
};

}  // namespace qv
