#pragma once
// The two engines behind Connection::open. Internal to the store library.
#include "store/db.h"

#include <memory>
#include <string>

namespace moxe::store::detail {

std::unique_ptr<Connection> openSqlite(const std::string& path, OpenMode mode);
std::unique_ptr<Connection> openPostgres(const std::string& url);

} // namespace moxe::store::detail
