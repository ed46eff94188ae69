// The title on a disc with media missing: the sample disc with one of its
// four archives (QV_GUI.msf, QV_extra.msf, QV_DE.msf, QV_DE_VI.msf) in turn
// lacking a random tenth of its entries (a copy whose entry table leaves
// them out); and once more QV_DE.msf with its category tables (TEXT 1 to
// 12) spared, and QV_GUI.msf with its picture fonts (ids up to 531) spared,
// since the loss of one of them ends the start by design and would leave the
// rest of that archive untried. On each such disc the demo tour of the killed runs walks from
// the opening movie to the portrait, the staircase and its film, played on
// the title's stepped clock (each record meets the screen it meets on any
// machine, however busy), then Alt+F4 leads to the closing panel and Escape
// ends the title. The title never crashes or hangs (its "alive frames" line
// keeps coming every two seconds of its time all through the tour, the tour
// ends in its own time, every hand-over script ends, it ends when asked),
// its output holds no sanitizer
// report, and its run log names the media it missed ("media-missing ID
// TYPE"): only media of the disc's gaps (or missing from the whole disc),
// and when the title gives up early (a category table gone), the medium it
// missed, with the damaged disc's message on its standard error (the damaged
// program files' message when a picture font of QV_GUI.msf is gone).
//   OSTREVAN_MISSING_MEDIA_SEED=N    the seed of the entries left out (printed)
//   OSTREVAN_MISSING_MEDIA_ROUNDS=N  rounds, each with the next seed (1)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "title/run/TitleRun.h"

namespace missing_media_run {
namespace {

using namespace titlerun;
using Clock = std::chrono::steady_clock;

// The "alive frames" lines the title writes while it plays the tour, one
// every two seconds of its time: the tour's length in those lines, give or
// take the lines at its two ends.
constexpr int kAliveLineMs = 2000;
constexpr int kLeastTourLines = kTourMs / kAliveLineMs - 1;
constexpr int kMostTourLines = kTourMs / kAliveLineMs + 2;
// A title that writes nothing for so long by the wall clock has stopped: its
// stepped clock moves on with every pass of its loop, and a line comes every
// hundred passes, however busy the machine.
constexpr auto kStandingStill = std::chrono::seconds(120);

// The "alive frames" lines the log holds after the tour's start (its
// "demo-play" line) and, when the tour has ended, before its end.
int TourAliveLines(const std::string& log) {
  const size_t from = log.find("demo-play ");
  if (from == std::string::npos) return 0;
  const size_t to = log.find("demo-play-end", from);
  return CountIn(log.substr(from, to == std::string::npos ? std::string::npos : to - from), "alive frames ");
}

constexpr unsigned kDefaultSeed = 1161;
constexpr int kHeaderSize = 8;
constexpr int kEntrySize = 22;

struct ArchivePlace {
  const char* folder;  // in the disc
  const char* name;
};
constexpr ArchivePlace kArchives[4] = {
    {"Media", "QV_GUI.msf"}, {"CD/Media", "QV_extra.msf"}, {"CD/Media", "QV_DE.msf"}, {"CD/Media", "QV_DE_VI.msf"}};

// The discs of a round: the archive with gaps, the ids up to `spared` kept.
struct Disc {
  int gap;
  unsigned spared;
  const char* name;
};
const std::vector<Disc> kDiscs = {{0, 0, "QV_GUI"},
                                  {0, 531, "QV_GUI-fonts-spared"},
                                  {1, 0, "QV_extra"},
                                  {2, 0, "QV_DE"},
                                  {2, 12, "QV_DE-tables-spared"},
                                  {3, 0, "QV_DE_VI"}};

unsigned Le16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8);
}

