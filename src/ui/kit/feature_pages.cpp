#include "ui/kit/feature_pages.h"

#include <QHash>

namespace qv::ui {
namespace {

QHash<QString, QUrl>& featurePagesRegistered() {
    static QHash<QString, QUrl> registered;
    return registered;
}

}  // namespace

QUrl FeaturePages::pageUrl(const QString& name) { return featurePagesRegistered().value(name); }

bool FeaturePages::hasPage(const QString& name) { return !pageUrl(name).isEmpty(); }

void FeaturePages::registerPage(const QString& name, const QUrl& url) { featurePagesRegistered().insert(name, url); }

void FeaturePages::clearForTests() { featurePagesRegistered().clear(); }

}  // namespace qv::ui
