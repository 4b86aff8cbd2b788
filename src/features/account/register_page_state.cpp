/*
 * Holds the registration form, checks it as the user types and sends the one registration request.
 * Setters store the text, announce it and, for checked inputs, run validate(), which recomputes
 * the error texts and formValid_ together. trigger() lets submit() run only when the form is
 * valid, the agreement accepted and no request pending. submit() then builds the registration,
 * awaits the server and ends in either an error text or a success message followed by a delayed
 * close request.
 */
#include "features/account/register_page_state.h"

#include <QRegularExpression>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/error_text.h"
#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// An invite code that stands for "none": entering it sends no code.
const QString kBuiltInInviteCode = QStringLiteral("Zxcv5867");

// The anchors make the whole name match, so an empty name fails, as do letters outside ASCII. The
// $ would also accept one trailing newline, which is why callers pass a trimmed name.
bool registerUsernameMatches(const QString& username) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_]+$"));
    return pattern.match(username).hasMatch();
}

}  // namespace

RegisterPageState::RegisterPageState(std::shared_ptr<AccountServer> server, std::shared_ptr<ProgramVersion> version,
                                     const RegisterConfig& config, QObject* parent)
    : QObject(parent), server_(std::move(server)), version_(std::move(version)) {
    inviteCodeVisible_ = config.inviteCodeVisible();
    inviteCodeRequired_ = config.inviteCodeRequired();
}

// The equality test stops a two-way QML binding from echoing the same text back. inputsChanged
// goes out before validate(), so its handlers still see the previous errors and formValid.
void RegisterPageState::setUsername(const QString& text) {
    if (text != username_) {
        username_ = text;
        Q_EMIT inputsChanged();
        validate();
    }
}

// The nickname has no check and is not watched.
void RegisterPageState::setNickname(const QString& text) {
    if (text != nickname_) {
        nickname_ = text;
        Q_EMIT inputsChanged();
    }
}

// validate() covers the whole form, so editing the password also refreshes the mismatch error of a
// confirmation typed earlier.
void RegisterPageState::setPassword(const QString& text) {
    if (text != password_) {
        password_ = text;
        Q_EMIT inputsChanged();
        validate();
    }
}

void RegisterPageState::setConfirmPassword(const QString& text) {
    if (text != confirmPassword_) {
        confirmPassword_ = text;
        Q_EMIT inputsChanged();
        validate();
    }
}

void RegisterPageState::setInviteCode(const QString& text) {
    if (text != inviteCode_) {
        inviteCode_ = text;
        Q_EMIT inputsChanged();
        // A hidden input is not watched.
        if (inviteCodeVisible_) {
            validate();
        }
    }
}

// submitEnabled depends on this flag and shares the stateChanged signal, so the button updates
// without another validate().
void RegisterPageState::setAgreementAccepted(bool accepted) {
    if (accepted != agreementAccepted_) {
        agreementAccepted_ = accepted;
        Q_EMIT stateChanged();
    }
}

void RegisterPageState::setObscurePassword(bool obscure) {
    if (obscure != obscurePassword_) {
        obscurePassword_ = obscure;
        Q_EMIT stateChanged();
    }
}

void RegisterPageState::setObscureConfirmPassword(bool obscure) {
    if (obscure != obscureConfirmPassword_) {
        obscureConfirmPassword_ = obscure;
        Q_EMIT stateChanged();
    }
}

