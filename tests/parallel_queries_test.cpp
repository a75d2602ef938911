// Queries answered at once on many threads, each with a copy of the form as loaded (its own
// query state and scratch) over the one shared network and its shared search indexes, give
// exactly the answers of one thread asking them in turn. Built under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "form/form_model.h"
#include "form/ordered_workers.h"
#include "road_fixture.h"
#include "routes/route_index.h"

namespace {

// One query: a start (a name, or a record when `start_record` is set) and, optionally, a
// destination (likewise), with the requirement Show is pressed for.
struct Job {
  std::string start;
  std::optional<std::size_t> start_record;
  std::string destination;
  std::optional<std::size_t> destination_record;
  Requirement requirement = Requirement::BestLength;
  std::string answer;  // what the form showed, filled by Answer()
};

// Asks `form`, from the state just after loading, and writes what it shows into the job.
void Answer(FormModel& form, Job& job) {
  form.RestoreLoaded();
  if (job.start_record)
    form.PickStartRecord(*job.start_record);
  else if (!form.PickStart(job.start))
    form.start_text = job.start;
  if (job.destination_record)
    form.PickDestinationRecord(*job.destination_record);
  else
    form.EnterDestination(job.destination);
  form.ShowFor(job.requirement);
  std::string& out = job.answer;
  for (const std::string& item : form.destination_items) out += item + "|";
  out += "\n" + form.route_text + "\n" + form.distance_text + "\n" + form.time_text + "\n";
  for (const std::size_t r : form.route_path().records) out += std::to_string(r) + ",";
  for (const Alert& alert : form.TakeAlerts())
    out += "\n" + std::to_string(static_cast<int>(alert.message.id));
}

std::vector<Job> JobsFor(const FormModel& loaded) {
  std::vector<Job> jobs;
  const std::vector<std::string> names = loaded.start_items.Strings();
  const std::size_t records = names.size();
  // Every few pairs of names, each requirement; a few record picks; names not listed.
  const std::size_t step = records > 12 ? records / 12 : 1;
  for (std::size_t a = 0; a < records; a += step)
    for (std::size_t b = 0; b < records; b += step)
      for (const Requirement r :
           {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime}) {
        jobs.push_back({names[a], std::nullopt, names[b], std::nullopt, r, {}});
        jobs.push_back({{}, a, {}, b, r, {}});
      }
  jobs.push_back({"not listed", std::nullopt, names.front(), std::nullopt,
                  Requirement::BestLength, {}});
  jobs.push_back({names.front(), std::nullopt, "typed in", std::nullopt, Requirement::BestTime,
                  {}});
  return jobs;
}

TEST(ParallelQueries, ManyThreadsAnswerAsOne) {
  // Time weights that are not exact in binary, a grid whose paths tie, the worked example:
  // the searches, their packed links and landmarks, the enumeration and the traced route.
  const RoadRows tables[] = {WorkedExampleTable(), GridTable(9, 9, 0.1), GridTable(30, 20, 0.7),
                             ChainTable(8, true)};
  for (const RoadRows& table : tables) {
    FormModel loaded;
    loaded.FormCreate(table);
    ASSERT_FALSE(loaded.start_items.empty());
    std::vector<Job> expected = JobsFor(loaded);
    {
      FormModel alone = loaded;
      for (Job& job : expected) Answer(alone, job);
    }
    // How many threads, and whether the indexes are built by the threads as they share them
    // or as a batch builds them: the links packed first, the landmarks on a thread of their
    // own while the threads search.
    const std::pair<std::size_t, bool> cases[] = {
        {2, false}, {3, false}, {8, false}, {2, true}, {8, true}};
    for (const auto& [threads, beside] : cases) {
      SCOPED_TRACE(threads);
      SCOPED_TRACE(beside ? "landmarks built beside" : "built as shared");
      // A form loaded anew, with no search index built yet. A small window makes the writing
      // wait for the answers.
      FormModel form;
      form.FormCreate(table);
      std::vector<std::string> answers;
      std::thread landmarks;
      if (beside) {
        form.PackSearch();
        landmarks = std::thread([&form] { form.PrebuildSearch(); });
      }
      {
        OrderedWorkers<Job, FormModel> workers(
            threads, [&](std::size_t) { return std::make_unique<FormModel>(form); }, Answer,
            [](const Job& job) { return job.start.size() + job.destination.size(); },
            2 * threads, 1 << 20);
        const auto write = [&](const Job& job) { answers.push_back(job.answer); };
        for (Job job : JobsFor(loaded)) {
          job.answer.clear();
          workers.Submit(std::move(job), write);
          if (answers.size() % 7 == 0) workers.WriteDone(false, write);
        }
        workers.WriteDone(true, write);
      }
      if (landmarks.joinable()) landmarks.join();
      ASSERT_EQ(answers.size(), expected.size());
      for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], expected[i].answer) << "query " << i;
    }
  }
}

// An exception that escapes a job comes out where that job's answer would be written, after
// the answers before it.
TEST(ParallelQueries, AFailureComesOutInItsPlace) {
  struct Counter {};
  std::vector<int> written;
  OrderedWorkers<int, Counter> workers(
      3, [](std::size_t) { return std::make_unique<Counter>(); },
      [](Counter&, int& job) {
        if (job == 5) throw std::runtime_error("five");
        job *= 10;
      },
      [](const int&) { return std::size_t{1}; }, 4, 100);
  const auto write = [&](const int& job) { written.push_back(job); };
  for (int i = 0; i < 5; ++i) workers.Submit(i, write);
  workers.Submit(5, write);
  EXPECT_THROW(workers.WriteDone(true, write), std::runtime_error);
  EXPECT_EQ(written, (std::vector<int>{0, 10, 20, 30, 40}));
}

// What a network builds from itself is built once, by one of the threads that ask for it at
// the same time, and every thread (each with a copy of the query state) gets that one; a
// build that fails leaves nothing, and the next asks again.
TEST(ParallelQueries, WhatTheNetworkBuildsIsBuiltOnceForEveryThread) {
  const LoadedState loaded = NetworkOf({{1, "S", 2, -1, 5, 3, 2, 0.5, 0.75},
                                       {2, "A", 4, -2, 1, 0, 0, 1.25},
                                       {3, "B", 4, -2, 3, 2, 1, 2.0, 0.5},
                                       {4, "D"}});
  const RoadNetwork& network = loaded.network();
  struct Counted {
    int value;
  };
  EXPECT_THROW(network.Built<Counted>([]() -> Counted { throw std::runtime_error("not now"); }),
               std::runtime_error);

  constexpr std::size_t kThreads = 8;
  std::atomic<int> made{0};
  std::atomic<std::size_t> waiting{kThreads};
  struct Seen {
    const Counted* counted = nullptr;
    const RouteIndex* length = nullptr;
    const RouteIndex* time = nullptr;
  };
  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t, state = loaded] {
      // All ask at once.
      waiting.fetch_sub(1);
      while (waiting.load() != 0) std::this_thread::yield();
      seen[t].counted = &state.network().Built<Counted>([&] {
        made.fetch_add(1);
        return Counted{7};
      });
      seen[t].length = &RouteIndex::Of(state.network(), WeightKind::Length);
      seen[t].time = &RouteIndex::Of(state.network(), WeightKind::Time);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.counted, seen.front().counted);
    EXPECT_EQ(s.counted->value, 7);
    EXPECT_EQ(s.length, &RouteIndex::Of(network, WeightKind::Length));
    EXPECT_EQ(s.time, &RouteIndex::Of(network, WeightKind::Time));
  }
  EXPECT_NE(seen.front().length, seen.front().time);
}

}  // namespace
