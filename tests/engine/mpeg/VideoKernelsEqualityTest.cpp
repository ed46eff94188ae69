// The vectorised kernels of the video decoder against their one-value-at-a-
// time forms, at every instruction-set level, over random inputs shaped like
// the decoder's: sparse and dense coefficient blocks up to the largest
// dequantised magnitudes, residuals past the 16-bit range, predictions at every
// half-sample offset and height, and conversion lines of every width; the
// 16-bit conversion by formula against the colour tables' every cell, alone,
// in pairs and in runs of pairs; the 32-bit conversion against the component
// tables for every sample; then whole streams, decoded and converted at every
// level, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/VYCbCrColorTable.h"
#include "engine/mpeg/InverseTransform.h"
#include "engine/mpeg/MpegTestSupport.h"
#include "engine/mpeg/VideoKernels.h"

namespace {

// Every instruction-set level this processor has, restoring the best one afterwards.
std::vector<int32_t> SimdLevels() {
  const int32_t best = SetVideoSimdLevel(kVideoSimdAvx512);
  std::vector<int32_t> levels;
  for (int32_t l = kVideoSimdScalar; l <= best; ++l) levels.push_back(l);
  return levels;
}

struct SimdLevelScope {
  const int32_t saved = GetVideoSimdLevel();
  explicit SimdLevelScope(int32_t level) { SetVideoSimdLevel(level); }
  ~SimdLevelScope() { SetVideoSimdLevel(saved); }
};

// The largest magnitude the decoder hands the transform at a raster position.
int32_t Limit(int p) { return (kTransformScale[p] * 2047) >> 1; }

enum class Shape { kOneColumn, kOneRow, kSparse, kDense, kExtreme, kLowLines };

// Codes coefficient `p` of `b` as `v`, marking its row and column.
void PutCoefficient(VCoefficientBlock& b, int p, int32_t v) {
  b.c[p] = v;
  b.rowFlags[p >> 3] = 1;
  b.columnFlags[p & 7] = 1;
}

// A block holding one coefficient, with the count the decoder would give.
VCoefficientBlock LoneCoefficient(int p, int32_t v, int count) {
  VCoefficientBlock b;
  b.Clear();
  PutCoefficient(b, p, v);
  b.count = count;
  return b;
}

VCoefficientBlock RandomBlock(std::mt19937& rng, Shape shape) {
  VCoefficientBlock b;
  b.Clear();
  const auto put = [&](int p, int32_t v) {
    if (b.c[p] == 0 && v != 0) ++b.count;
    PutCoefficient(b, p, v);
  };
  const auto value = [&](int p) {
    // Mostly small levels, as quantised blocks hold, some up to the limit.
    std::uniform_int_distribution<int32_t> small(-40, 40);
    const int32_t v = rng() % 4 ? small(rng) * (kTransformScale[p] >> 2) : static_cast<int32_t>(rng() % (Limit(p) + 1));
    return (rng() & 1) ? -v : v;
  };
  std::uniform_int_distribution<int> index(0, 7);
  switch (shape) {
    case Shape::kOneColumn:
      for (int n = 2 + index(rng); n > 0; --n) {
        const int p = 8 * index(rng);
        put(p, value(p));
      }
      break;
    case Shape::kOneRow:
      for (int n = 2 + index(rng); n > 0; --n) {
        const int p = index(rng);
        put(p, value(p));
      }
      break;
    case Shape::kSparse:
      for (int n = 2 + index(rng); n > 0; --n) {
        const int p = 8 * index(rng) + index(rng);
        put(p, value(p));
      }
      break;
    case Shape::kDense:
      for (int p = 0; p < 64; ++p)
        if (rng() % 3) put(p, value(p));
      break;
    case Shape::kExtreme:
      for (int p = 0; p < 64; ++p) put(p, (rng() & 1) ? Limit(p) : -Limit(p));
      break;
    case Shape::kLowLines: {
      // Within the first four rows, the first four columns, or both.
      const int rows = rng() % 3 == 0 ? 8 : 4, columns = rows == 8 || rng() % 2 ? 4 : 8;
      std::uniform_int_distribution<int> row(0, rows - 1), column(0, columns - 1);
      for (int n = 1 + index(rng) * 2; n > 0; --n) {
        const int p = 8 * row(rng) + column(rng);
        put(p, value(p));
      }
      break;
    }
  }
  b.count = std::max(b.count, 2);  // the transform of one coefficient is a shortcut at every level
  return b;
}

// The transforms of blocks holding one coefficient at each position, for the
// signs each position gives each result.
std::array<VCoefficientBlock, 64> TransformedLoneCoefficients() {
  std::array<VCoefficientBlock, 64> lone;
  for (int p = 0; p < 64; ++p) {
    lone[p] = LoneCoefficient(p, kTransformScale[p] * 256, 2);
    InverseTransform(lone[p]);
  }
  return lone;
}

// A block whose coefficients, within the first `rows` rows and `columns`
// columns, add up at one random result, scaled so that it lies at random
// about the edge of the 16-bit range (values near +-2048 after the transform,
// 16 times that before its last shift). False (nothing made) when the
// chosen coefficients cancel there.
bool EdgeOfWordRangeBlock(std::mt19937& rng, const std::array<VCoefficientBlock, 64>& lone, int rows, int columns,
                          VCoefficientBlock& input) {
  const int target = static_cast<int>(rng() % 64);
  const int density = 1 + static_cast<int>(rng() % 4);  // about one in `density` positions coded
  input.Clear();
  for (int p = 0; p < 64; ++p) {
    if ((p >> 3) >= rows || (p & 7) >= columns) continue;
    if (rng() % density != 0 || lone[p].c[target] == 0) continue;
    const int32_t v = static_cast<int32_t>(1 + rng() % 1000) * (kTransformScale[p] >> 4);
    PutCoefficient(input, p, lone[p].c[target] > 0 ? v : -v);
    ++input.count;
  }
  VCoefficientBlock probe = input;
  probe.count = std::max(probe.count, 2);
  InverseTransform(probe);
  if (probe.c[target] == 0) return false;
  const double scale = (1400.0 + static_cast<double>(rng() % 1400)) / std::abs(probe.c[target]);
  for (int p = 0; p < 64; ++p)
    input.c[p] = std::clamp(static_cast<int32_t>(input.c[p] * scale), -Limit(p), Limit(p));
  input.count = std::max(input.count, 2);
  return true;
}

// The transform and store the decoder picks at the level in force.
void TransformAndStoreAtLevel(VCoefficientBlock& block, uint8_t* dst, ptrdiff_t stride, bool intra) {
  GetTransformAndStore()(block, dst, stride, intra);
}

// `store` of `input` over a random 8-line plane, intra and added, at every
// level gives the bytes of the plain transform followed by the plain store.
void ExpectStoreEqualsReference(const VCoefficientBlock& input, std::mt19937& rng, int stride,
                                void (*store)(VCoefficientBlock&, uint8_t*, ptrdiff_t, bool), const std::string& what) {
  std::vector<uint8_t> plane(static_cast<size_t>(8 * stride));
  for (uint8_t& x : plane) x = static_cast<uint8_t>(rng());
  VCoefficientBlock transformed = input;
  InverseTransform(transformed);
  for (const bool intra : {false, true}) {
    std::vector<uint8_t> expected = plane;
    StoreBlockPixelsReference(transformed.c, expected.data(), stride, intra);
    for (const int32_t level : SimdLevels()) {
      SimdLevelScope scope(level);
      VCoefficientBlock block = input;
      std::vector<uint8_t> got = plane;
      store(block, got.data(), stride, intra);
      ASSERT_EQ(got, expected) << what << " intra " << intra << " level " << level;
    }
  }
}

TEST(VideoKernelsEquality, InverseTransformEqualsScalarAtEveryLevel) {
  std::mt19937 rng(12345);
  for (const Shape shape :
       {Shape::kOneColumn, Shape::kOneRow, Shape::kSparse, Shape::kDense, Shape::kExtreme, Shape::kLowLines}) {
    for (int n = 0; n < 3000; ++n) {
      const VCoefficientBlock input = RandomBlock(rng, shape);
      VCoefficientBlock expected = input;
      InverseTransform(expected);
      for (const int32_t level : SimdLevels()) {
        SimdLevelScope scope(level);
        VCoefficientBlock got = input;
        InverseTransformBlock(got);
        ASSERT_EQ(0, std::memcmp(got.c, expected.c, sizeof(got.c)))
            << "shape " << static_cast<int>(shape) << " block " << n << " level " << level;
      }
    }
  }
}

// The transform written straight into the pixels gives what the scalar
// transform and store give, intra and added, at every level.
TEST(VideoKernelsEquality, TransformAndStoreEqualsScalarTransformThenStore) {
  std::mt19937 rng(2024);
  constexpr int kStride = 20;
  for (const Shape shape :
       {Shape::kOneColumn, Shape::kOneRow, Shape::kSparse, Shape::kDense, Shape::kExtreme, Shape::kLowLines}) {
    for (int n = 0; n < 1500; ++n) {
      const VCoefficientBlock input = RandomBlock(rng, shape);
      std::vector<uint8_t> plane(8 * kStride);
      for (uint8_t& p : plane) p = static_cast<uint8_t>(rng());
      const bool intra = n % 2 == 0;
      VCoefficientBlock transformed = input;
      InverseTransform(transformed);
      std::vector<uint8_t> expected = plane;
      StoreBlockPixelsReference(transformed.c, expected.data() + 1, kStride, intra);
      for (const int32_t level : SimdLevels()) {
        SimdLevelScope scope(level);
        VCoefficientBlock block = input;
        std::vector<uint8_t> got = plane;
        InverseTransformAndStore(block, got.data() + 1, kStride, intra);
        ASSERT_EQ(got, expected) << "shape " << static_cast<int>(shape) << " block " << n << " level " << level;
        // The form a decoder takes once per picture.
        block = input;
        got = plane;
        GetTransformAndStore()(block, got.data() + 1, kStride, intra);
        ASSERT_EQ(got, expected) << "chosen form, shape " << static_cast<int>(shape) << " block " << n << " level "
                                 << level;
      }
    }
  }
}

// A lone coefficient anywhere (as a non-intra block may hold), at the
// smallest and largest magnitudes, transformed and stored at every level.
TEST(VideoKernelsEquality, TransformAndStoreOfALoneCoefficientEqualsScalar) {
  std::mt19937 rng(55);
  constexpr int kStride = 16;
  for (int p = 0; p < 64; ++p) {
    const int32_t scale = kTransformScale[p];
    for (const int32_t v : {scale >> 1, -scale, 7 * scale, Limit(p), -Limit(p)}) {
      const VCoefficientBlock input = LoneCoefficient(p, v, 1);
      ASSERT_NO_FATAL_FAILURE(ExpectStoreEqualsReference(input, rng, kStride, InverseTransformAndStore,
                                                         "position " + std::to_string(p) + " value " + std::to_string(v)));
    }
  }
}

// Blocks whose results reach the edge of the 16-bit range (values near
// +-2048 after the transform, 16 times that before its last shift): the
// coefficients signed to add up at one result and scaled so that it lies at
// random about that edge. A vector form working in 16-bit lanes must tell the
// blocks it can hold from those it cannot.
TEST(VideoKernelsEquality, TransformAndStoreAtTheEdgeOfTheWordRangeEqualsScalar) {
  std::mt19937 rng(4242);
  constexpr int kStride = 8;
  const std::array<VCoefficientBlock, 64> lone = TransformedLoneCoefficients();
  // Lone coefficients far past what the decoder hands over, whose inputs do
  // not fit 16 bits even after the transform's first rounding.
  for (int p = 0; p < 64; ++p) {
    for (const int32_t v : {1 << 28, -(1 << 28), -(1 << 27) - 4096}) {
      const VCoefficientBlock input = LoneCoefficient(p, v, 2);
      ASSERT_NO_FATAL_FAILURE(ExpectStoreEqualsReference(input, rng, kStride, TransformAndStoreAtLevel,
                                                         "position " + std::to_string(p) + " value " + std::to_string(v)));
    }
  }
  // The coefficients anywhere, then only in the first four rows and columns,
  // the first four rows, the first four columns (blocks a vector form may
  // take by a shorter way).
  struct Region {
    const char* name;
    int rows, columns, blocks;
  };
  for (const Region region : {Region{"whole block", 8, 8, 6000}, Region{"first four rows and columns", 4, 4, 3000},
                              Region{"first four rows", 4, 8, 3000}, Region{"first four columns", 8, 4, 3000}}) {
    for (int n = 0; n < region.blocks; ++n) {
      VCoefficientBlock input;
      if (!EdgeOfWordRangeBlock(rng, lone, region.rows, region.columns, input)) continue;
      ASSERT_NO_FATAL_FAILURE(ExpectStoreEqualsReference(input, rng, kStride, TransformAndStoreAtLevel,
                                                         std::string(region.name) + ", block " + std::to_string(n)));
    }
  }
}

// Two blocks transformed and stored in one step give what each gives alone
// through the scalar transform and store, at every level: pairs of blocks of
// every kind (shapes, regions a vector form takes a shorter way, results at
// the edge of the 16-bit range, inputs past it), side by side in one plane
// as a macroblock's luma pairs are, and in two planes as its chroma blocks.
TEST(VideoKernelsEquality, PairsOfBlocksEqualEachBlockTransformedAndStored) {
  std::mt19937 rng(8080);
  const std::array<VCoefficientBlock, 64> lone = TransformedLoneCoefficients();
  struct Kind {
    const char* name;
    std::function<VCoefficientBlock()> make;
  };
  const auto shape = [&](Shape s) { return [&rng, s] { return RandomBlock(rng, s); }; };
  const auto edge = [&](int rows, int columns) {
    return [&rng, &lone, rows, columns] {
      VCoefficientBlock b;
      while (!EdgeOfWordRangeBlock(rng, lone, rows, columns, b)) {
      }
      return b;
    };
  };
  const Kind kinds[] = {
      {"one column", shape(Shape::kOneColumn)},
      {"one row", shape(Shape::kOneRow)},
      {"sparse", shape(Shape::kSparse)},
      {"dense", shape(Shape::kDense)},
      {"extreme", shape(Shape::kExtreme)},
      {"low lines", shape(Shape::kLowLines)},
      {"edge, whole block", edge(8, 8)},
      {"edge, first four rows and columns", edge(4, 4)},
      {"edge, first four rows", edge(4, 8)},
      {"edge, first four columns", edge(8, 4)},
      {"past the word range",
       [&rng] {
         const int p = static_cast<int>(rng() % 64);
         return LoneCoefficient(p, rng() % 2 ? 1 << 28 : -(1 << 28), 2);
       }},
  };
  constexpr int kStride = 24;
  for (const Kind& first : kinds) {
    for (const Kind& second : kinds) {
      for (int n = 0; n < 40; ++n) {
        const VCoefficientBlock inputs[2] = {first.make(), second.make()};
        std::vector<uint8_t> planes[2] = {std::vector<uint8_t>(8 * kStride), std::vector<uint8_t>(8 * kStride)};
        for (std::vector<uint8_t>& plane : planes)
          for (uint8_t& x : plane) x = static_cast<uint8_t>(rng());
        // Side by side in the first plane, or at the same place in both.
        const bool sideBySide = n % 2 == 0;
        const int offsets[2] = {sideBySide ? 1 : 3, sideBySide ? 9 : 3};
        const int where[2] = {0, sideBySide ? 0 : 1};
        const bool intra = n % 4 < 2;
        std::vector<uint8_t> expected[2] = {planes[0], planes[1]};
        for (int k = 0; k < 2; ++k) {
          VCoefficientBlock transformed = inputs[k];
          InverseTransform(transformed);
          StoreBlockPixelsReference(transformed.c, expected[where[k]].data() + offsets[k], kStride, intra);
        }
        for (const int32_t level : SimdLevels()) {
          SimdLevelScope scope(level);
          for (const VTransformAndStorePair store : {InverseTransformAndStorePair, GetTransformAndStorePair()}) {
            VCoefficientBlock blocks[2] = {inputs[0], inputs[1]};
            std::vector<uint8_t> got[2] = {planes[0], planes[1]};
            store(blocks[0], got[where[0]].data() + offsets[0], kStride, blocks[1], got[where[1]].data() + offsets[1],
                  kStride, intra);
            ASSERT_EQ(got[0], expected[0]) << first.name << " + " << second.name << ", pair " << n << " level "
                                           << level;
            ASSERT_EQ(got[1], expected[1]) << first.name << " + " << second.name << ", pair " << n << " level "
                                           << level;
          }
        }
      }
    }
  }
}

TEST(VideoKernelsEquality, StoreBlockEqualsScalarForIntraAndAddedBlocks) {
  std::mt19937 rng(777);
  // Values near the clamping edges, far past them, and past the 16-bit range.
  const int32_t edges[] = {-100000, -32769, -32768, -256, -255, -129, -128, -1,    0,
                           1,       127,    128,    255,  256,  32767, 32768, 100000};
  constexpr int kStride = 24;
  for (int n = 0; n < 4000; ++n) {
    std::array<int32_t, 64> c;
    for (int32_t& v : c) v = rng() % 2 ? edges[rng() % std::size(edges)] : static_cast<int32_t>(rng() % 601) - 300;
    std::vector<uint8_t> plane(8 * kStride);
    for (uint8_t& p : plane) p = static_cast<uint8_t>(rng());
    const bool intra = n % 2 == 0;
    const int offset = static_cast<int>(rng() % 9);  // any alignment
    std::vector<uint8_t> expected = plane;
    StoreBlockPixelsReference(c.data(), expected.data() + offset, kStride, intra);
    for (const int32_t level : SimdLevels()) {
      SimdLevelScope scope(level);
      std::vector<uint8_t> got = plane;
      StoreBlockPixels(c.data(), got.data() + offset, kStride, intra);
      ASSERT_EQ(got, expected) << "block " << n << " intra " << intra << " level " << level;
    }
  }
}

// A block holding only its DC term transforms to one value everywhere, the
// one the transform's shortcut for such blocks takes, at every level and over
// the whole DC range.
TEST(VideoKernelsEquality, ALoneDcTermTransformsToItsFlatValue) {
  std::vector<int32_t> dcs;
  for (int32_t dc = -2048; dc <= 2047; dc += 7) dcs.push_back(dc);
  for (int32_t dc : {-2048, -1, 0, 1, 2047}) dcs.push_back(dc);
  for (const int32_t dc : dcs) {
    VCoefficientBlock full;
    full.Clear();
    full.c[0] = dc * 8192;
    full.count = 2;  // past the shortcut: the separable transform at the vector levels
    const int32_t flat = InverseTransformFlatValue(full.c[0]);
    for (const int32_t level : SimdLevels()) {
      SimdLevelScope scope(level);
      VCoefficientBlock transformed = full;
      InverseTransformBlock(transformed);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(transformed.c[i], flat) << "dc " << dc << " level " << level;
    }
  }
}

TEST(VideoKernelsEquality, PredictionEqualsScalarAtEveryOffsetSizeAndHeight) {
  std::mt19937 rng(99);
  constexpr int kSourceStride = 40, kDestStride = 48;
  std::vector<uint8_t> source(18 * kSourceStride);
  for (int w : {8, 16})
    for (int h = 1; h <= 16; ++h)
      for (int hx = 0; hx < 2; ++hx)
        for (int hy = 0; hy < 2; ++hy)
          for (const bool average : {false, true})
            for (int n = 0; n < 20; ++n) {
              for (uint8_t& p : source) p = static_cast<uint8_t>(rng());
              // Extremes often, where rounding up matters most.
              if (n % 4 == 0)
                for (uint8_t& p : source) p = (rng() & 1) ? 255 : 0;
              std::vector<uint8_t> dst(17 * kDestStride);
              for (uint8_t& p : dst) p = static_cast<uint8_t>(rng());
              const int sx = static_cast<int>(rng() % 8);
              std::vector<uint8_t> expected = dst;
              PredictBlockReference(source.data() + sx, kSourceStride, hx, hy, w, h, expected.data() + 1, kDestStride,
                                    average);
              for (const int32_t level : SimdLevels()) {
                SimdLevelScope scope(level);
                std::vector<uint8_t> got = dst;
                PredictBlock(source.data() + sx, kSourceStride, hx, hy, w, h, got.data() + 1, kDestStride, average);
                ASSERT_EQ(got, expected) << "w " << w << " h " << h << " hx " << hx << " hy " << hy << " average "
                                         << average << " level " << level;
              }
            }
}

// The kernels a decoder takes once per picture: areas as wide as runs of
// macroblocks (strips of 32, 16 and 8 columns), and the pair form on two
// planes at once, against the reference form on each plane.
TEST(VideoKernelsEquality, PredictionKernelsEqualScalarForWideAreasAndPlanePairs) {
  std::mt19937 rng(314);
  constexpr int kSourceStride = 200, kDestStride = 216;
  std::vector<uint8_t> source0(18 * kSourceStride), source1(18 * kSourceStride);
  for (int w = 8; w <= 184; w += 8)
    for (const int h : {1, 4, 8, 16})
      for (int hx = 0; hx < 2; ++hx)
        for (int hy = 0; hy < 2; ++hy)
          for (const bool average : {false, true})
            for (int n = 0; n < 3; ++n) {
              // Extremes first, where rounding up matters most.
              for (std::vector<uint8_t>* source : {&source0, &source1})
                for (uint8_t& p : *source) p = static_cast<uint8_t>(n == 0 ? ((rng() & 1) ? 255 : 0) : rng());
              std::vector<uint8_t> dst0(17 * kDestStride), dst1(17 * kDestStride);
              for (uint8_t& p : dst0) p = static_cast<uint8_t>(rng());
              for (uint8_t& p : dst1) p = static_cast<uint8_t>(rng());
              const int sx = static_cast<int>(rng() % 8);
              std::vector<uint8_t> expected0 = dst0, expected1 = dst1;
              PredictBlockReference(source0.data() + sx, kSourceStride, hx, hy, w, h, expected0.data() + 3,
                                    kDestStride, average);
              PredictBlockReference(source1.data() + sx, kSourceStride, hx, hy, w, h, expected1.data() + 3,
                                    kDestStride, average);
              for (const int32_t level : SimdLevels()) {
                SimdLevelScope scope(level);
                const VPredictionKernels& kernels = GetPredictionKernels();
                std::vector<uint8_t> got0 = dst0, got1 = dst1;
                kernels.area[hx][hy][average](source0.data() + sx, kSourceStride, got0.data() + 3, kDestStride, w,
                                              h);
                ASSERT_EQ(got0, expected0) << "area w " << w << " h " << h << " hx " << hx << " hy " << hy
                                           << " average " << average << " level " << level;
                got0 = dst0;
                kernels.pair[hx][hy][average](source0.data() + sx, source1.data() + sx, kSourceStride,
                                              got0.data() + 3, got1.data() + 3, kDestStride, w, h);
                ASSERT_EQ(got0, expected0) << "pair w " << w << " h " << h << " hx " << hx << " hy " << hy
                                           << " average " << average << " level " << level;
                ASSERT_EQ(got1, expected1) << "pair w " << w << " h " << h << " hx " << hx << " hy " << hy
                                           << " average " << average << " level " << level;
              }
            }
}

// Two predictions averaged in one pass (bidirectional macroblocks): the
// reference form from the first source, then from the second averaged, on
// one plane and on a pair of planes.
TEST(VideoKernelsEquality, PredictionsOfTwoEqualPredictingOneThenAveragingTheOther) {
  std::mt19937 rng(2718);
  constexpr int kSourceStride = 72, kDestStride = 80;
  std::vector<uint8_t> sources[4];
  for (std::vector<uint8_t>& source : sources) source.resize(18 * kSourceStride);
  for (const int w : {8, 16, 24, 32, 48})
    for (const int h : {1, 8, 16})
      for (int offsets = 0; offsets < 16; ++offsets)
        for (int n = 0; n < 3; ++n) {
          const int ax = (offsets >> 3) & 1, ay = (offsets >> 2) & 1, bx = (offsets >> 1) & 1, by = offsets & 1;
          // Extremes first, where rounding up matters most.
          for (std::vector<uint8_t>& source : sources)
            for (uint8_t& p : source) p = static_cast<uint8_t>(n == 0 ? ((rng() & 1) ? 255 : 0) : rng());
          std::vector<uint8_t> dst0(17 * kDestStride), dst1(17 * kDestStride);
          for (uint8_t& p : dst0) p = static_cast<uint8_t>(rng());
          for (uint8_t& p : dst1) p = static_cast<uint8_t>(rng());
          const int sa = static_cast<int>(rng() % 8), sb = static_cast<int>(rng() % 8);
          const uint8_t* a0 = sources[0].data() + sa;
          const uint8_t* a1 = sources[1].data() + sa;
          const uint8_t* b0 = sources[2].data() + sb;
          const uint8_t* b1 = sources[3].data() + sb;
          std::vector<uint8_t> expected0 = dst0, expected1 = dst1;
          PredictBlockReference(a0, kSourceStride, ax, ay, w, h, expected0.data() + 3, kDestStride, false);
          PredictBlockReference(b0, kSourceStride, bx, by, w, h, expected0.data() + 3, kDestStride, true);
          PredictBlockReference(a1, kSourceStride, ax, ay, w, h, expected1.data() + 3, kDestStride, false);
          PredictBlockReference(b1, kSourceStride, bx, by, w, h, expected1.data() + 3, kDestStride, true);
          for (const int32_t level : SimdLevels()) {
            SimdLevelScope scope(level);
            const VPredictionKernels& kernels = GetPredictionKernels();
            std::vector<uint8_t> got0 = dst0, got1 = dst1;
            kernels.areaOfTwo[ax][ay][bx][by](a0, b0, kSourceStride, got0.data() + 3, kDestStride, w, h);
            ASSERT_EQ(got0, expected0) << "area w " << w << " h " << h << " offsets " << offsets << " level "
                                       << level;
            got0 = dst0;
            kernels.pairOfTwo[ax][ay][bx][by](a0, a1, b0, b1, kSourceStride, got0.data() + 3, got1.data() + 3,
                                              kDestStride, w, h);
            ASSERT_EQ(got0, expected0) << "pair w " << w << " h " << h << " offsets " << offsets << " level "
                                       << level;
            ASSERT_EQ(got1, expected1) << "pair w " << w << " h " << h << " offsets " << offsets << " level "
                                       << level;
          }
        }
}

TEST(VideoKernelsEquality, PredictionAgreesWithTheRoundedAverageDefinition) {
  // Horizontal neighbours first, then the two lines, each rounding up; then the
  // average with the other direction.
  const uint8_t src[2][17] = {{1, 2, 4, 7, 255, 0, 9, 9, 3, 3, 3, 3, 3, 3, 3, 3, 200},
                              {2, 2, 5, 8, 254, 1, 8, 7, 3, 4, 3, 4, 3, 4, 3, 4, 100}};
  for (const int32_t level : SimdLevels()) {
    SimdLevelScope scope(level);
    uint8_t out[16] = {};
    PredictBlock(src[0], 17, 1, 1, 16, 1, out, 16, false);
    for (int c = 0; c < 16; ++c) {
      const int top = (src[0][c] + src[0][c + 1] + 1) >> 1, bottom = (src[1][c] + src[1][c + 1] + 1) >> 1;
      EXPECT_EQ(out[c], (top + bottom + 1) >> 1) << c << " level " << level;
    }
    uint8_t averaged[16];
    std::memset(averaged, 10, sizeof(averaged));
    PredictBlock(src[0], 17, 0, 0, 16, 1, averaged, 16, true);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(averaged[c], (10 + src[0][c] + 1) >> 1) << c << " level " << level;
  }
}

TEST(VideoKernelsEquality, ConversionTo16BitsEqualsScalarForEveryWidthAndDither) {
  std::mt19937 rng(4242);
  std::vector<uint16_t> table(65536);
  for (uint16_t& v : table) v = static_cast<uint16_t>(rng());
  // The halved rows of the decoder's dither, and the widest offsets.
  const int32_t dithers[][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-2, 1, -3, 0}, {3, 0, 2, -1}, {-4, -4, 3, 3}};
  for (int width = 1; width <= 80; ++width)
    for (const auto& dither : dithers)
      for (const bool little : {true, false}) {
        std::vector<uint8_t> y(static_cast<size_t>(width)), cb(static_cast<size_t>(width + 1) / 2),
            cr(static_cast<size_t>(width + 1) / 2);
        for (uint8_t& v : y) v = static_cast<uint8_t>(rng());
        // Chroma at the ends of the range, where the dither clamps.
        for (uint8_t& v : cb) v = rng() % 3 == 0 ? static_cast<uint8_t>((rng() & 1) ? 255 - rng() % 4 : rng() % 4)
                                                 : static_cast<uint8_t>(rng());
        for (uint8_t& v : cr) v = rng() % 3 == 0 ? static_cast<uint8_t>((rng() & 1) ? 255 - rng() % 4 : rng() % 4)
                                                 : static_cast<uint8_t>(rng());
        std::vector<uint8_t> expected(2 * static_cast<size_t>(width) + 2, 0xAB);
        ConvertLineTo16BitsReference(expected.data(), y.data(), cb.data(), cr.data(), width, dither, table.data(),
                                     little);
        for (const int32_t level : SimdLevels()) {
          SimdLevelScope scope(level);
          std::vector<uint8_t> got(expected.size(), 0xAB);
          ConvertLineTo16Bits(got.data(), y.data(), cb.data(), cr.data(), width, dither, table.data(), little);
          ASSERT_EQ(got, expected) << "width " << width << " little " << little << " level " << level;
        }
      }
}

