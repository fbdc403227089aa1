/*
 * Hashes and checks operator passwords with libsodium's argon2id string API, makes random
 * passwords, and reads or updates an operator's row. Every function that uses libsodium first
 * calls startSodium, because sodium_init must succeed before any other libsodium call; once it
 * has, later calls return early. The hash string carries its own salt and limits, so verification
 * needs only the stored string.
 */
#include "store/passwords.h"

#include <sodium.h>
#include <stdexcept>

namespace moxe::store {
namespace {

void startSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

} // namespace

std::string hashPassword(std::string_view password) {
    startSodium();
    // crypto_pwhash_STRBYTES includes the terminating NUL, and libsodium writes a NUL-terminated
    // string, so the return builds the std::string up to that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return out;
}

bool verifyPassword(std::string_view password, std::string_view hash) {
    startSodium();
    // A string of STRBYTES or more bytes cannot be one that crypto_pwhash_str produced, so it is
    // refused before any copy or verification is done.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    std::string h(hash); // NUL-terminated, as libsodium wants it
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void verifyNothing(std::string_view password) {
    // A hash made once per process with the same limits as stored ones.
    static const std::string dummy = hashPassword("moxe: no such operator");
    (void)verifyPassword(password, dummy);
}

std::string randomPassword() {
    startSodium();
    static constexpr std::string_view alphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return s;
}

std::optional<OperatorAccount> operatorAccount(Connection& db, std::string_view userId) {
    Statement& st = db.cached(
        "SELECT user_id, name, org_code, password_hash FROM operators WHERE user_id = $1");
    st.run(userId);
    if (!st.next())
        return std::nullopt;
    OperatorAccount a;
    a.userId = st.getText(0);
    a.name = st.getText(1);
    a.orgCode = st.getText(2);
    // A NULL password_hash leaves passwordHash empty, which is distinct from holding an empty
    // string.
    if (!st.isNull(3))
        a.passwordHash = std::string(st.getText(3));
    return a;
}

bool setPasswordHash(Connection& db, std::string_view userId, std::string_view hash) {
    Transaction tx(db);
    Statement& st = db.cached("UPDATE operators SET password_hash = $1 WHERE user_id = $2");
    st.run(hash, userId);
    // When the UPDATE matched no row, the function returns before commit, so the transaction is
    // not committed.
    if (st.changes() != 1)
        return false;
    tx.commit();
    return true;
}

} // namespace moxe::store
