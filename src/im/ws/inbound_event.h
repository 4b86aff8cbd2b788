#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qv {

// An inbound event as its handlers read it.
struct InboundEvent {
    QString type;
    QVariantMap event;
    QVariant dataValue;  // "data" as sent
    QVariantMap data;    // "data" as a map; empty when it is none

    static InboundEvent of(QString type, QVariantMap event) {
        InboundEvent in;
        in.type = std::move(type);
        in.dataValue = event.value(QStringLiteral("data"));
        in.data = in.dataValue.toMap();
        in.event = std::move(event);
        return in;
    }
};

}  // namespace qv
