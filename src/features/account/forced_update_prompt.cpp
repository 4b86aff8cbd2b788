/*
 * Holds the one update prompt the view shows: show fills the fields and raises it, showForReason
 * first takes them out of a logout reason, and dismiss lowers it. The changed signal goes out
 * after the fields are set, so a reader sees them together.
 */
#include "features/account/forced_update_prompt.h"

#include "features/account/auth_api.h"

namespace qv {

ForcedUpdatePrompt& ForcedUpdatePrompt::instance() {
    static ForcedUpdatePrompt prompt;
    return prompt;
}

void ForcedUpdatePrompt::show(const QString& notes, const QString& updateUrl, bool inAppUpdate, bool forceUpdate) {
    shown_ = true;
    notes_ = notes;
    updateUrl_ = updateUrl;
    inAppUpdate_ = inAppUpdate;
    forceUpdate_ = forceUpdate;
    Q_EMIT changed();
}

void ForcedUpdatePrompt::showForReason(const QString& reason) {
    QString rest = reason.mid(QStringLiteral("force_update|").size());
    // The address has no "|", the two flags are last; the message (which
    // may hold "|") is what lies between.
    const qsizetype firstBar = rest.indexOf(QLatin1Char('|'));
    const QString url = firstBar < 0 ? rest : rest.left(firstBar);
    QString middle = firstBar < 0 ? QString() : rest.mid(firstBar + 1);
    QString inApp;
    QString force;
    // The flags are peeled from the right: "U|a|b|true|false" gives address U, message "a|b",
    // force text "true" and in-app text "false".
    const qsizetype lastBar = middle.lastIndexOf(QLatin1Char('|'));
    if (lastBar >= 0) {
        inApp = middle.mid(lastBar + 1);
        middle = middle.left(lastBar);
        const qsizetype forceBar = middle.lastIndexOf(QLatin1Char('|'));
        if (forceBar >= 0) {
            force = middle.mid(forceBar + 1);
            middle = middle.left(forceBar);
        }
    }
    show(middle, url, parseFlagText(inApp), parseFlagText(force));
}

void ForcedUpdatePrompt::dismiss() {
    // Dismissing a hidden prompt sends no signal.
    if (!shown_) {
        return;
    }
    shown_ = false;
    Q_EMIT changed();
}

}  // namespace qv
