#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace qv {
class VideoPlayer;
}

namespace qv::ui {

// Builds the states of the pages that show what a message brought: the
// video preview with a real player. The player comes from a replaceable
// factory (src/app binds the engine's; tests may bind another).
class ReceivedMediaPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    using PlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;
    static void setPlayerFactory(PlayerFactory factory);

    // A MediaPreviewPageState for url, its video started; the caller hands
    // it to the page that shows it with adopt.
    Q_INVOKABLE QObject* videoPreviewState(const QString& url);
    // state now lives and ends with page (its player goes with it).
    Q_INVOKABLE static void adopt(QObject* state, QObject* page);
};

}  // namespace qv::ui
