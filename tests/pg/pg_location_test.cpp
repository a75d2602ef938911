#include "network/pg_location.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Parameter(const PgLocation& l, const std::string& key) {
  for (const auto& [k, v] : l.parameters)
    if (k == key) return v;
  return "(none)";
}

// What a URI names, and how messages show it.
TEST(PgLocation, UriParts) {
  struct Case {
    const char* uri;
    const char* table;
    const char* host;
    const char* dbname;
    const char* user;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://db.example.org/roads", "1", "db.example.org", "roads", "(none)",
       "postgresql://db.example.org/roads"},
      {"postgres://alice:pa%3Ass@db:5433/roads?table=city", "city", "db", "roads", "alice",
       "postgres://alice@db:5433/roads?table=city"},
      {"postgresql:///roads?host=%2Ftmp%2Fpg&table=%E5%8F%B0%E5%8C%97", "台北", "/tmp/pg", "roads",
       "(none)", "postgresql:///roads?host=%2Ftmp%2Fpg&table=%E5%8F%B0%E5%8C%97"},
      {"postgresql://%2Fvar%2Frun/roads?table=a%22b", "a\"b", "/var/run", "roads", "(none)",
       "postgresql://%2Fvar%2Frun/roads?table=a%22b"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto l = ParsePgLocation(c.uri, error);
    ASSERT_TRUE(l) << c.uri << ": " << error;
    EXPECT_EQ(l->table, c.table) << c.uri;
    EXPECT_EQ(Parameter(*l, "host"), c.host) << c.uri;
    EXPECT_EQ(Parameter(*l, "dbname"), c.dbname) << c.uri;
    EXPECT_EQ(Parameter(*l, "user"), c.user) << c.uri;
    EXPECT_EQ(l->shown, c.shown) << c.uri;
  }
}

// A URI that cannot be used is named in the error without its password.
TEST(PgLocation, BadUrisKeepThePasswordOut) {
  for (const char* uri :
       {"postgresql://bob:hunter2@host/db?nonsense=1",
        "postgresql://bob:hunter2@host/db?table=", "postgresql://bob:hunter2@host/db?table=%4"}) {
    std::string error;
    EXPECT_FALSE(ParsePgLocation(uri, error)) << uri;
    EXPECT_NE(error.find("bob@host"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
}

TEST(PgLocation, QuotedIdentifier) {
  EXPECT_EQ(QuotedIdentifier("1"), "\"1\"");
  EXPECT_EQ(QuotedIdentifier("x\"; DROP TABLE y; --"), "\"x\"\"; DROP TABLE y; --\"");
  EXPECT_FALSE(IsPostgresUri("db2.sqlite"));
  EXPECT_FALSE(IsPostgresUri("./postgresql://x"));
  EXPECT_EQ(WithoutPassword("postgresql://u:p@h/d"), "postgresql://u@h/d");
  EXPECT_EQ(WithoutPassword("file:p@x.sqlite"), "file:p@x.sqlite");
}

}  // namespace