// The archive without a random tenth (at least one) of its entries, ids up
// to `spared` kept: the header's count and the table rewritten, the media's
// bytes where they were (the entries give their offsets from the archive's
// start). The ids left out go to `dropped`.
std::string WithoutATenth(const std::string& archive, unsigned spared, std::mt19937& random,
                          std::set<unsigned>& dropped) {
  const int count = static_cast<int16_t>(Le16(archive, 2));
  std::vector<int> order;
  for (int i = 0; i < count; ++i) {
    if (Le16(archive, static_cast<size_t>(kHeaderSize + kEntrySize * i)) > spared) order.push_back(i);
  }
  std::shuffle(order.begin(), order.end(), random);
  const size_t drop = std::min(order.size(), (order.size() + 9) / 10);
  std::vector<bool> left(static_cast<size_t>(std::max(count, 0)), false);
  for (size_t i = 0; i < drop; ++i) left[static_cast<size_t>(order[i])] = true;
  std::string table;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(kHeaderSize + kEntrySize * i);
    if (left[static_cast<size_t>(i)]) {
      dropped.insert(Le16(archive, at));
      continue;
    }
    table += archive.substr(at, kEntrySize);
    ++kept;
  }
  std::string result = archive;
  result[2] = static_cast<char>(kept & 0xFF);
  result[3] = static_cast<char>((kept >> 8) & 0xFF);
  result.replace(kHeaderSize, table.size(), table);
  return result;
}

// The ids the run log names as missing.
std::set<unsigned> NamedMissing(const std::string& log) {
  std::set<unsigned> ids;
  std::istringstream lines(testsupport::ReadBytes(log));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("media-missing ", 0) == 0) ids.insert(static_cast<unsigned>(std::atoi(line.c_str() + 14)));
  }
  return ids;
}

// The media of the picture fonts that the title's refusal names ("picture
// fonts missing or damaged: media 503 and 523, 510 and 530"): glyphs and
// metrics of each font it lacks.
std::set<unsigned> NamedFontMedia(const std::string& output) {
  std::set<unsigned> ids;
  const std::string head = "picture fonts missing or damaged: media ";
  const size_t at = output.find(head);
  if (at == std::string::npos) return ids;
  std::istringstream words(output.substr(at + head.size(), output.find('\n', at) - at - head.size()));
  for (std::string word; words >> word;) {
    if (!word.empty() && word[0] >= '0' && word[0] <= '9') ids.insert(static_cast<unsigned>(std::atoi(word.c_str())));
  }
  return ids;
}

class MissingMediaRunTest : public TitleRunTest {
 protected:
  // A disc in the folder: the sample disc's archives by link, one of them
  // a copy without a tenth of its entries.
  std::string MakeDisc(const std::string& folder, int gap, unsigned spared, std::mt19937& random,
                       std::set<unsigned>& dropped) {
    std::filesystem::create_directories(folder + "/Media");
    std::filesystem::create_directories(folder + "/CD/Media");
    std::filesystem::create_directories(folder + "/runtime");
    for (int i = 0; i < 4; ++i) {
      const std::string from = disc_ + "/" + kArchives[i].folder + "/" + kArchives[i].name;
      const std::string to = folder + "/" + kArchives[i].folder + "/" + kArchives[i].name;
      if (i == gap) {
        testsupport::WriteBytes(to, WithoutATenth(testsupport::ReadBytes(from), spared, random, dropped));
      } else {
        std::filesystem::create_symlink(from, to);
      }
    }
    return folder;
  }
};

