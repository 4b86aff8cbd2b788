#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QVariant>

namespace qv::test {

// The visible items under from whose objectName is name, depth first.
inline QList<QQuickItem*> findVisible(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> found;
    if (!from) return found;
    if (from->objectName() == name && from->isVisible()) found << from;
    for (QQuickItem* child : from->childItems()) found << findVisible(child, name);
    return found;
}

// A window built from a QML text in which a few small views are placed and
// fed through the window's own properties, as their screen feeds them.
// Lookups see only visible items, so "not found" also means "hidden".
class QmlHostTest : public ::testing::Test {
protected:
    void load(const char* host) {
        engine.loadData(host);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QQuickItem* item(const QString& name) {
        const auto all = findVisible(window->contentItem(), name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QString text(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("(missing)");
    }
    void set(const char* property, const QVariant& value) {
        window->setProperty(property, value);
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        // A positioner lays its children out at its next polish; until then
        // they all sit at its origin and the click lands on whichever is on
        // top. Outer items first, since they place the inner ones.
        QList<QQuickItem*> chain;
        for (QQuickItem* up = target; up; up = up->parentItem()) chain.prepend(up);
        for (QQuickItem* up : chain) up->ensurePolished();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void saveArtefact(const QString& directory, const QString& fileName) {
        QDir().mkpath(directory);
        window->grabWindow().save(directory + QLatin1Char('/') + fileName);
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

}  // namespace qv::test
