/*
 * These tests exercise the ownership tree behind Component. A component built with an owner joins
 * that owner's list, where it can be found by exact name or by index; an index past the end gives
 * null. When the owner is destroyed, it destroys its components last-added first, each one's own
 * destructor running before that of what it owns. A component deleted on its own leaves its
 * owner's list.
 */
#include "txclient/component.h"

#include <gtest/gtest.h>

#include <vector>

using moxe::txclient::Component;

namespace {

// Records its own destruction so the test sees who died and in which order.
class Probe : public Component {
public:
    Probe(Component* owner, const char* name, std::vector<std::string>& log)
        : Component(owner), log_(log) {
        SetName(name);
    }
    // The name is logged in Probe's destructor body, which runs before the base Component
    // destructor destroys what the probe owns.
    ~Probe() override { log_.push_back(Name()); }

private:
    // A reference, so the vector must outlive every Probe; each test declares it before the owner.
    std::vector<std::string>& log_;
};

} // namespace

TEST(Component, OwnerDestroysItsComponentsLastAddedFirst) {
    std::vector<std::string> died;
    {
        Component window;
        auto* tmax = new Probe(&window, "TMAX", died);
        auto* nested = new Probe(tmax, "Inner", died);
        new Probe(&window, "Skin", died);
        tmax->SetTag(7);
        EXPECT_EQ(window.ComponentCount(), 2);
        EXPECT_EQ(window.FindComponent("TMAX"), tmax);
        EXPECT_EQ(tmax->FindComponent("Inner"), nested);
        EXPECT_EQ(nested->Owner(), tmax);
        EXPECT_EQ(tmax->Tag(), 7);
        EXPECT_EQ(window.FindComponent("tmax"), nullptr);
        EXPECT_EQ(window.Components(2), nullptr);
    }
    // A component's own destructor runs before it destroys what it owns.
    EXPECT_EQ(died, (std::vector<std::string>{"Skin", "TMAX", "Inner"}));
}

// Deleting A removes it from window's list, so B moves to index 0 and window does not destroy A a
// second time.
TEST(Component, ComponentDestroyedFirstLeavesItsOwner) {
    std::vector<std::string> died;
    Component window;
    auto* a = new Probe(&window, "A", died);
    new Probe(&window, "B", died);
    delete a;
    ASSERT_EQ(window.ComponentCount(), 1);
    EXPECT_EQ(window.Components(0)->Name(), "B");
    EXPECT_EQ(window.FindComponent("A"), nullptr);
}