// The colour tables of every matrix code, 15 and 16 bits, released at the end.
struct FormulaTables {
  struct Entry {
    int32_t matrix, depth;
    const uint16_t* table;
    VPixel16Formula formula;
  };
  std::vector<VYCbCrColorTable*> owned;
  std::vector<Entry> entries;
  FormulaTables() {
    for (int32_t matrix = 0; matrix <= 8; ++matrix) {  // 8 stands for any code out of range
      auto* t = new VYCbCrColorTable(matrix, static_cast<const ColorTableData*>(nullptr));
      owned.push_back(t);
      for (const int32_t depth : {15, 16})
        entries.push_back({matrix, depth, depth == 15 ? t->Build15BitTable() : t->Build16BitTable(),
                           Pixel16FormulaOf(*t, depth)});
    }
  }
  ~FormulaTables() {
    for (VYCbCrColorTable* t : owned) t->Release();
  }
};

TEST(VideoKernelsEquality, FormulaGivesEveryCellOfTheColourTables) {
  FormulaTables tables;
  for (const auto& e : tables.entries) {
    ASSERT_NE(e.table, nullptr);
    for (int32_t index = 0; index < 65536; ++index)
      ASSERT_EQ(Pixel16ByFormula(e.formula, index), e.table[index])
          << "matrix " << e.matrix << " depth " << e.depth << " index " << index;
  }
}

