// Sessions, login throttling and the pages' files, on their own clocks and folders.
#include "support/temp_root.h"
#include "web/sessions.h"
#include "web/static_files.h"
#include "web/throttle.h"

#include <gtest/gtest.h>
#include <set>

namespace moxe::web {
namespace {

using namespace std::chrono_literals;

// The store allows 30 minutes of idle time and holds at most 100 sessions.
TEST(WebSessions, TokensAreRandomHexAndEndByLogoutOrIdleTime) {
    SessionStore store(30min, 100);
    const auto t0 = Clock::now();
    const txclient::OperatorIdentity who{"7059", "name", "DELM"};
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string token = store.create(who, t0);
        // 64 lowercase hex characters encode 32 bytes, and none of the 50 tokens may repeat.
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(seen.insert(token).second);
    }
    const std::string token = *seen.begin();
    // find takes the request's time, and a hit restarts the idle period from that time.
    ASSERT_TRUE(store.find(token, t0 + 29min));
    EXPECT_EQ(store.find(token, t0 + 29min)->userId, "7059");
    EXPECT_TRUE(store.find(token, t0 + 58min)) << "each request starts the idle time again";
    // The last use was at 58 minutes, so 88 minutes is exactly 30 minutes idle, which already
    // counts as expired.
    EXPECT_FALSE(store.find(token, t0 + 58min + 30min)) << "idle for 30 minutes";
    // Asking again at an earlier time does not bring the session back.
    EXPECT_FALSE(store.find(token, t0 + 58min)) << "an expired session stays ended";

    const std::string other = *seen.rbegin();
    store.remove(other);
    EXPECT_FALSE(store.find(other, t0));
    // Empty, short and non-hex tokens all miss.
    for (const char* bad :
         {"", "zz", "0", "g000000000000000000000000000000000000000000000000000000000000000"})
        EXPECT_FALSE(store.find(bad, t0)) << bad;
    std::string flipped = token;
    // A token that differs from a live one in a single character must miss.
    flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(store.find(flipped, t0));
}

// With a bound of 2, the find of a at 2s leaves b as the least recently used. Creating c at 3s
// therefore drops b and keeps a.
TEST(WebSessions, TheLeastRecentlyUsedSessionMakesRoomAtTheBound) {
    SessionStore store(30min, 2);
    const auto t0 = Clock::now();
    const std::string a = store.create({"a", "", ""}, t0);
    const std::string b = store.create({"b", "", ""}, t0 + 1s);
    ASSERT_TRUE(store.find(a, t0 + 2s)); // a is now the more recent
    const std::string c = store.create({"c", "", ""}, t0 + 3s);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.find(a, t0 + 4s));
    EXPECT_FALSE(store.find(b, t0 + 4s));
    EXPECT_TRUE(store.find(c, t0 + 4s));
}

TEST(WebThrottle, FailuresPerUserAndPerAddressBlockUntilTheWindowPasses) {
    // Judging by the two tests, the settings are 3 failures per user, 5 per address, a 10-minute
    // window and a bound of tracked keys.
    LoginThrottle t({3, 5, 10min, 1000});
    const auto t0 = LoginThrottle::Clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(t.blocked("7059", "10.0.0.1", t0)) << i;
        t.failed("7059", "10.0.0.1", t0 + std::chrono::seconds(i));
    }
    // blocked returns the time left. With failures at t0, t0+1s and t0+2s, the block ends when the
    // oldest failure leaves the window, giving 10min - 5s at t0+5s.
    auto wait = t.blocked("7059", "10.0.0.2", t0 + 5s); // any address: the user is blocked
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, 10min - 5s);
    // The address has only 3 failures, below its limit of 5.
    EXPECT_FALSE(t.blocked("7060", "10.0.0.1", t0 + 5s));    // others from that address are not yet
    // At t0+10min the first failure has left the window, leaving 2, below 3.
    EXPECT_FALSE(t.blocked("7059", "10.0.0.1", t0 + 10min)); // the first failure left the window

    // Five failures from one address over different users block the address.
    for (int i = 0; i < 5; ++i)
        t.failed("u" + std::to_string(i), "10.9.9.9", t0);
    EXPECT_TRUE(t.blocked("new", "10.9.9.9", t0 + 1s));
    // The count is per address, so a neighbouring address is unaffected.
    EXPECT_FALSE(t.blocked("new", "10.9.9.8", t0 + 1s));

    // A success clears the user's count.
    LoginThrottle s({2, 100, 10min, 1000});
    s.failed("7059", "a", t0);
    s.succeeded("7059");
    s.failed("7059", "a", t0);
    // The success reset the count, so the later failure is the first of 1, below 2.
    EXPECT_FALSE(s.blocked("7059", "a", t0));
}

