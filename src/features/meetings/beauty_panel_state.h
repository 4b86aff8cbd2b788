#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/beauty_settings.h"

namespace qv::meetings {

// The beauty panel of a meeting room: the stored values are read when it
// opens and applied once read; every change is applied at once and stored
// (the four writes together, no debounce: a dragged slider stores each
// step). A panel closed before its reads finish applies nothing. When the
// SDK is not set up the reads never finish: the panel keeps loading.
class BeautyPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY settingsChanged)
    Q_PROPERTY(int style READ style NOTIFY settingsChanged)
    Q_PROPERTY(int level READ level NOTIFY settingsChanged)
    Q_PROPERTY(int whiteness READ whiteness NOTIFY settingsChanged)
    Q_PROPERTY(int ruddy READ ruddy NOTIFY settingsChanged)
public:
    // The store's integer reads and writes; the preferences by default.
    struct Store {
        std::function<QCoro::Task<std::optional<qint64>>(QString key)> readInt;
        std::function<QCoro::Task<void>(QString key, qint64 value)> writeInt;
        static Store preferences();
    };

    // The applier may be null (no room yet): values are shown and stored.
    explicit BeautyPanelState(BeautyApplier* applier, Store store = Store::preferences(), QObject* parent = nullptr);

    QCoro::Task<void> loadSettings();
    // The panel went: later reads and writes touch nothing of it.
    Q_INVOKABLE void close() { shown_ = false; }

    Q_INVOKABLE void chooseStyle(int style);
    // A slider's value, taken to the nearest integer.
    Q_INVOKABLE void setLevel(double value);
    Q_INVOKABLE void setWhiteness(double value);
    Q_INVOKABLE void setRuddy(double value);
    Q_INVOKABLE void restoreDefaults() { changeSettings(BeautySettings{}); }
    void changeSettings(const BeautySettings& settings);

    const BeautySettings& settings() const { return settings_; }
    bool loaded() const { return loaded_; }
    int style() const { return settings_.style; }
    int level() const { return settings_.level; }
    int whiteness() const { return settings_.whiteness; }
    int ruddy() const { return settings_.ruddy; }

Q_SIGNALS:
    void settingsChanged();

private:
    QCoro::Task<void> saveSettings(BeautySettings settings);

    BeautyApplier* applier_;
    Store store_;
    BeautySettings settings_;
    bool loaded_ = false;
    bool shown_ = true;
};

}  // namespace qv::meetings
