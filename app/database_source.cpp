/*
 * Opens a road table in a database for a run without a window and hands it on as a HeadlessSource.
 * Both database paths make the application object first and then call RoadSource::Open. The
 * wrapper lends the open source to PreparedSource for loading the form and for geometry, while
 * ReadDatabaseLines goes to the source directly. When a prepared file is tried first and answers,
 * the database is not opened.
 */
#include "app/database_source.h"

#include <QCoreApplication>

#include "form/prepared_source.h"
#include "map/source_geometry.h"
#include "network/road_source.h"

namespace {

// Qt SQL finds its SQLite driver, and the Big5 codec its data, through the application
// object: one for the rest of the run when the program made none (a run without a window).
void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps a reference to argc and the argv pointer, so these must live as long as
  // `app`; static storage gives them that.
  static int argc = 1;
  static char name[] = "roadroute";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));
}

class DatabaseHeadlessSource : public HeadlessSource {
 public:
  DatabaseHeadlessSource(std::unique_ptr<RoadSource> source, const std::string& folder)
      : source_(std::move(source)),
        prepared_(QString::fromStdString(folder)),
        file_(source_->File().toStdString()) {}

  std::string Shown() const override { return source_->Shown().toStdString(); }
  const std::string& table() const override { return source_->table(); }
  const std::string& File() const override { return file_; }
  GeometryRead Geometry(const RoadNetwork& network, std::chrono::milliseconds time_limit) override {
    return prepared_.Geometry(*source_, network, time_limit);
  }
  std::optional<std::string> TakeNote() override { return prepared_.TakeNote(); }

  void Load(FormModel& form, std::chrono::milliseconds time_limit) {
    prepared_.LoadForm(form, *source_, time_limit);
  }

 private:
  // Must stay declared before `file_`: members are initialised in declaration order, and `file_`
  // is read through `source_`.
  std::unique_ptr<RoadSource> source_;
  PreparedSource prepared_;
  std::string file_;
};

}  // namespace

std::unique_ptr<HeadlessSource> OpenDatabaseSource(const SourceRequest& request, FormModel& form,
                                                   Message& error) {
  EnsureApplication();
  auto road_source =
      RoadSource::Open(QString::fromStdString(request.database),
                       QString::fromStdString(request.table), error, request.with_map,
                       request.read_timeout);
  if (!road_source) return nullptr;
  auto source =
      std::make_unique<DatabaseHeadlessSource>(std::move(road_source), request.prepared_folder);
  // Loading reports nothing through `error`, so a table without records still returns a source;
  // callers look at the form's start items.
  source->Load(form, request.read_timeout);
  return source;
}

GeometryRead ReadDatabaseLines(const SourceRequest& request, const RoadNetwork& network) {
  EnsureApplication();
  Message error;
  const auto source =
      RoadSource::Open(QString::fromStdString(request.database),
                       QString::fromStdString(request.table), error, true, request.read_timeout);
  GeometryRead read;
  if (!source) {
    read.error = ChineseText(error);
    return read;
  }
  // This source was only just opened, and `network` was loaded elsewhere, so the table is read
  // here before the geometry.
  source->ReadTable(request.read_timeout);
  return ReadSourceGeometry(*source, network, request.read_timeout);
}

std::unique_ptr<HeadlessSource> OpenPreparedOrDatabase(const SourceRequest& request,
                                                       FormModel& form, Message& error) {
  // `error` is passed only to the database attempt; a missing prepared file leaves it untouched.
  if (auto prepared = OpenPrepared(request, form)) return prepared;
  return OpenDatabaseSource(request, form, error);
}