TEST(VideoKernelsEquality, ConversionByFormulaEqualsTheTableForEveryCellAndLine) {
  FormulaTables tables;
  std::mt19937 rng(777);
  // Every cell: one line per chroma cell pair with all 64 luma cells, each
  // sample anywhere inside its cell, and no dither.
  const int32_t noDither[4] = {0, 0, 0, 0};
  std::vector<uint8_t> y(64), cb(32), cr(32);
  std::vector<uint8_t> expected(128), got(128);
  for (const auto& e : tables.entries)
    for (int32_t cb5 = 0; cb5 < 32; ++cb5)
      for (int32_t cr5 = 0; cr5 < 32; ++cr5) {
        for (int32_t i = 0; i < 64; ++i)
          y[static_cast<size_t>(i)] = static_cast<uint8_t>(4 * ((i * 29) & 63) + rng() % 4);
        for (int32_t i = 0; i < 32; ++i) {
          cb[static_cast<size_t>(i)] = static_cast<uint8_t>(8 * cb5 + rng() % 8);
          cr[static_cast<size_t>(i)] = static_cast<uint8_t>(8 * cr5 + rng() % 8);
        }
        for (const bool little : {true, false}) {
          ConvertLineTo16BitsReference(expected.data(), y.data(), cb.data(), cr.data(), 64, noDither, e.table,
                                       little);
          for (const int32_t level : SimdLevels()) {
            SimdLevelScope scope(level);
            ConvertLineTo16BitsByFormula(got.data(), y.data(), cb.data(), cr.data(), 64, noDither, e.formula,
                                         little);
            ASSERT_EQ(got, expected) << "matrix " << e.matrix << " depth " << e.depth << " cells " << cb5 << ","
                                     << cr5 << " little " << little << " level " << level;
          }
        }
      }
  // Lines of every width with the decoder's dithers, chroma often at the ends,
  // alone and in pairs sharing the chroma.
  const int32_t dithers[][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-2, 1, -3, 0}, {3, 0, 2, -1}, {-4, -4, 3, 3}};
  for (const auto& e : tables.entries)
    for (int width = 1; width <= 70; ++width)
      for (const auto& dither : dithers) {
        std::vector<uint8_t> ly(static_cast<size_t>(width)), lcb(static_cast<size_t>(width + 1) / 2),
            lcr(static_cast<size_t>(width + 1) / 2);
        for (uint8_t& v : ly) v = static_cast<uint8_t>(rng());
        for (uint8_t& v : lcb) v = rng() % 3 == 0 ? static_cast<uint8_t>((rng() & 1) ? 255 - rng() % 4 : rng() % 4)
                                                  : static_cast<uint8_t>(rng());
        for (uint8_t& v : lcr) v = rng() % 3 == 0 ? static_cast<uint8_t>((rng() & 1) ? 255 - rng() % 4 : rng() % 4)
                                                  : static_cast<uint8_t>(rng());
        for (const bool little : {true, false}) {
          std::vector<uint8_t> want(2 * static_cast<size_t>(width) + 2, 0xAB);
          ConvertLineTo16BitsReference(want.data(), ly.data(), lcb.data(), lcr.data(), width, dither, e.table,
                                       little);
          for (const int32_t level : SimdLevels()) {
            SimdLevelScope scope(level);
            std::vector<uint8_t> line(want.size(), 0xAB);
            ConvertLineTo16BitsByFormula(line.data(), ly.data(), lcb.data(), lcr.data(), width, dither, e.formula,
                                         little);
            ASSERT_EQ(line, want) << "matrix " << e.matrix << " depth " << e.depth << " width " << width
                                  << " little " << little << " level " << level;
            // The same line as the second of a pair whose first line is its mirror.
            std::vector<uint8_t> lumaPair(ly.rbegin(), ly.rend()), mirrorWant(want.size(), 0xAB);
            ConvertLineTo16BitsReference(mirrorWant.data(), lumaPair.data(), lcb.data(), lcr.data(), width, dither,
                                         e.table, little);
            lumaPair.insert(lumaPair.end(), ly.begin(), ly.end());
            std::vector<uint8_t> pair(2 * want.size(), 0xAB);
            const int32_t pairDither[4][4] = {{dither[0], dither[1], dither[2], dither[3]}};
            ConvertLinePairsTo16BitsByFormula(pair.data(), static_cast<ptrdiff_t>(want.size()), lumaPair.data(), width,
                                              lcb.data(), lcr.data(), 0, width, 1, pairDither, e.formula, little);
            const std::vector<uint8_t> first(pair.begin(), pair.begin() + static_cast<ptrdiff_t>(want.size()));
            const std::vector<uint8_t> second(pair.begin() + static_cast<ptrdiff_t>(want.size()), pair.end());
            ASSERT_EQ(first, mirrorWant) << "pair, width " << width << " level " << level;
            ASSERT_EQ(second, want) << "pair, width " << width << " level " << level;
          }
        }
      }
}

