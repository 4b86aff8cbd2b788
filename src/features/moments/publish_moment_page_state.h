#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_service.h"

namespace qv {

// "发表动态": a text, up to nine pictures in the order shown, an optional
// place and a visibility. Publishing uploads the pictures together, then
// sends the post; a failure keeps everything so the user can try again.
class PublishMomentPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList images READ images NOTIFY changed)
    Q_PROPERTY(bool publishing READ publishing NOTIFY changed)
    Q_PROPERTY(bool isPrivate READ isPrivate WRITE setPrivate NOTIFY changed)
    Q_PROPERTY(QString locationName READ locationName NOTIFY changed)
    Q_PROPERTY(bool locating READ locating NOTIFY changed)

public:
    static constexpr int kMaxImages = 9;
    static constexpr int kMaxLength = 2000;

    explicit PublishMomentPageState(QObject* parent = nullptr, MomentService* service = nullptr);

    QStringList images() const { return images_; }
    bool publishing() const { return publishing_; }
    bool isPrivate() const { return private_; }
    void setPrivate(bool on);
    QString locationName() const { return location_ ? location_->value(QStringLiteral("name")).toString() : QString(); }
    bool locating() const { return locating_; }

    // How many pictures the picker may answer now: 0 means it must not
    // open (with the warning toast given).
    Q_INVOKABLE int pickLimit();
    // The add cell: the picker, asked for at most the pictures that fit.
    Q_INVOKABLE void pickImages();
    QCoro::Task<void> pickImagesTask();
    Q_INVOKABLE void addImages(const QStringList& paths);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void moveImage(int from, int to);
    // Removes a shown place; without a position source the service is off.
    // With a place held: drop it. Otherwise ask the position source for
    // one (LocationProvider::instance()).
    Q_INVOKABLE void toggleLocation();
    QCoro::Task<void> locateTask();
    Q_INVOKABLE void publish(const QString& text);

    // Blank lines before and after the text go; inner lines stay as typed.
    static QString trimBlankLines(const QString& text);

    QCoro::Task<void> publishTask(QString text);

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);
    // The post was published: the page closes with true.
    void published();

private:
    MomentService& service_;
    QStringList images_;
    bool publishing_ = false;
    bool private_ = false;
    bool locating_ = false;
    std::optional<QVariantMap> location_;
};

}  // namespace qv
