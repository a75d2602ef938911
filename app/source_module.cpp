// The source module: what reads a database itself, loaded by the program only when no
// prepared file answers, so that a run answered from one loads no Qt library.

#include "app/database_source.h"

extern "C" void RoadrouteOpenSource(const SourceRequest& request, FormModel& form,
                                    Message& error, std::unique_ptr<HeadlessSource>& source) {
  source = OpenDatabaseSource(request, form, error);
}

extern "C" void RoadrouteReadLines(const SourceRequest& request, const RoadNetwork& network,
                                   GeometryRead& read) {
  read = ReadDatabaseLines(request, network);
}
