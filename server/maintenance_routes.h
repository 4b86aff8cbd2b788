#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qv::server {

class LocalServer;

// One feedback report as the server received it.
struct ReceivedFeedback {
    qint64 userId = 0;
    QString content;
    QStringList images;
};

// POST "/api/feedback" ({content, images}): recorded for the tests, answered
// with the REST envelope. Content is required and at most 2000 UTF-16
// units; images a list of texts.
void registerFeedbackRoutes(LocalServer& server);
// The reports received so far, oldest first.
QList<ReceivedFeedback> receivedFeedback(const LocalServer& server);

// GET "/api/open/version/check": the answer the tests set (by default
// {success, data: {hasUpdate: false}}), and the query of each request.
void registerVersionRoutes(LocalServer& server);
void setVersionCheckAnswer(LocalServer& server, int status, const QByteArray& body);
QStringList versionCheckQueries(const LocalServer& server);

}  // namespace qv::server