// The 32-bit form against the colour tables' component tables: every luma,
// Cb and Cr value for each coefficient row, then lines of every width in each
// byte layout.
TEST(VideoKernelsEquality, ConversionTo32BitsGivesTheComponentTablesForEverySample) {
  // The component tables of one coefficient row, fetched once: the sample
  // loops below look them up tens of millions of times.
  struct Tables {
    const int32_t *clip, *luma, *crToRed, *cbToGreen, *crToGreen, *cbToBlue;
    explicit Tables(const VYCbCrColorTable& t)
        : clip(t.GetClip()), luma(t.GetLuma()), crToRed(t.GetCrToRedTable()), cbToGreen(t.GetCbToGreenTable()),
          crToGreen(t.GetCrToGreenTable()), cbToBlue(t.GetCbToBlueTable()) {}
  };
  const auto expect = [](const Tables& t, int32_t y, int32_t cb, int32_t cr, const int32_t offsets[4], uint8_t* p) {
    const int32_t l = t.luma[y];
    p[offsets[0]] = static_cast<uint8_t>(t.clip[(l + t.crToRed[cr]) >> 16]);
    p[offsets[1]] = static_cast<uint8_t>(t.clip[(l - t.cbToGreen[cb] - t.crToGreen[cr]) >> 16]);
    p[offsets[2]] = static_cast<uint8_t>(t.clip[(l + t.cbToBlue[cb]) >> 16]);
    p[offsets[3]] = 0;
  };
  const int32_t bgrx[4] = {2, 1, 0, 3};
  for (const int32_t matrix : {1, 4, 5, 7}) {  // the four coefficient rows
    VYCbCrColorTable* table = new VYCbCrColorTable(matrix, static_cast<const ColorTableData*>(nullptr));
    ASSERT_NE(table->GetLuma(), nullptr);
    const VPixel16Formula formula = Pixel16FormulaOf(*table, 16);
    const Tables tables(*table);
    // One line per chroma pair, all 256 luma values under it.
    std::vector<uint8_t> y(256), cb(128), cr(128), want(1024), got(1024);
    for (int32_t i = 0; i < 256; ++i) y[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int32_t cbValue = 0; cbValue < 256; ++cbValue)
      for (int32_t crValue = 0; crValue < 256; ++crValue) {
        std::fill(cb.begin(), cb.end(), static_cast<uint8_t>(cbValue));
        std::fill(cr.begin(), cr.end(), static_cast<uint8_t>(crValue));
        // expect() for each luma value, with the chroma terms taken once.
        const int32_t red = tables.crToRed[crValue], blue = tables.cbToBlue[cbValue],
                      green = tables.cbToGreen[cbValue] + tables.crToGreen[crValue];
        uint8_t* p = want.data();
        for (int32_t i = 0; i < 256; ++i, p += 4) {
          const int32_t l = tables.luma[i];
          p[2] = static_cast<uint8_t>(tables.clip[(l + red) >> 16]);
          p[1] = static_cast<uint8_t>(tables.clip[(l - green) >> 16]);
          p[0] = static_cast<uint8_t>(tables.clip[(l + blue) >> 16]);
          p[3] = 0;
        }
        for (const int32_t level : SimdLevels()) {
          SimdLevelScope scope(level);
          ConvertLineTo32BitsByFormula(got.data(), y.data(), cb.data(), cr.data(), 256, formula, bgrx);
          ASSERT_EQ(got, want) << "matrix " << matrix << " Cb " << cbValue << " Cr " << crValue << " level "
                               << level;
        }
      }
    std::mt19937 rng(static_cast<uint32_t>(matrix));
    const int32_t layouts[4][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {3, 2, 1, 0}};
    for (int width = 1; width <= 70; ++width)
      for (const auto& offsets : layouts) {
        std::vector<uint8_t> ly(static_cast<size_t>(width)), lcb(static_cast<size_t>(width + 1) / 2),
            lcr(static_cast<size_t>(width + 1) / 2);
        for (uint8_t& v : ly) v = static_cast<uint8_t>(rng());
        for (uint8_t& v : lcb) v = static_cast<uint8_t>(rng());
        for (uint8_t& v : lcr) v = static_cast<uint8_t>(rng());
        std::vector<uint8_t> lineWant(4 * static_cast<size_t>(width) + 4, 0xAB);
        for (int x = 0; x < width; ++x)
          expect(tables, ly[static_cast<size_t>(x)], lcb[static_cast<size_t>(x / 2)], lcr[static_cast<size_t>(x / 2)],
                 offsets, &lineWant[4 * static_cast<size_t>(x)]);
        for (const int32_t level : SimdLevels()) {
          SimdLevelScope scope(level);
          std::vector<uint8_t> line(lineWant.size(), 0xAB);
          ConvertLineTo32BitsByFormula(line.data(), ly.data(), lcb.data(), lcr.data(), width, formula, offsets);
          ASSERT_EQ(line, lineWant) << "matrix " << matrix << " width " << width << " red at " << offsets[0]
                                    << " level " << level;
        }
      }
    table->Release();
  }
}

