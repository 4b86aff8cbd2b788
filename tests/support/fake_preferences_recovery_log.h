#pragma once

// A preferences recovery log that keeps each warning it is given, in order.

#include <QList>
#include <QString>

#include "core/sdk/preferences_store.h"

namespace qv::test {

struct FakePreferencesRecoveryLog : PreferencesRecoveryLog {
    struct Warning {
        QString event;
        QString error;
        QString detail;
    };
    QList<Warning> warnings;

    void warn(const QString& event, const QString& error, const QString& detail) override {
        warnings.append(Warning{event, error, detail});
    }
};

}  // namespace qv::test
