#pragma once

// A fake of the signed-in user's id: the test's id (none: nobody), each
// read counted.

#include "im/conversations/signed_in_user_id.h"
#include "support/copied.h"

namespace qv::test {

class FakeSignedInUserId : public SignedInUserId {
public:
    std::optional<QString> id;
    int reads = 0;

    QCoro::Task<std::optional<QString>> read() override {
        ++reads;
        co_return test::copied(id);
    }
};

}  // namespace qv::test
