#pragma once

#include <QString>
#include <cstdio>

#include "form/form_model.h"
#include "network/message.h"
#include "network/road_source.h"

// Loads the road table of the database at `path` into `form`, as the window does; false,
// having said why on stderr after `program`'s name, when it cannot be read or does not load.
inline bool LoadDatabaseForm(const char* program, const char* path, FormModel& form) {
  Message error;
  auto source = RoadSource::Open(QString::fromLocal8Bit(path), {}, error, false);
  if (!source) {
    std::fprintf(stderr, "%s: %s\n", program, ChineseText(error).c_str());
    return false;
  }
  const ReadResult read = source->ReadTable();
  source.reset();
  form.FormCreate(read.table, read.error);
  if (!form.TakeAlerts().empty()) {
    std::fprintf(stderr, "%s: the table did not load\n", program);
    return false;
  }
  return true;
}