TEST_F(MissingMediaRunTest, TheTitleNamesMissingMediaAndGoesOn) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  const unsigned firstSeed = static_cast<unsigned>(IntFromEnvironment("OSTREVAN_MISSING_MEDIA_SEED", kDefaultSeed));
  const int rounds = IntFromEnvironment("OSTREVAN_MISSING_MEDIA_ROUNDS", 1);
  const std::string tour = temp_.Path("tour.mse");
  testsupport::WriteBytes(tour, VisitingTour());
  // What the whole disc lacks itself (media the title asks for that are
  // not there by design).
  const std::set<unsigned> missingAnyway = {100};

  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    const unsigned seed = firstSeed + static_cast<unsigned>(round);
    std::printf("missing media: seed %u (replay: OSTREVAN_MISSING_MEDIA_SEED=%u)\n", seed, seed);
    std::fflush(stdout);
    std::mt19937 random(seed);
    // The discs at once, each title on its own server.
    struct Run {
      std::string folder;
      bool programArchive = false;  // the gaps are in QV_GUI.msf
      std::set<unsigned> dropped;
      std::optional<RunningTitle> title;
      bool ended = false;
      int status = 0;
    };
    std::vector<Run> runs(kDiscs.size());
    for (size_t i = 0; i < kDiscs.size(); ++i) {
      Run& run = runs[i];
      run.programArchive = kDiscs[i].gap == 0;
      run.folder = MakeDisc(temp_.Path("round-" + std::to_string(round) + "-" + kDiscs[i].name), kDiscs[i].gap,
                            kDiscs[i].spared, random, run.dropped);
      std::vector<std::string> env = RunEnvironment("/dev/null");
      env.push_back("XDG_RUNTIME_DIR=" + run.folder + "/runtime");
      run.title.emplace(xvfb, xdotool, import, run.folder, -1, env, SteppedTourArgs(tour, "", {}));
      ASSERT_TRUE(run.title->Started()) << "Xvfb did not start";
    }
    const auto step = [&](const Run& run, const std::string& what) {
      std::string dropped;
      for (unsigned id : run.dropped) dropped += " " + std::to_string(id);
      return run.folder + " at \"" + what + "\", left out:" + dropped + "\n" + testsupport::ReadBytes(run.title->Log()) +
             run.title->Output();
    };
    const auto poll = [&](Run& run) {
      if (!run.ended && waitpid(run.title->Child(), &run.status, WNOHANG) == run.title->Child()) run.ended = true;
      return run.ended;
    };
    // The tour plays to its end, or the title ends by itself; the idle loop
    // keeps going all along, and the tour ends in its own time: within the
    // lines of the title's time it lasts.
    std::vector<int> alive(runs.size(), 0);
    std::vector<Clock::time_point> lastAlive(runs.size(), Clock::now());
    bool waiting = true;
    while (waiting) {
      waiting = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const Clock::time_point now = Clock::now();
      for (size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        const std::string log = testsupport::ReadBytes(run.title->Log());
        if (poll(run) || log.find("demo-play-end") != std::string::npos) continue;
        const int lines = CountIn(log, "alive frames ");
        if (lines > alive[i]) lastAlive[i] = now;
        alive[i] = lines;
        ASSERT_LT(now - lastAlive[i], kStandingStill) << "the idle loop stands still\n" << step(run, "tour");
        ASSERT_LE(TourAliveLines(log), kMostTourLines) << "the tour does not end\n" << step(run, "tour");
        waiting = true;
      }
    }
    for (Run& run : runs) {
      if (!poll(run)) {
        // Once every script has ended, Alt+F4 (again while one runs) to the
        // closing panel, Escape to the end.
        for (int i = 0; i < 300 && !poll(run); ++i) {
          const std::string log = testsupport::ReadBytes(run.title->Log());
          if (CountIn(log, "script ") == CountIn(log, "script-done ")) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        bool closing = false;
        for (int attempt = 0; attempt < 5 && !closing && !poll(run); ++attempt) {
          run.title->Key("alt+F4");
          for (int i = 0; i < 100 && !closing && !poll(run); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            closing = CountOf(run.title->Log(), "panel 8193") > 0;
          }
        }
        ASSERT_TRUE(closing || run.ended) << step(run, "Alt+F4");
        if (!run.ended) {
          run.title->Key("Escape");
          run.ended = testsupport::WaitFor(run.title->Child(), 60, &run.status);
          ASSERT_TRUE(run.ended) << step(run, "Escape");
        }
      }
      EXPECT_EQ(CountOf(run.title->Log(), "script "), CountOf(run.title->Log(), "script-done "))
          << "every script ends\n" << step(run, "the end");
      // A tour played to its end: the idle loop wrote its line every two
      // seconds of the tour's time, and the tour ended in that time.
      const std::string played = testsupport::ReadBytes(run.title->Log());
      if (played.find("demo-play-end") != std::string::npos) {
        EXPECT_GE(TourAliveLines(played), kLeastTourLines) << "the idle loop stood still\n" << step(run, "the end");
        EXPECT_LE(TourAliveLines(played), kMostTourLines) << "the tour ended late\n" << step(run, "the end");
      }
      EXPECT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << step(run, "the end");
      ExpectCleanOutput(run.title->Output());
      const std::set<unsigned> named = NamedMissing(run.title->Log());
      std::string namedText;
      for (unsigned id : named) {
        namedText += " " + std::to_string(id);
        EXPECT_TRUE(run.dropped.count(id) == 1 || missingAnyway.count(id) == 1)
            << id << " named, not missing\n" << step(run, "the end");
      }
      const bool gaveUp = CountOf(run.title->Log(), "panel 8192") == 0;
      if (gaveUp) {
        // A medium it missed, or a picture font whose glyphs or metrics were
        // left out (a font's id holds two entries, a strip and a record:
        // with one of them left out the id is still there, and no
        // "media-missing" line names it).
        std::set<unsigned> reasons = NamedFontMedia(run.title->Output());
        reasons.insert(named.begin(), named.end());
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](unsigned id) { return run.dropped.count(id) == 1; }))
            << "why it gave up\n" << step(run, "the end");
        // And a person is told, in German (the box's text on standard error):
        // the program's files damaged (a picture font gone), or the disc.
        const std::string said = run.programArchive
                                     ? "Die Dateien f\xC3\xBCr 'Das Ostrevan Haus' sind besch\xC3\xA4"
                                       "digt oder nicht lesbar."
                                     : "Die Daten der CD-ROM 'Das Ostrevan Haus' k\xC3\xB6nnen nicht gelesen "
                                       "werden. Die CD-ROM ist vielleicht besch\xC3\xA4"
                                       "digt.";
        EXPECT_NE(run.title->Output().find(said), std::string::npos)
            << "the damaged files' or disc's message\n" << step(run, "the end");
      }
      std::printf("  %s: %zu of its entries left out; %s; named missing:%s\n",
                  run.folder.substr(run.folder.find_last_of('/') + 1).c_str(), run.dropped.size(),
                  gaveUp ? "the title gave up at its start" : "the tour and the closing panel ran", namedText.c_str());
      std::fflush(stdout);
    }
    if (HasFailure()) {
      for (const Run& run : runs) {
        std::error_code ignored;
        const std::string name = run.folder.substr(run.folder.find_last_of('/') + 1);
        std::filesystem::copy_file(run.title->Log(), temp_.Path(name + "-run.log"), ignored);
        std::filesystem::copy_file(run.folder + "/output.txt", temp_.Path(name + "-output.txt"), ignored);
      }
    }
    runs.clear();
    for (const Disc& disc : kDiscs) {
      std::error_code ignored;
      std::filesystem::remove_all(temp_.Path("round-" + std::to_string(round) + "-" + disc.name), ignored);
    }
  }
}