// Error texts and validity differ on purpose for empty inputs. A username "ab" shows the length
// error; an empty one shows nothing, yet both leave formValid_ false. Only a needed invite code
// reports being empty. Passwords are not trimmed, so spaces count towards the six characters.
void RegisterPageState::validate() {
    const QString username = username_.trimmed();
    const QString invite = inviteCode_.trimmed();
    // A code that is required but hidden does not block the form, since the user could not enter
    // it.
    const bool inviteNeeded = inviteCodeVisible_ && inviteCodeRequired_;

    std::optional<QString> usernameError;
    if (!username.isEmpty()) {
        if (username.size() < 3) {
            usernameError = QStringLiteral("账号名称至少需要 3 个字符");
        } else if (!registerUsernameMatches(username)) {
            usernameError = QStringLiteral("账号名称仅允许英文字母、数字和下划线");
        }
    }
    std::optional<QString> passwordError;
    if (!password_.isEmpty() && password_.size() < 6) {
        passwordError = QStringLiteral("密码至少需要 6 个字符");
    }
    std::optional<QString> confirmError;
    if (!confirmPassword_.isEmpty() && confirmPassword_ != password_) {
        confirmError = QStringLiteral("两次输入的密码不一致");
    }
    std::optional<QString> inviteError;
    if (inviteNeeded && invite.isEmpty()) {
        inviteError = QStringLiteral("请输入邀请码");
    }

    usernameError_ = usernameError;
    passwordError_ = passwordError;
    confirmPasswordError_ = confirmError;
    inviteCodeError_ = inviteError;
    formValid_ = username.size() >= 3 && registerUsernameMatches(username) && password_.size() >= 6 &&
                 !confirmPassword_.isEmpty() && confirmPassword_ == password_ && (!inviteNeeded || !invite.isEmpty());
    Q_EMIT stateChanged();
}

void RegisterPageState::loadAppVersion() {
    try {
        // Version "1.2.3" with build "45" becomes "1.2.3(45)". Without a value the text stays
        // empty and no signal is sent.
        if (const auto version = version_->versionAndBuild()) {
            versionText_ = version->first + QLatin1Char('(') + version->second + QLatin1Char(')');
            Q_EMIT versionTextChanged();
        }
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[Register] version unavailable: ") + QString::fromUtf8(e.what()));
    }
}

// This is the gate for agreement and validity: submit() itself only refuses a second request while
// one is running.
void RegisterPageState::trigger() {
    if (!submitEnabled()) {
        return;
    }
    spawn(submit(), QStringLiteral("register submit"));
}

void RegisterPageState::confirmationAction() {
    if (inviteCodeVisible_) {
        Q_EMIT focusInviteCodeRequested();
    } else {
        trigger();
    }
}

QCoro::Task<void> RegisterPageState::submit() {
    if (isSubmitting_) {
        co_return;  // one request at a time
    }
    // Taken before the await because the page may destroy this state while the request runs. After
    // resuming, the token must be tested before any member is touched.
    auto alive = guard_.token();
    isSubmitting_ = true;
    submitError_.reset();
    successMessage_.reset();
    // The form can be sent again in the second after a success; cancelling keeps the earlier close
    // request from firing during the new attempt.
    closeTimer_.cancel();
    Q_EMIT stateChanged();

    AuthApi::Registration registration;
    if (inviteCodeVisible_) {
        const QString invite = inviteCode_.trimmed();
        // The built-in code satisfies the non-empty check in validate() but is left out of the
        // request, exactly as a blank input is. A hidden input is not sent even if it holds text.
        if (!invite.isEmpty() && invite != kBuiltInInviteCode) {
            registration.inviteCode = invite;
        }
    }
    registration.username = stripHtmlTags(username_.trimmed());
    registration.password = password_;
    const QString nickname = nickname_.trimmed();
    if (!nickname.isEmpty()) {
        registration.displayName = stripHtmlTags(nickname);
    }
    registration.gender = 0;

    QVariantMap result;
    try {
        auto request = server_->registerUser(std::move(registration));
        result = co_await std::move(request);
    } catch (...) {
        // An exception is turned into a result of the same shape as a server refusal, so the
        // failure branch below handles both.
        result = {{QStringLiteral("success"), false},
                  {QStringLiteral("message"), error_text::unknownError(describeException(std::current_exception()))}};
    }
    if (!alive) {
        co_return;  // the page has gone: nothing to show, nowhere to go
    }
    isSubmitting_ = false;
    const QVariant success = result.value(QStringLiteral("success"));
    // Only a boolean true is a success; a missing key or the string "true" ends in the error text.
    if (success.typeId() != QMetaType::Bool || !success.toBool()) {
        submitError_ = userFacingResultMessage(result, QStringLiteral("注册失败"));
        Q_EMIT stateChanged();
        co_return;
    }
    successMessage_ = QStringLiteral("注册成功，请返回登录。");
    Q_EMIT stateChanged();
    // The timer dies with the state, so a page left meanwhile is not closed twice.
    closeTimer_ = Clock::instance().singleShot(1000, [this] { Q_EMIT closeRequested(); });
}

}  // namespace qv
