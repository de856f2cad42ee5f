/*
 * Chooses the store by the prefix of the text: SQLite gets the path after "sqlite:", PostgreSQL
 * the whole URL, anything else throws.
 */
#include "Store.h"

namespace g22::server {

std::unique_ptr<Store> OpenStore(const std::string& spec) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (spec.rfind(kSqlite, 0) == 0) return OpenSqliteStore(spec.substr(kSqlite.size()));
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) return OpenPostgresStore(spec);
  throw StoreError("unknown kind of store (sqlite:PATH or postgresql://...)");
}

}  // namespace g22::server
