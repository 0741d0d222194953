// The server backend: tables on a PostgreSQL server, reached through libpq
// with a connection string, shared by every workstation that names the
// same table path.
#pragma once

#include <memory>
#include <string>

#include <tarvello/platform/engine/backend.h>

namespace engine {

// conninfo is a libpq connection string ("host=/run/postgresql
// dbname=tarvello"). Nothing is connected before the first call that needs
// the server.
std::unique_ptr<Backend> make_pg_backend(const std::string& conninfo);

}  // namespace engine
