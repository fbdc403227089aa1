// The operator check sent ahead of a service's read: the same answers as operatorKnown, and
// the service's rows intact, whether the read carried the check or not.
#include "store/csv_import.h"
#include "store/queries.h"
#include "store_support.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

namespace moxe::store {
namespace {

class OperatorCheckTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { MOXE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(OperatorCheckTest, AnswersAsTheDirectCheckAndLeavesTheReadIntact) {
    test::TestDatabase t(GetParam());
    auto db = t.create();
    test::TempDir dir;
    test::copyFixture("basic", dir.path());
    ASSERT_TRUE(importDirectory(*db, dir.path()).ok);
    const std::string topic = surveyCriteria(*db, "20240105", 1).value().topic;
    struct Case {
        const char* user;
        const char* org;
        bool known;
        bool read; // a service read between the check and the question
    } cases[] = {
        {"7059", "DELM", true, true},   {"7059", "SEOC", false, true},
        {"9999", "DELM", false, true},  {"7059", "DELM", true, false},
        {"9999", "DELM", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.org + (c.read ? " with a read" : ""));
        OperatorCheck check(*db, c.user, c.org);
        if (c.read) {
            auto criteria = surveyCriteria(*db, "20240105", 1);
            ASSERT_TRUE(criteria);
            EXPECT_EQ(criteria->topic, topic);
        }
        EXPECT_EQ(check.known(), c.known);
        EXPECT_EQ(operatorKnown(*db, c.user, c.org), c.known);
    }
    EXPECT_EQ(findSurveys(*db, {}).size(), 4u); // the connection serves on as before
}

INSTANTIATE_TEST_SUITE_P(Engines, OperatorCheckTest,
                         testing::Values(Engine::sqlite, Engine::postgresql), test::engineName);

} // namespace
} // namespace moxe::store
