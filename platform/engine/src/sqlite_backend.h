// The SQLite backend: table DIR/NAME in DIR/NAME.db, locks and the change
// stamp in DIR/NAME.lck.
#pragma once

#include <memory>

#include <tarvello/platform/engine/backend.h>

namespace engine {

std::unique_ptr<Backend> make_sqlite_backend();

}  // namespace engine
