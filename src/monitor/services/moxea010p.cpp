// MOXEA010P "L01": an operator's login, for programs whose operators sign in (moxe-web).
//   request  STR001 user ID, STR002 password (the bytes as typed, untrimmed)
//   reply    STR101 user ID, STR102 name, STR103 organisation code
// An unknown user, an operator without a password and a wrong password fail alike with
// "사용자 ID 또는 비밀번호가 맞지 않습니다.", and take about as long. This service runs
// without the operator check: whoever calls it is not known yet. The password is compared
// with the stored argon2id hash; it is never logged or kept.
#include "monitor/services/request.h"
#include "monitor/services/survey_services.h"
#include "store/passwords.h"
#include "text/cp949.h"

#include <chrono>
#include <semaphore>

namespace moxe::monitor::services {
namespace {

// Each verification takes 64 MiB and most of a core for a while: at most two at a time, so a
// burst of logins can neither exhaust memory nor take every worker.
std::counting_semaphore<2> g_verifications{2};

class VerificationSlot {
public:
    VerificationSlot() {
        if (!g_verifications.try_acquire_for(std::chrono::seconds(5)))
            throw ServiceFailure(texts::loginBusy());
    }
    ~VerificationSlot() { g_verifications.release(); }
    VerificationSlot(const VerificationSlot&) = delete;
    VerificationSlot& operator=(const VerificationSlot&) = delete;
};

} // namespace

void moxea010p(CallContext& call, const wire::FieldBuffer& request, wire::FieldBuffer& reply) {
    const std::string userId = text::toUtf8(requireText(request, "STR001", texts::userIdLabel()));
    auto password = request.text("STR002", 0);
    if (!password)
        throw ServiceFailure(texts::missingField("STR002", texts::passwordLabel()));
    if (userId.empty() || password->empty() || password->size() > store::kMaxPasswordBytes)
        throw ServiceFailure(texts::loginRefused());

    auto account = call.worker<DbSession>().use(
        [&](store::Connection& db) { return store::operatorAccount(db, userId); });
    VerificationSlot slot;
    if (!account || !account->passwordHash) {
        store::verifyNothing(*password);
        throw ServiceFailure(texts::loginRefused());
    }
    if (!store::verifyPassword(*password, *account->passwordHash))
        throw ServiceFailure(texts::loginRefused());
    reply.putText("STR101", text::fromUtf8(account->userId));
    reply.putText("STR102", text::fromUtf8(account->name));
    reply.putText("STR103", text::fromUtf8(account->orgCode));
}

} // namespace moxe::monitor::services
