// A client process reduced to its preferences, driven line by line on stdin
// by the preferences tests: "set KEY VALUE", "get KEY", "keys", "slot".
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <iostream>
#include <string>

#include "core/sdk/preferences_store.h"
#include "core/sdk/instance_scope.h"

// Every line read except "quit" yields exactly one output line, so a driver can pair answers with
// commands; an unknown command yields an empty one. End of input ends the loop as well.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::PreferencesStore::scopeToProcess();
    qv::PreferencesStore::loadWithRecovery();
    auto& prefs = qv::PreferencesBackend::instance();
    std::string line;
    while (std::getline(std::cin, line)) {
        // Splitting is on single spaces, so "set k a b" stores only "a"; value() gives an empty
        // string for a missing word.
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
        const QString cmd = words.value(0);
        QString answer;
        if (cmd == u"set") {
            prefs.setString(words.value(1), words.value(2));
            answer = QStringLiteral("ok");
        } else if (cmd == u"get") {
            answer = prefs.getString(words.value(1)).value_or(QStringLiteral("<null>"));
        } else if (cmd == u"keys") {
            QStringList keys = prefs.getKeys().values();
            keys.sort();
            answer = keys.join(QLatin1Char(','));
        } else if (cmd == u"slot") {
            answer = QString::number(qv::InstanceScope::instance().slot());
        } else if (cmd == u"quit") {
            break;
        }
        // std::endl flushes, so a reader on a pipe is not left waiting.
        std::cout << answer.toStdString() << std::endl;
    }
    return 0;
}