// With a limit of 1, each user blocks after one failure; only 100 keys are kept out of 10000.
TEST(WebThrottle, MemoryIsBoundedByTheKeysItTracks) {
    LoginThrottle t({1, 1, 10min, 100});
    const auto t0 = LoginThrottle::Clock::now();
    for (int i = 0; i < 10000; ++i)
        t.failed("user" + std::to_string(i), "addr" + std::to_string(i),
                 t0 + std::chrono::milliseconds(i));
    EXPECT_TRUE(t.blocked("user9999", "x", t0 + 11s));
    // user0's failure is still inside the 10-minute window, so it misses because it was evicted as
    // the oldest key, not because it expired.
    EXPECT_FALSE(t.blocked("user0", "x", t0 + 11s)); // forgotten first
}

// Paths that name a file in the folder get it with a type chosen by extension. The root and app
// routes without a file, such as /report/... and /login, get index.html. A missing .js file is
// 404, as are parent steps, dot files, backslashes, relative paths and empty paths.
TEST(WebStaticFiles, FilesOfTheFolderOnlyWithTypesAndTheAppsOwnRoutes) {
    test::TempDir dir;
    const auto assets = dir.path() / "web";
    test::writeFile(assets / "index.html", "<!doctype html>index");
    test::writeFile(assets / "assets" / "app-1a2b.js", "js");
    test::writeFile(assets / "assets" / "app-1a2b.css", "css");
    test::writeFile(assets / ".secret", "no");
    test::writeFile(dir.path() / "outside.txt", "no");
    struct Case {
        const char* path;
        const char* body; // nullptr: 404
        const char* type;
    };
    for (const Case& c :
         {Case{"/", "<!doctype html>index", "text/html; charset=utf-8"},
          Case{"/index.html", "<!doctype html>index", "text/html; charset=utf-8"},
          Case{"/assets/app-1a2b.js", "js", "text/javascript; charset=utf-8"},
          Case{"/assets/app-1a2b.css", "css", "text/css; charset=utf-8"},
          Case{"/report/20240105/1", "<!doctype html>index", "text/html; charset=utf-8"},
          Case{"/login", "<!doctype html>index", "text/html; charset=utf-8"},
          Case{"/missing.js", nullptr, ""}, Case{"/../outside.txt", nullptr, ""},
          Case{"/assets/../../outside.txt", nullptr, ""}, Case{"/.secret", nullptr, ""},
          Case{"/..", nullptr, ""}, Case{"/a\\..\\outside.txt", nullptr, ""},
          Case{"relative", nullptr, ""}, Case{"", nullptr, ""}}) {
        auto f = staticFile(assets, c.path);
        ASSERT_EQ(f.has_value(), c.body != nullptr) << c.path;
        if (!f)
            continue;
        EXPECT_EQ(f->body, c.body) << c.path;
        EXPECT_EQ(f->contentType, c.type) << c.path;
    }
    // Hashed asset names are cached for a year as immutable, while the index must be revalidated
    // on every load.
    EXPECT_EQ(staticFile(assets, "/assets/app-1a2b.js")->cacheControl,
              "public, max-age=31536000, immutable");
    EXPECT_EQ(staticFile(assets, "/")->cacheControl, "no-cache");
    // Without the built folder even app routes are 404, since there is no index to fall back to.
    EXPECT_FALSE(staticFile(dir.path() / "none", "/report/1")); // no pages built: 404
}

} // namespace
} // namespace moxe::web
