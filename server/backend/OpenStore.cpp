/*
 * Chooses the store by prefix: "sqlite:prefs.db" passes on just "prefs.db", while a PostgreSQL
 * address is handed over whole, prefix included.
 */
#include "Store.h"

namespace g22::server {

std::unique_ptr<Store> OpenStore(const std::string& where) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (where.rfind(kSqlite, 0) == 0) return OpenSqliteStore(where.substr(kSqlite.size()));
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return OpenPostgresStore(where);
  throw StoreError("unknown kind of store (sqlite:PATH or postgresql://...)");
}

}  // namespace g22::server
