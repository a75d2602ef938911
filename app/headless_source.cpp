/*
 * Gives a run without a window its network and map lines, trying a prepared file before the source
 * module. OpenPreparedOrModule calls OpenPrepared first and looks up the module's opener only when
 * that returns null. A source opened from a prepared file keeps the request, since its lines may
 * still have to come from the database later, through the module's second entry point. The same
 * kept values let it write the prepared file anew, with lines or a hierarchy it lacked.
 */
#include "app/headless_source.h"

#include "form/prepared_cache.h"
#include "network/module_loader.h"
#include "network/pg_location.h"

namespace {

// A network loaded from its prepared file, the database left unread.
class PreparedHeadlessSource : public HeadlessSource {
 public:
  PreparedHeadlessSource(SourceRequest request, std::string file, std::string table,
                         CachedNetwork cached)
      : request_(std::move(request)),
        file_(std::move(file)),
        table_(std::move(table)),
        prepared_(std::move(cached.file)),
        identity_(cached.identity.value_or(std::string())),
        units_(std::move(cached.units)) {}

  std::string Shown() const override { return WithoutPassword(request_.database); }
  const std::string& table() const override { return table_; }
  const std::string& File() const override { return file_; }

  GeometryRead Geometry(const RoadNetwork& network, std::chrono::milliseconds time_limit) override {
    // Read before the damage check, because the rewrite below stores these same lines in the new
    // copy.
    GeometryRead read = Lines(network, time_limit);
    // A damaged copy is made anew by the run that finds it so, not passed over by every run.
    if (prepared_->damaged())
      WritePrepared(request_.prepared_folder, file_, table_, identity_, units_, network, &read);
    return read;
  }

  // The exchange empties the note, so a second call gives nothing unless another read of the lines
  // has set it again.
  std::optional<std::string> TakeNote() override { return std::exchange(note_, std::nullopt); }
  std::shared_ptr<const PreparedFile> Prepared() const override { return prepared_; }
  void RenewHierarchy(const RoadNetwork& network, const ContractionHierarchy& hierarchy) override {
    // The copy's own lines, where it holds them: a copy without them is written without.
    std::optional<std::string> note;
    // The note goes to a local and is dropped, so renewing the hierarchy never changes what
    // TakeNote reports.
    const auto lines = PreparedLines(prepared_, network.network_nodes.size(), note);
    WritePrepared(request_.prepared_folder, file_, table_, identity_, units_, network,
                  lines ? &*lines : nullptr, &hierarchy);
  }

 private:
  GeometryRead Lines(const RoadNetwork& network, std::chrono::milliseconds time_limit) {
    // The prepared file's lines win; the module is loaded only when they cannot be had.
    if (auto lines = PreparedLines(prepared_, network.network_nodes.size(), note_))
      return std::move(*lines);
    std::string why;
    const auto read_lines =
        reinterpret_cast<ReadLinesFunction>(ModuleSymbol(kSourceModule, kReadLinesSymbol, why));
    GeometryRead out;
    if (read_lines == nullptr) {
      out.error = "cannot read the map: " + why;
      return out;
    }
    // A copy, so that this call's time limit does not replace the one kept in `request_`.
    SourceRequest request = request_;
    request.read_timeout = time_limit;
    read_lines(request, network, out);
    return out;
  }

  SourceRequest request_;
  std::string file_;
  std::string table_;
  std::shared_ptr<PreparedFile> prepared_;
  std::string identity_;
  std::optional<RoadUnits> units_;
  std::optional<std::string> note_;
};

}  // namespace

std::unique_ptr<HeadlessSource> OpenPrepared(const SourceRequest& request, FormModel& form) {
  // Null here means "not from a prepared file", not an error: the caller goes on to the module.
  if (request.prepared_folder.empty() || IsPostgresUri(request.database)) return nullptr;
  const std::string table = request.table.empty() ? std::string(kRoadTableName) : request.table;
  // With the map wanted, the lines are asked for at once; otherwise they are left until Geometry
  // is called.
  CachedNetwork cached =
      LoadCachedNetwork(form, request.prepared_folder, request.database, table,
                        request.with_map ? LinesWanted::AtOnce : LinesWanted::Later);
  if (!cached.file) return nullptr;
  return std::make_unique<PreparedHeadlessSource>(request, request.database, table,
                                                  std::move(cached));
}

std::unique_ptr<HeadlessSource> OpenPreparedOrModule(const SourceRequest& request,
                                                     FormModel& form, Message& error) {
  if (auto prepared = OpenPrepared(request, form)) return prepared;
  std::string why;
  const auto open =
      reinterpret_cast<OpenSourceFunction>(ModuleSymbol(kSourceModule, kOpenSourceSymbol, why));
  if (open == nullptr) {
    // A PostgreSQL table is read by the modules alone: said as the missing reader of it.
    error = Message{IsPostgresUri(request.database) ? MessageId::PgNoModule : MessageId::CannotOpen,
                    {WithoutPassword(request.database), why},
                    {}};
    return nullptr;
  }
  // Stays null unless the module fills it; `error` is then the module's to set.
  std::unique_ptr<HeadlessSource> source;
  open(request, form, error, source);
  return source;
}
