#pragma once

#include <QString>
#include <optional>

namespace qv {

// An id (a user, friend, conversation ...) as exactly one REST path
// segment. Ids reach the client from QR codes, links and other users' card
// messages, so they are percent-encoded: "/", "?", "#", "%" and blanks
// cannot change which path is asked for. "", "." and ".." answer nullopt,
// because a URL resolver turns the last two into a step within the path.
std::optional<QString> encodePathSegment(const QString& id);

// prefix + the encoded id; nullopt when the id cannot be a segment.
std::optional<QString> pathWithId(const QString& prefix, const QString& id);

}  // namespace qv
