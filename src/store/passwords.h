#pragma once
// Operator passwords: argon2id hashes (libsodium's crypto_pwhash_str, interactive limits) kept
// in operators.password_hash, and random passwords for the demo operator. A password itself is
// never stored, logged or returned.
#include "store/db.h"

#include <optional>
#include <string>
#include <string_view>

namespace moxe::store {

// Longest password accepted (bytes); a longer one is refused, never cut.
inline constexpr std::size_t kMaxPasswordBytes = 256;

// The argon2id hash string of `password` (it embeds its salt and limits). Throws
// std::runtime_error when libsodium cannot start or runs out of memory.
std::string hashPassword(std::string_view password);

// Whether `password` matches `hash`. A malformed hash or an empty one matches nothing.
bool verifyPassword(std::string_view password, std::string_view hash);

// Spends the time of one verification without a hash to compare with, so that an unknown
// user takes as long to refuse as a wrong password.
void verifyNothing(std::string_view password);

// 20 characters drawn uniformly from letters and digits that cannot be mistaken for each
// other (about 113 bits).
std::string randomPassword();

struct OperatorAccount {
    std::string userId, name, orgCode; // UTF-8
    std::optional<std::string> passwordHash;
};

// The operator's account, or nothing for an unknown user ID.
std::optional<OperatorAccount> operatorAccount(Connection& db, std::string_view userId);

// Stores the hash for the operator in its own transaction; false when no such operator exists
// (nothing changes).
[[nodiscard]] bool setPasswordHash(Connection& db, std::string_view userId, std::string_view hash);

} // namespace moxe::store