// Pairs of lines in one call, top-down and bottom-up, against pair by pair.
TEST(VideoKernelsEquality, LinePairsEqualOnePairAtATime) {
  FormulaTables tables;
  std::mt19937 rng(99);
  const int32_t dithers[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-2, 1, -3, 0}, {3, 0, 2, -1}};
  for (const auto& e : tables.entries) {
    if (e.matrix != 5 && e.matrix != 1) continue;
    for (const int width : {16, 40, 64, 77, 96}) {
      const int pairs = 5, chromaWidth = (width + 1) / 2;
      std::vector<uint8_t> y(static_cast<size_t>(width) * 2 * pairs), cb(static_cast<size_t>(chromaWidth) * pairs),
          cr(cb.size());
      for (uint8_t& v : y) v = static_cast<uint8_t>(rng());
      for (uint8_t& v : cb) v = static_cast<uint8_t>(rng());
      for (uint8_t& v : cr) v = static_cast<uint8_t>(rng());
      const size_t lineBytes = 2 * static_cast<size_t>(width) + 6;  // a gap after each line
      for (const bool little : {true, false})
        for (const bool bottomUp : {false, true})
          for (const int32_t level : SimdLevels()) {
            SimdLevelScope scope(level);
            std::vector<uint8_t> want(lineBytes * 2 * pairs, 0xAB), got(want.size(), 0xAB);
            const auto lineAt = [&](std::vector<uint8_t>& v, int line) {
              return v.data() + lineBytes * static_cast<size_t>(bottomUp ? 2 * pairs - 1 - line : line);
            };
            for (int p = 0; p < pairs; ++p)
              for (int line = 0; line < 2; ++line)
                ConvertLineTo16BitsByFormula(lineAt(want, 2 * p + line), &y[(2 * p + line) * width],
                                             &cb[p * chromaWidth], &cr[p * chromaWidth], width, dithers[p & 3],
                                             e.formula, little);
            const ptrdiff_t stride = bottomUp ? -static_cast<ptrdiff_t>(lineBytes) : static_cast<ptrdiff_t>(lineBytes);
            ConvertLinePairsTo16BitsByFormula(lineAt(got, 0), stride, y.data(), width, cb.data(), cr.data(),
                                              chromaWidth, width, pairs, dithers, e.formula, little);
            ASSERT_EQ(got, want) << "depth " << e.depth << " width " << width << " little " << little
                                 << " bottom-up " << bottomUp << " level " << level;
          }
    }
  }
}

