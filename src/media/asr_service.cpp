/*
 * Gets the text of a voice message from the server and keeps it by message key. transcribeText
 * looks in the TranscriptStore first and goes on to transcribeUrl only on a miss; transcribeUrl
 * posts the voice URL and unpacks the answer. A failed request comes back as nullopt and is not
 * stored, so a later call with the same key asks the server again. Services built without a store
 * of their own share the process-wide one.
 */
#include "media/asr_service.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "media/oss_url_rules.h"

namespace qv {

TranscriptStore& TranscriptStore::instance() {
    static TranscriptStore store;
    return store;
}

void TranscriptStore::set(const QString& key, const QString& text) {
    // The new entry goes into a copy that then replaces the member, so a hash a listener copied
    // from an earlier signal keeps its contents. The signal follows the swap, so a slot that reads
    // transcripts() already finds the new text.
    QHash<QString, QString> copy = transcripts_;
    copy.insert(key, text);
    transcripts_ = std::move(copy);
    Q_EMIT transcriptsChanged(transcripts_);
}

AsrService::AsrService(HttpClient* http, TranscriptStore* store)
    : http_(http), store_(store ? store : &TranscriptStore::instance()) {}

std::optional<QString> AsrService::cachedText(const QString& key) const {
    const auto it = store_->transcripts().constFind(key);
    if (it == store_->transcripts().constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void AsrService::cacheText(const QString& key, const QString& text) { store_->set(key, text); }

QCoro::Task<std::optional<QString>> AsrService::transcribeText(QString url, QString key) {
    if (auto cached = cachedText(key)) {
        co_return cached;
    }
    auto run = transcribeUrl(url);
    std::optional<QString> text = co_await std::move(run);
    if (!text) {
        co_return std::nullopt;
    }
    // Empty text is an answer, not a failure: the placeholder is stored in its place, and later
    // calls for this key return it without a request.
    if (text->isEmpty()) {
        text = QString::fromUtf8(kNothingHeard);
    }
    cacheText(key, *text);
    co_return text;
}

QCoro::Task<std::optional<QString>> AsrService::transcribeUrl(QString url) {
    try {
        debugConsolePrint(QStringLiteral("[ASR] requesting transcribe, url=") + urlForLog(url));
        // Looked up at each request, so a service built with a null client touches ApiClient only
        // when it first transcribes.
        HttpClient& http = http_ ? *http_ : ApiClient::instance().http();
        auto post =
            http.post(QStringLiteral("/api/asr/transcribe"), HttpBody::json(QVariantMap{{QStringLiteral("url"), url}}));
        const HttpOutcome outcome = co_await std::move(post);
        if (!outcome.ok()) {
            const HttpError& e = outcome.error();
            debugConsolePrint(
                QStringLiteral("[ASR] request error: %1 %2")
                    .arg(httpErrorKindName(e.kind), e.response ? QString::number(e.response->status) : QString()));
            co_return std::nullopt;
        }
        const QVariantMap body = outcome.response().data.toMap();
        // The body holds the transcript: only its shape is logged.
        debugConsolePrint(QStringLiteral("[ASR] response: success=") +
                          body.value(QStringLiteral("success")).toString());
        // Only a real boolean true counts as success. The string "true" or the number 1 fails the
        // type check and ends in nullopt.
        if (body.value(QStringLiteral("success")).typeId() == QMetaType::Bool &&
            body.value(QStringLiteral("success")).toBool()) {
            const QVariant data = body.value(QStringLiteral("data"));
            if (data.typeId() != QMetaType::QVariantMap) {
                debugConsolePrint(QStringLiteral("[ASR] unexpected data shape"));
                co_return std::nullopt;
            }
            const QVariant text = data.toMap().value(QStringLiteral("text"));
            if (text.typeId() == QMetaType::QString) {
                co_return text.toString();
            }
            co_return std::nullopt;
        }
        debugConsolePrint(QStringLiteral("[ASR] request failed"));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ASR] error: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

}  // namespace qv
