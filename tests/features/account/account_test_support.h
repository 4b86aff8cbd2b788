/*
 * Helpers for the account tests: a recorder that collects console log lines through a listener for
 * as long as it lives, and functions that read and write whole files by path.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include "core/logging/console_log_buffer.h"

namespace qv::test {

// The console lines written while alive.
class ConsoleLines {
public:
    ConsoleLines() {
        // The listener holds this object's address, so the destructor has to remove it and the
        // object must not be copied. Each call takes the newest entry only.
        listener_ = ConsoleLogBuffer::instance().addListener([this] {
            const auto& entries = ConsoleLogBuffer::instance().entries();
            if (!entries.empty()) {
                lines.append(entries.back().text);
            }
        });
    }
    ~ConsoleLines() { ConsoleLogBuffer::instance().removeListener(listener_); }
    int count(const QString& part) const {
        int n = 0;
        for (const QString& line : lines) {
            n += line.contains(part) ? 1 : 0;
        }
        return n;
    }
    bool contains(const QString& part) const { return count(part) > 0; }
    QStringList lines;

private:
    int listener_ = 0;
};

// A file that cannot be opened reads as empty, which readJson turns into a null document.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first and replaces earlier content.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QJsonDocument readJson(const QString& path) { return QJsonDocument::fromJson(readBytes(path)); }

}  // namespace qv::test
