#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace qv::wallet {

// What the wallet's views ask of C++ beyond their states: the texts of a
// transaction's detail, the explorer link, copying with its notice, and
// the goods of the points page.
class WalletPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The chain explorer's base address (the build's setting) and the goods
    // pictures' base (the bundled pictures).
    static QString explorerBaseUrl();
    static QString goodsPictureBase();

    Q_INVOKABLE static QVariantMap detailTexts(const QVariantMap& transaction);
    Q_INVOKABLE static QString formatAmount(const QString& text);
    // Opens the explorer's page of the hash; nothing for a hash that is
    // not hex or a base that is not https. The page goes to the opener of
    // this singleton's engine.
    Q_INVOKABLE void openExplorer(const QString& txHash) const;
    // Copies the value, then shows label + " 已复制", or the failure.
    Q_INVOKABLE static void copyValue(const QString& value, const QString& label);
    Q_INVOKABLE static QVariantList goods();
};

}  // namespace qv::wallet
