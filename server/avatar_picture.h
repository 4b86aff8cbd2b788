#pragma once

#include <QByteArray>
#include <QString>

namespace qv::server {

// A new account's own picture: a PNG of size x size pixels, a symmetric
// five-by-five pattern in one colour on a light ground, both chosen by the
// seed (the same seed, the same picture). Drawn without a GUI library, so
// that the server stays a console program.
QByteArray drawnAvatarPng(const QString& seed, int size = 120);

}  // namespace qv::server
