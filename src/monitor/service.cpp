/*
 * ServiceTable checks each registration up front and refuses duplicates, so lookups by name
 * afterwards need no checks. Service::hasFunction scans the service's function codes in order.
 */
#include "monitor/service.h"

#include "wire/frame.h"

#include <algorithm>

namespace moxe::monitor {

bool Service::hasFunction(std::string_view code) const noexcept {
    return std::find(functions.begin(), functions.end(), code) != functions.end();
}

void ServiceTable::add(std::string name, std::vector<std::string> functions, Handler handler) {
    if (!wire::validServiceName(name, wire::Limits{}.maxServiceName)) {
        throw std::invalid_argument("bad service name: " + name);
    }
    if (functions.empty() || !handler) {
        throw std::invalid_argument("service " + name + " needs functions and a handler");
    }
    if (services_.contains(name)) {
        throw std::invalid_argument("service " + name + " added twice");
    }
    // The service takes a copy of name before name itself is moved into the map key.
    Service service{name, std::move(functions), std::move(handler)};
    services_.emplace(std::move(name), std::move(service));
}

const Service* ServiceTable::find(std::string_view name) const noexcept {
    // A std::string is built for the lookup, since the map is keyed by std::string.
    const auto it = services_.find(std::string(name));
    return it == services_.end() ? nullptr : &it->second;
}

} // namespace moxe::monitor
