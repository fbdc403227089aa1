/*
 * Keeps an ownership tree in which each owner holds raw pointers to the components made with it
 * and deletes them in its own destructor. A component destroyed before its owner removes itself
 * from the owner's list, so no owner keeps a pointer to a dead child.
 */
#include "txclient/component.h"

#include <algorithm>

namespace moxe::txclient {

Component::Component(Component* owner) : owner_(owner) {
    if (owner_)
        owner_->components_.push_back(this);
}

Component::~Component() {
    // Each child is popped before it is deleted, so the list never holds a pointer that is being
    // destroyed. Because children go from the back, the last one added dies first.
    while (!components_.empty()) {
        Component* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr; // it must not look for itself in our list any more
        delete child;
    }
    if (owner_)
        owner_->remove(this);
}

Component* Component::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        return nullptr;
    return components_[static_cast<std::size_t>(index)];
}

Component* Component::FindComponent(std::string_view name) const {
    for (Component* c : components_)
        if (c->name_ == name)
            return c;
    return nullptr;
}

void Component::remove(Component* child) {
    // Only the first matching entry is erased; a pointer that is not in the list leaves it
    // unchanged.
    auto it = std::find(components_.begin(), components_.end(), child);
    if (it != components_.end())
        components_.erase(it);
}

} // namespace moxe::txclient