TEST(VideoKernelsEquality, LevelIsCappedToTheProcessor) {
  const int32_t saved = GetVideoSimdLevel();
  EXPECT_EQ(SetVideoSimdLevel(-3), kVideoSimdScalar);
  EXPECT_EQ(GetVideoSimdLevel(), kVideoSimdScalar);
  const int32_t best = SetVideoSimdLevel(100);
  EXPECT_GE(best, kVideoSimdScalar);
  EXPECT_LE(best, kVideoSimdAvx512);
  SetVideoSimdLevel(saved);
}

class VideoDecodingAtEveryLevelTest : public testsupport::TempDirTest {
 protected:
  VideoDecodingAtEveryLevelTest() : TempDirTest("mpeglevels") {}
};

// Decoded frames and their 16-bit conversion, in display order.
std::vector<std::vector<uint8_t>> DecodeAndConvert(const std::string& path) {
  std::vector<std::vector<uint8_t>> out;
  VFile file(VFileSpec(path.c_str()), 0, 0);
  if (!file.Open(1)) return out;
  VBitstream bitstream(&file, 32768, true);
  VideoStreamDecoder decoder(bitstream, 4);
  if (!decoder.Start()) return out;
  while (auto picture = decoder.Next()) {
    out.push_back(mpegtest::CopyFrame(*picture).bytes);
    std::vector<uint8_t> pixels(size_t(2) * picture->width * picture->height);
    PixelBuffer buffer;
    buffer.pixels = pixels.data();
    buffer.width = picture->width;
    buffer.height = picture->height;
    buffer.depth = 16;
    buffer.rowBytes = 2 * picture->width;
    buffer.pixelFormat = kFormat565LE;
    EXPECT_TRUE(picture->ConvertToPixels(buffer, 0, 0, buffer.width, buffer.height));
    out.push_back(std::move(pixels));
  }
  return out;
}

