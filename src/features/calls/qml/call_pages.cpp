#include "features/calls/qml/call_pages.h"

namespace qv::ui {
namespace {
const char* const kCallsQmlDir = "qrc:/qt-project.org/imports/Quorvane/Calls/";
}  // namespace

QUrl CallPages::callPageUrl() { return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("CallPage.qml")); }

QUrl CallPages::floatingWindowUrl() {
    return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("CallFloatingWindow.qml"));
}

}  // namespace qv::ui