// The program archive's entry count lowered (its media still there, its
// table cut short): without the picture fonts, which draw every text of the
// interface, the title does not start; it says the program's files are
// damaged, names the fonts' media and ends with status 1. Half the table
// keeps every medium the start and the first screens ask for: that title
// starts and ends when told to.
TEST_F(MissingMediaRunTest, AProgramArchiveWithoutItsFontsIsRefused) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  const std::string gui = testsupport::ReadBytes(disc_ + "/Media/QV_GUI.msf");
  const int count = static_cast<int16_t>(Le16(gui, 2));
  struct Row {
    const char* name;
    int count;
    int status;
  } rows[] = {{"no entries", 0, 1}, {"one entry", 1, 1}, {"half its entries", count / 2, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = temp_.Path(std::string("count-") + std::to_string(row.count));
    std::filesystem::create_directories(folder + "/Media");
    std::filesystem::create_directories(folder + "/runtime");
    std::filesystem::create_symlink(disc_ + "/CD", folder + "/CD");
    std::string lowered = gui;
    lowered[2] = static_cast<char>(row.count & 0xFF);
    lowered[3] = static_cast<char>((row.count >> 8) & 0xFF);
    testsupport::WriteBytes(folder + "/Media/QV_GUI.msf", lowered);
    std::vector<std::string> env = RunEnvironment("/dev/null");
    env.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
    const RunningTitle title(xvfb, xdotool, import, folder, 6000, env);
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 60, &status)) << testsupport::ReadBytes(title.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status) << status << "\n" << title.Output();
    const bool refused = title.Output().find("Die Dateien f\xC3\xBCr 'Das Ostrevan Haus' sind besch\xC3\xA4"
                                             "digt oder nicht lesbar.") != std::string::npos;
    EXPECT_EQ(refused, row.status == 1) << title.Output();
    if (row.status == 1) {
      EXPECT_NE(title.Output().find("picture fonts missing or damaged: media 500 and 520, 501 and 521"),
                std::string::npos)
          << title.Output();
    }
    ExpectCleanOutput(title.Output());
  }
}

}  // namespace
}  // namespace missing_media_run
