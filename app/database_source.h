#pragma once

#include <memory>

#include "app/headless_source.h"

// The database read by Qt SQL (or the PostgreSQL module), with the prepared file kept in the
// cache folder (form/prepared_source.h): what the source module and the window's plugin give
// a run without a window when no prepared file answers. Makes Qt's application object when
// there is none.
std::unique_ptr<HeadlessSource> OpenDatabaseSource(const SourceRequest& request, FormModel& form,
                                                   Message& error);

// Reads the lines of the network `network` (loaded from a prepared file) from the database
// `request` names.
GeometryRead ReadDatabaseLines(const SourceRequest& request, const RoadNetwork& network);

// OpenPrepared, else OpenDatabaseSource: the opener of runs that already hold Qt.
std::unique_ptr<HeadlessSource> OpenPreparedOrDatabase(const SourceRequest& request,
                                                       FormModel& form, Message& error);
