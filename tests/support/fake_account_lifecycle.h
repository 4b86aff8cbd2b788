#pragma once

#include <QStringList>
#include <memory>

#include "features/account/account_lifecycle.h"
#include "support/fake_account_book.h"
#include "support/fake_push_tokens.h"
#include "support/fake_session_connection.h"
#include "support/fake_credential_stores.h"
#include "support/fake_session_preferences.h"
#include "support/fake_session_store.h"

namespace qv::test {

// A lifecycle over fakes that write every call to one log, in order; the
// signed-in user is "42" and push is unavailable until the test says
// otherwise. The login page's list writes to pickerLog.
struct RecordingLifecycle {
    explicit RecordingLifecycle(QStringList* log)
        : preferences(std::make_shared<FakeSessionPreferences>(log)),
          credentials(std::make_shared<FakeCredentialStores>(log)),
          store(std::make_shared<FakeSessionStore>(log)),
          connection(std::make_shared<FakeSessionConnection>(log)),
          push(std::make_shared<FakePushTokens>(log)),
          accounts(std::make_shared<FakeAccountBook>(log)),
          pickerAccounts(std::make_shared<FakeAccountBook>(&pickerLog)),
          lifecycle(std::make_shared<AccountLifecycle>(preferences, credentials, store, connection, push, accounts,
                                                       pickerAccounts)) {
        preferences->values.insert(QStringLiteral("userId"), QStringLiteral("42"));
    }

    const AccountLifecycle* operator->() const { return lifecycle.get(); }

    QStringList pickerLog;
    std::shared_ptr<FakeSessionPreferences> preferences;
    std::shared_ptr<FakeCredentialStores> credentials;
    std::shared_ptr<FakeSessionStore> store;
    std::shared_ptr<FakeSessionConnection> connection;
    std::shared_ptr<FakePushTokens> push;
    std::shared_ptr<FakeAccountBook> accounts;
    std::shared_ptr<FakeAccountBook> pickerAccounts;
    std::shared_ptr<AccountLifecycle> lifecycle;
};

}  // namespace qv::test
