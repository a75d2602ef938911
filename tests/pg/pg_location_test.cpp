#include "network/pg_connection.h"

#include <gtest/gtest.h>

#include <memory>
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
      {"postgresql://alice:pa?ss@db/roads?table=city", "city", "db", "roads", "alice",
       "postgresql://alice@db/roads?table=city"},
      {"postgresql://%2Fvar%2Frun/roads?table=a%22b", "a\"b", "/var/run", "roads", "(none)",
       "postgresql://%2Fvar%2Frun/roads?table=a%22b"},
      {"postgresql://db/roads?t%61ble=city", "city", "db", "roads", "(none)",
       "postgresql://db/roads?t%61ble=city"},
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
        "postgresql://bob:hunter2@host/db?table=", "postgresql://bob:hunter2@host/db?table=%4",
        "postgresql://bob:hunter2/x@host/db"}) {
    std::string error;
    EXPECT_FALSE(ParsePgLocation(uri, error)) << uri;
    EXPECT_NE(error.find("bob@host"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
}

// Every place a password can stand in a URI or a key=value string is left out of what
// messages show, and nothing else is lost.
TEST(PgLocation, PasswordsNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://u:S3cret@h/d", "postgresql://u@h/d"},
      {"postgresql://u:pa?ss@h/d?table=t", "postgresql://u@h/d?table=t"},
      {"postgresql://u:pa=ss@h/d", "postgresql://u@h/d"},
      {"postgresql://u:pa/ss@h/d", "postgresql://u@h/d"},
      {"postgresql://u@h/d?table=t&password=S3cret", "postgresql://u@h/d?table=t&password=***"},
      {"postgresql://u@h/d?password=S3cret&table=t", "postgresql://u@h/d?password=***&table=t"},
      {"postgresql://h:5432/d?user=a@b", "postgresql://h:5432/d?user=a@b"},
      {"postgresql://h/d?passfile=/p", "postgresql://h/d?passfile=/p"},
      {"host=h password=S3cret dbname=d", "host=h password=*** dbname=d"},
      {"host=h password = 'S3 cret' dbname=d", "host=h password =*** dbname=d"},
      {"a=b.osm", "a=b.osm"},
      // Keys as libpq decodes them, and every secret it knows.
      {"postgresql://u@h/d?pass%77ord=S3cret", "postgresql://u@h/d?pass%77ord=***"},
      {"postgresql://u@h/d?%70assword=S3cret&table=t", "postgresql://u@h/d?%70assword=***&table=t"},
      {"postgresql://u@h/d?sslpassword=S3cret", "postgresql://u@h/d?sslpassword=***"},
      {"postgresql://u@h/d?ssl%70assword=S3cret", "postgresql://u@h/d?ssl%70assword=***"},
      {"postgresql://u@h/d?PassWord=S3cret", "postgresql://u@h/d?PassWord=***"},
      {"postgresql://u@h/d?password=S3=cret&x=1", "postgresql://u@h/d?password=***&x=1"},
      {"postgresql://u@h/d?pass%7word=S3cret", "postgresql://u@h/d?pass%7word=***"},
      {"postgresql://u@h/d?dbname=postgresql%3A%2F%2Fv%3AS3cret%40h",
       "postgresql://u@h/d?dbname=***"},
      {"postgresql://u@h/d?dbname=password%3DS3cret", "postgresql://u@h/d?dbname=***"},
      {"postgresql://u@h/d?passwordx=1&xpassword=2", "postgresql://u@h/d?passwordx=1&xpassword=2"},
      {"host=h sslpassword=S3cret", "host=h sslpassword=***"},
      {"host=h password=S3\\ cret dbname=d", "host=h password=*** dbname=d"},
      {"host=h password='S3\\' cret' dbname=d", "host=h password=*** dbname=d"},
      {"host=h password='S3cret'dbname=d", "host=h password=***dbname=d"},
      {"dbname='postgresql://v:S3cret@h/d' host=h", "dbname=*** host=h"},
      {"host=h PASSWORD=S3cret", "host=h PASSWORD=***"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(WithoutPassword(text), shown) << text;
  EXPECT_TRUE(LooksLikeConnectionString("host=/tmp dbname=roads"));
  EXPECT_TRUE(LooksLikeConnectionString("  password = x"));
  EXPECT_FALSE(LooksLikeConnectionString("a=b.osm"));
  EXPECT_FALSE(LooksLikeConnectionString("./host=x"));
}

// Whatever libpq itself takes from a URI as a secret - every option it marks with the
// display character "*" - is missing from what messages show, however the URI spells its
// key; and the messages of a URI libpq refuses keep it out too.
TEST(PgLocation, SecretsAsLibpqReadsThem) {
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(),
                                                                        &PQconninfoFree);
  ASSERT_TRUE(defaults);
  for (const PQconninfoOption* o = defaults.get(); o->keyword != nullptr; ++o)
    EXPECT_EQ(IsSecretKeyword(o->keyword), std::string(o->dispchar) == "*") << o->keyword;
  for (const char* uri : {
           "postgresql://u:S3cret@h/d",
           "postgresql://u@h/d?pass%77ord=S3cret",
           "postgresql://u@h/d?%70%61%73%73%77%6f%72%64=S3cret",
           "postgresql://u@h/d?sslpassword=S3cret&sslmode=require",
           "postgresql://u@h/d?ssl%70assword=S3cret",
           "postgresql://u@h/d?table=t&pass%77ord=S3cret",
           "postgresql://u:pa%3Fss@h/d?sslpassword=S3cret",
           "postgresql://u@h/d?pass%77ord=S3cret&nonsense=1",
           "postgresql://u@h/d?pass%77ord=S3cret&port=x",
       }) {
    std::string rest = uri;  // libpq's own reading, without the program's `table`
    if (const std::size_t table = rest.find("table=t&"); table != std::string::npos)
      rest.erase(table, 8);
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> read(
        PQconninfoParse(rest.c_str(), &error), &PQconninfoFree);
    if (error != nullptr) PQfreemem(error);
    const std::string shown = WithoutPassword(uri);
    EXPECT_EQ(shown.find("S3cret"), std::string::npos) << uri;
    for (const PQconninfoOption* o = read.get(); o != nullptr && o->keyword != nullptr; ++o) {
      if (o->val != nullptr && std::string(o->dispchar) == "*") {
        EXPECT_EQ(shown.find(o->val), std::string::npos) << uri << " " << o->keyword;
      }
    }
    std::string parse_error;
    if (const auto location = ParsePgLocation(uri, parse_error)) {
      EXPECT_EQ(location->shown, shown);
    }
    EXPECT_EQ(parse_error.find("S3cret"), std::string::npos) << parse_error;
  }
}

// A table name PostgreSQL would cut short is refused, whether the URI names it or the caller.
TEST(PgLocation, LongTableNames) {
  std::string error;
  const std::string longest(63, 'a');
  EXPECT_TRUE(ParsePgLocation("postgresql:///d?table=" + longest, error)) << error;
  EXPECT_FALSE(ParsePgLocation("postgresql://u:S3cret@h/d?table=" + longest + "b", error));
  EXPECT_NE(error.find("63"), std::string::npos) << error;
  EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
  auto location = ParsePgLocation("postgresql:///d", error);
  ASSERT_TRUE(location);
  EXPECT_FALSE(location->UseTable(longest + "b", error));
  EXPECT_TRUE(location->UseTable(longest, error));
}

// The timeouts' defaults, and the URI's own settings kept in force.
TEST(PgLocation, Timeouts) {
  std::string error;
  auto plain = ParsePgLocation("postgresql:///d", error);
  ASSERT_TRUE(plain);
  plain->LimitStatements();
  EXPECT_EQ(Parameter(*plain, "connect_timeout"), "10");
  EXPECT_EQ(Parameter(*plain, "options").find("-c statement_timeout=300s"), 0u);
  auto own = ParsePgLocation(
      "postgresql:///d?connect_timeout=3&options=-c%20statement_timeout%3D0", error);
  ASSERT_TRUE(own);
  own->LimitStatements();
  EXPECT_EQ(Parameter(*own, "connect_timeout"), "3");
  EXPECT_EQ(Parameter(*own, "options"), "-c statement_timeout=300s -c statement_timeout=0");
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
