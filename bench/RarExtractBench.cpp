// Extracting a 10 MB member of a RAR 2.0 archive: our reader in process and
// through ostrevan-tool, against unar (the reference) on the same archive in
// the same run. Both processes write the member to a file; the ratios of the
// medians are printed at the end. The archive comes from the tests' encoder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Rar20TestEncoder.h"
#include "bench/MedianRatioReporter.h"
#include "bench/ProcessRun.h"
#include "launchers/rar/RarReader.h"
#include "platform/Process.h"

namespace {

// 10 << 20 is 10,485,760 bytes; the generator trims to it and every SetBytesProcessed below
// multiplies the iteration count by it.
constexpr size_t kMemberSize = 10 << 20;

// Text-like data with repeats near and far, and some noise.
std::vector<uint8_t> MemberData() {
  // Twelve entries, picked by r % 12 below, so the count must stay twelve.
  static const char* const kWords[] = {"house ", "gallery ", "stair ", "window ", "tower ", "garden ",
                                       "the ",   "of ",      "and ",   "\r\n",     "1894 ",  "room "};
  // The fixed seed makes the member byte-identical on every run, so timings always compare the
  // same data.
  std::mt19937 rng(42);
  std::vector<uint8_t> out;
  out.reserve(kMemberSize);
  while (out.size() < kMemberSize) {
    uint32_t r = rng();
    // On one draw in 64, and only once 300000 bytes exist, a far repeat is copied; back is at most
    // 290999, so out.size() - back never underflows.
    if (r % 64 == 0 && out.size() > 300000) {
      size_t back = 1000 + rng() % 290000;
      size_t len = 20 + rng() % 200;
      for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - back]);
    } else if (r % 7 == 0) {
      // Of the remaining draws, one in seven adds a random byte as noise.
      out.push_back(static_cast<uint8_t>(rng()));
    } else {
      const char* w = kWords[r % 12];
      out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
  }
  // The last word or repeat can run past the size; this cuts the member back to exactly
  // kMemberSize.
  out.resize(kMemberSize);
  return out;
}

// A temporary folder with the archive; every output the benchmarks write goes inside it, so
// removing the folder clears them too.
struct BenchArchive {
  std::string dir;
  std::string path;
  BenchArchive() {
    char tmpl[] = "/tmp/ostrevan_bench_rar_XXXXXX";
    // mkdtemp fills in the X's in place, so tmpl then names the made folder.
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    path = dir + "/bench.rar";
    rartest::EncodeMember m;
    m.name = "big.bin";
    m.data = MemberData();
    std::vector<uint8_t> archive = rartest::BuildRarArchive({m}, false);
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open or a short write aborts, since no benchmark can run without the file.
    if (f == nullptr || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size()) std::abort();
    std::fclose(f);
  }
  ~BenchArchive() { std::filesystem::remove_all(dir); }
};

// Built on the first call and destroyed at exit, which removes the folder.
BenchArchive& Archive() {
  static BenchArchive archive;
  return archive;
}

void BM_OurReaderInProcess(benchmark::State& state) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // A status other than kOk ends the benchmark with an error rather than timing a failed
    // extraction.
    if (ExtractRarMember(Archive().path, "big.bin", out) != RarStatus::kOk) {
      state.SkipWithError("extraction failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

void BM_OstrevanTool(benchmark::State& state) {
  const std::string tool = benchsupport::ToolPath();
  const std::string target = Archive().dir + "/ours.bin";
  for (auto _ : state) {
    // Each run writes the member to the same target file.
    if (!benchsupport::RunProcess({tool, "rar", "extract", Archive().path, "big.bin", target})) {
      state.SkipWithError("ostrevan-tool failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

void BM_Unar(benchmark::State& state) {
  // An empty path means unar was not found, and the reference is skipped.
  const std::string unar = platform::FindOnPath("unar");
  if (unar.empty()) {
    state.SkipWithError("unar is not installed");
    return;
  }
  const std::string out = Archive().dir + "/unar";
  for (auto _ : state) {
    if (!benchsupport::RunProcess({unar, "-q", "-f", "-o", out, Archive().path})) {
      state.SkipWithError("unar failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

BENCHMARK(BM_OurReaderInProcess)->Apply(benchsupport::MillisecondMedians);
BENCHMARK(BM_OstrevanTool)->Apply(benchsupport::MillisecondMedians);
BENCHMARK(BM_Unar)->Apply(benchsupport::MillisecondMedians);

}  // namespace

int main(int argc, char** argv) {
  // Built here so the encoding happens before any benchmark starts, not inside the first one.
  Archive();
  const std::string heading = "Ratio of medians (" + std::to_string(benchsupport::kRepetitions) + " repetitions each):";
  return benchsupport::RunWithMedianRatios(argc, argv, heading.c_str(), [](const benchsupport::MedianRatioReporter& reporter) {
    // Divides the first benchmark's median by the second's; the last text is printed beside it.
    reporter.PrintRatio("RAR 2.0 member, ostrevan-tool vs unar (both processes)", "BM_OstrevanTool", "BM_Unar",
                        "target <= 2");
    reporter.PrintRatio("RAR 2.0 member, reader in process vs unar process", "BM_OurReaderInProcess", "BM_Unar", "");
  });
}