TEST_F(VideoDecodingAtEveryLevelTest, StreamsDecodeAndConvertIdenticallyAtEveryLevel) {
  if (mpegtest::Ffmpeg().empty()) return;  // marked by RequireTool
  // Fast motion reaching past the edges; field motion and dual chroma in 4:2:2.
  const char* const streams[][2] = {
      {"a.m1v", "-f lavfi -i testsrc2=size=344x232:rate=25,scroll=h=0.05:v=0.03 -frames:v 16 -c:v mpeg1video -bf 2 "
                "-g 12 -me_range 60 -b:v 3000k -f mpeg1video"},
      {"b.m2v", "-f lavfi -i testsrc2=size=200x150:rate=25,scroll=h=0.02:v=0.01 -frames:v 16 -c:v mpeg2video -bf 2 "
                "-g 12 -pix_fmt yuv422p -flags +ildct+ilme -top 0 -f mpeg2video"},
  };
  for (const auto& stream : streams) {
    ASSERT_TRUE(mpegtest::RunFfmpeg(std::string(stream[1]) + " " + Path(stream[0])));
    std::vector<std::vector<uint8_t>> expected;
    {
      SimdLevelScope scope(kVideoSimdScalar);
      expected = DecodeAndConvert(Path(stream[0]));
    }
    ASSERT_EQ(expected.size(), 32u) << stream[0];
    for (const int32_t level : SimdLevels()) {
      SimdLevelScope scope(level);
      const auto got = DecodeAndConvert(Path(stream[0]));
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << stream[0] << " item " << i << " level " << level;
    }
  }
}

}  // namespace
