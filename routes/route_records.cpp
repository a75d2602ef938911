#include "routes/route_records.h"

RoutePath ShownRouteRecords(const QueryState&, Requirement, const std::string&,
                            const std::string&) {
  return {};
}
