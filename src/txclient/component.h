#pragma once
// The smallest component base the transaction client needs: an owner that destroys it, a name
// and a tag. No windowing framework is involved, so the command-line tools can own components
// just as the windows do.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::txclient {

class Component {
public:
    // A component made with an owner must be made with `new`: the owner deletes it when the
    // owner itself is destroyed. Without an owner the creator keeps ownership.
    explicit Component(Component* owner = nullptr);
    // Destroys the owned components, the most recently added first, and leaves the owner's
    // list when this component dies before its owner.
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Component* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string_view name) { name_ = name; }
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    // The owned components in the order they were added.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned component at `index` (0 .. ComponentCount() - 1); nullptr out of range.
    Component* Components(int index) const;
    // The first owned component named `name` (exact bytes); nullptr when none is.
    Component* FindComponent(std::string_view name) const;

private:
    void remove(Component* child);

    Component* owner_ = nullptr;
    std::string name_;
    std::intptr_t tag_ = 0;
    std::vector<Component*> components_;
};

} // namespace moxe::txclient
