// The tests' RAR 2.0 encoder. It mirrors the decoder's state (saved distances,
// previous lengths, audio predictor, current channel) so that every symbol it
// writes decodes back to the input. Its checksums come from its own bit-by-bit
// CRC-32, so a fault in the reader's CRC makes the reader refuse these archives.
#include "Rar20TestEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <queue>

#include "engine/core/ByteFields.h"
#include "launchers/rar/Rar20AudioPredictor.h"

namespace rartest {

namespace {

// Length slots: slot i covers the values kLengthBase[i] to kLengthBase[i] + 2^kLengthBits[i] - 1,
// so slot 27 takes 224 to 255 with 5 extra bits, and the table reaches 255 in all.
constexpr int kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr int kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Slots of distance - 1 for the two-byte matches, symbols 261 to 268; the last slot, 192 with 6
// bits, ends at 255, so these matches reach a distance of 256.
constexpr int kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr int kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
// The chain search stops at the first candidate farther back than this.
constexpr uint32_t kMaxDistance = 0xFFFFF;
// The longest match one step takes: 257 - 3 = 254 for a new match and 257 - 2 = 255 for a repeat
// both fall in length slot 27.
constexpr int kMaxLength = 257;

// The 48 distance slots, built so each base follows the previous slot's range: bits run
// 0,0,0,0,1,1,2,2,... up to 16, giving bases 0,1,2,3,4,6,8,12,16,24,...
struct DistanceTable {
  uint32_t base[48];
  int bits[48];
  DistanceTable() {
    for (int i = 0; i < 48; ++i) {
      bits[i] = i < 4 ? 0 : (i < 36 ? (i - 2) / 2 : 16);
      base[i] = i == 0 ? 0 : base[i - 1] + (1u << bits[i - 1]);
    }
  }
};
const DistanceTable kDist;

// Scans down from the top slot to the largest base not above v; v = 9 stops at slot 8 (base 8),
// leaving extra 1 in 1 bit. v must be at least 0, which the callers' minimum-length checks ensure.
int LengthSlot(int v) {
  int i = 27;
  while (kLengthBase[i] > v) --i;
  return i;
}
// Called with distance - 1, like the decoder's slot numbering; the scan finds the largest base not
// above d.
int DistanceSlot(uint32_t d) {
  int i = 47;
  while (kDist.base[i] > d) --i;
  return i;
}

// One coded symbol. For LZ, sym is a byte (0 to 255), 256 for the last match again, 257 to 260 for
// a saved distance, 261 to 268 for a two-byte match, 270 to 297 for a new match; for audio it is
// the predictor's symbol.
struct Token {
  int sym = 0;
  int channel = 0;  // audio: whose code
  int sub = -1;     // repeat-length or distance symbol
  // extra1/bits1 hold the length's extra bits, or the short distance's; extra2/bits2 hold the
  // distance's extra bits of a new match.
  uint32_t extra1 = 0;
  int bits1 = 0;
  uint32_t extra2 = 0;
  int bits2 = 0;
};

struct Block {
  int channels = 0;  // 0 LZ
  // False makes the emitter zero its previous lengths before coding this block's table.
  bool keep = true;
  std::vector<Token> tokens;
};

// continuing: this member goes on with the stream state of the previous packed member instead of a
// fresh one.
struct MemberTokens {
  std::vector<Block> blocks;
  bool continuing = false;
  bool tablesAtEndOfPrevious = false;
};

// Prefix-code lengths of at most maxLength bits; every used symbol gets a
// code, and at least two symbols have one.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq, int maxLength) {
  // Huffman lengths from a min-heap of weights; if the result is deeper than maxLength, every
  // nonzero frequency is halved, rounding up so it stays nonzero, and the tree is rebuilt.
  const size_t n = freq.size();
  int used = 0;
  for (uint32_t f : freq) used += f > 0;
  // With fewer than two used symbols the lowest-numbered unused ones get a frequency of 1: freq
  // {5,0,0} becomes {5,1,0}, and symbols 0 and 1 both get length 1.
  for (size_t i = 0; used < 2 && i < n; ++i) {
    if (freq[i] == 0) {
      freq[i] = 1;
      ++used;
    }
  }
  std::vector<uint8_t> lengths(n, 0);
  // Halving ends with all frequencies at 1 at the latest, a balanced tree of depth at most 9 for
  // the 298 literal symbols, so the loop always ends.
  for (;;) {
    struct Node {
      uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    // Items compare by weight, then by node index, so equal weights merge in a fixed order and the
    // lengths repeat from run to run.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t i = 0; i < n; ++i) {
      if (freq[i] > 0) {
        // Leaves are marked by left = -1 and keep their symbol in right.
        nodes.push_back({freq[i], -1, static_cast<int>(i)});
        queue.push({freq[i], static_cast<int>(nodes.size() - 1)});
      }
    }
    while (queue.size() > 1) {
      Item a = queue.top();
      queue.pop();
      Item b = queue.top();
      queue.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      queue.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    int deepest = 0;
    std::vector<std::pair<int, int>> stack = {{queue.top().second, 0}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (nodes[node].left < 0) {
        // The depth of a leaf is its code length; the root is always inner since at least two
        // leaves exist.
        lengths[nodes[node].right] = static_cast<uint8_t>(std::max(depth, 1));
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({nodes[node].left, depth + 1});
        stack.push_back({nodes[node].right, depth + 1});
      }
    }
    if (deepest <= maxLength) return lengths;
    for (uint32_t& f : freq) {
      if (f > 0) f = (f + 1) / 2;
    }
  }
}

// Canonical codes: ordered by length, then by symbol.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  // Codes are handed out as in Deflate: next[len] = (next[len-1] + count[len-1]) << 1. Lengths
  // {2,1,2} give symbol 1 code 0, symbol 0 code 10 and symbol 2 code 11.
  int count[16] = {};
  for (uint8_t l : lengths) count[l]++;
  // Unused symbols, length 0, must not move the first code of length 1.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A prefix code for one alphabet: Make gives lengths of at most 15 bits, which the 4-bit precode
// fields and the count array in CanonicalCodes need, and Put writes a symbol's code first bit
// first.
struct Coder {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  void Make(const std::vector<uint32_t>& freq) {
    lengths = CodeLengths(freq, 15);
    codes = CanonicalCodes(lengths);
  }
  void Put(BitWriter& w, int symbol) const {
    w.Put(codes[static_cast<size_t>(symbol)], lengths[static_cast<size_t>(symbol)]);
  }
};

// Tokenize is run on all members before any is emitted; hist_ keeps every byte of the current
// solid stream, so matches may reach into earlier members, and the saved distances, audio channel
// and predictor carry over the same way.
class Encoder {
 public:
  // Turns a member into blocks of tokens, moving the LZ and audio state on.
  MemberTokens Tokenize(const EncodeMember& m, bool continuing) {
    MemberTokens result;
    result.continuing = continuing;
    result.tablesAtEndOfPrevious = m.tablesAtEndOfPrevious;
    if (!continuing) ResetStream();
    // New bytes are appended; positions index hist_ across the whole stream.
    size_t start = hist_.size();
    hist_.insert(hist_.end(), m.data.begin(), m.data.end());
    prev_.resize(hist_.size(), -1);
    std::vector<EncodeBlock> specs = m.blocks;
    if (specs.empty()) specs.push_back(EncodeBlock());
    size_t pos = start;
    const size_t end = hist_.size();
    for (size_t b = 0; b < specs.size(); ++b) {
      // The last spec always runs to the member's end, whatever its byte count.
      size_t blockEnd = (specs[b].bytes == 0 || b + 1 == specs.size()) ? end : std::min(end, pos + specs[b].bytes);
      Block block;
      block.channels = specs[b].audioChannels;
      block.keep = specs[b].keepLengths;
      if (block.channels > 0) {
        channels_ = block.channels;
        // Channel rotation persists across blocks and members; a drop in channel count restarts at
        // channel 0, as the emitter does.
        if (channel_ >= channels_) channel_ = 0;
        for (; pos < blockEnd; ++pos) {
          Token t;
          t.channel = channel_;
          t.sym = predictor_.Encode(channel_, hist_[pos]);
          block.tokens.push_back(t);
          // Audio bytes still enter the hash chains, so a later LZ block can match them.
          Insert(pos);
          if (++channel_ == channels_) channel_ = 0;
        }
        result.blocks.push_back(std::move(block));
        continue;
      }
      while (pos < blockEnd) {
        // Reaching the symbol count ends the current block; the next one takes the opposite keep
        // setting, so both kinds of table change are exercised.
        if (m.symbolsPerTable > 0 && block.tokens.size() >= m.symbolsPerTable) {
          result.blocks.push_back(block);
          block.tokens.clear();
          block.keep = !block.keep;  // alternate kept and reset lengths
        }
        pos += LzStep(pos, blockEnd, block.tokens);
      }
      result.blocks.push_back(std::move(block));
    }
    return result;
  }

 private:
  // Must run before the first Tokenize, since it is what fills head3_ and head2_.
  void ResetStream() {
    hist_.clear();
    prev_.clear();
    std::fill(std::begin(head3_), std::end(head3_), -1);
    std::fill(std::begin(head2_), std::end(head2_), -1);
    std::fill(std::begin(oldDist_), std::end(oldDist_), 0u);
    oldPtr_ = lastDist_ = lastLength_ = 0;
    channels_ = 1;
    channel_ = 0;
    predictor_.Reset();
    streamStart_ = 0;
  }

  // The product wraps at 32 bits and the shift leaves 16 bits, an index into head3_.
  static uint32_t Hash3(const uint8_t* p) { return ((p[0] << 16) | (p[1] << 8) | p[2]) * 2654435761u >> 16; }

  // head3_ holds the latest position of each hash and prev_ links each position to the previous
  // one with the same hash; the hash can collide, so MatchLength checks every candidate. head2_
  // keeps only the latest position of each byte pair.
  void Insert(size_t pos) {
    if (pos + 2 < hist_.size()) {
      uint32_t h = Hash3(&hist_[pos]);
      prev_[pos] = head3_[h];
      head3_[h] = static_cast<int64_t>(pos);
    }
    if (pos + 1 < hist_.size()) head2_[hist_[pos] | hist_[pos + 1] << 8] = static_cast<int64_t>(pos);
  }

  // Distances before the start of the stream give no match. Overlap is allowed: at distance 1
  // after a zero byte, a run of zeros matches up to the limit.
  size_t MatchLength(size_t pos, uint32_t distance, size_t limit) const {
    if (distance == 0 || distance > pos - streamStart_) return 0;
    size_t n = 0;
    while (n < limit && hist_[pos + n] == hist_[pos + n - distance]) ++n;
    return n;
  }

  // A repeated distance codes its length as length - 2 - Adjust(d), so far distances need longer
  // matches: d = 0x2000 gives 2, needing at least 4 bytes.
  static int Adjust(uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }

  // The ring of four saved distances advances with each match; lastDist_ and lastLength_ serve
  // symbol 256.
  void Remember(uint32_t length, uint32_t distance) {
    oldDist_[oldPtr_++ & 3] = distance;
    lastDist_ = distance;
    lastLength_ = length;
  }

  // A greedy step: the best of the four saved distances, then up to 24 hash-chain candidates, then
  // a two-byte match, else a literal. Every byte taken is then inserted, keeping the chains and
  // the saved distances in step with what the decoder rebuilds.
  size_t LzStep(size_t pos, size_t end, std::vector<Token>& out) {
    const size_t limit = std::min<size_t>(kMaxLength, end - pos);
    // A repeated distance first.
    size_t bestRepeat = 0;
    int repeatIndex = 0;
    // k = 1 is the most recent saved distance, matching symbol 256 + k.
    for (int k = 1; k <= 4; ++k) {
      uint32_t d = oldDist_[(oldPtr_ - static_cast<uint32_t>(k)) & 3];
      size_t len = MatchLength(pos, d, limit);
      if (len > bestRepeat && static_cast<int>(len) - 2 - Adjust(d) >= 0) {
        bestRepeat = len;
        repeatIndex = k;
      }
    }
    size_t best = 0;
    uint32_t bestDist = 0;
    if (limit >= 3) {
      int64_t cand = head3_[Hash3(&hist_[pos])];
      for (int depth = 0; cand >= 0 && depth < 24; ++depth, cand = prev_[static_cast<size_t>(cand)]) {
        uint32_t d = static_cast<uint32_t>(pos - static_cast<size_t>(cand));
        // Chain positions only get older, so the first one too far ends the search.
        if (d > kMaxDistance) break;
        size_t len = MatchLength(pos, d, limit);
        // New matches code length - 3 less one for each distance bound passed, so the length must
        // cover that.
        int minimum = 3 + (d >= 0x2000) + (d >= 0x40000);
        if (len > best && static_cast<int>(len) >= minimum) {
          best = len;
          bestDist = d;
        }
      }
    }
    Token t;
    size_t taken = 0;
    // A repeat wins when it is at most one byte shorter than the new match, since it needs no
    // distance code.
    if (bestRepeat >= 2 && bestRepeat + 1 >= best) {
      uint32_t d = oldDist_[(oldPtr_ - static_cast<uint32_t>(repeatIndex)) & 3];
      // Symbol 256 repeats both the last distance and the last length, so it needs no length.
      if (d == lastDist_ && bestRepeat == lastLength_) {
        t.sym = 256;
      } else {
        t.sym = 256 + repeatIndex;
        int v = static_cast<int>(bestRepeat) - 2 - Adjust(d);
        int slot = LengthSlot(v);
        t.sub = slot;
        t.extra1 = static_cast<uint32_t>(v - kLengthBase[slot]);
        t.bits1 = kLengthBits[slot];
      }
      Remember(static_cast<uint32_t>(bestRepeat), d);
      taken = bestRepeat;
    } else if (best >= 3) {
      int v = static_cast<int>(best) - 3 - (bestDist >= 0x2000) - (bestDist >= 0x40000);
      int slot = LengthSlot(v);
      t.sym = 270 + slot;
      t.extra1 = static_cast<uint32_t>(v - kLengthBase[slot]);
      t.bits1 = kLengthBits[slot];
      // Distance 1 has slot 0 and no extra bits.
      int ds = DistanceSlot(bestDist - 1);
      t.sub = ds;
      t.extra2 = bestDist - 1 - kDist.base[ds];
      t.bits2 = kDist.bits[ds];
      Remember(static_cast<uint32_t>(best), bestDist);
      taken = best;
    } else {
      // head2_ for this pair was not yet updated at pos, so it points to an earlier position; the
      // check of both bytes still guards it.
      int64_t two = limit >= 2 ? head2_[hist_[pos] | hist_[pos + 1] << 8] : -1;
      uint32_t d = two >= 0 ? static_cast<uint32_t>(pos - static_cast<size_t>(two)) : 0;
      if (two >= 0 && d <= 256 && MatchLength(pos, d, 2) == 2) {
        int slot = 7;
        while (kShortBase[slot] > static_cast<int>(d - 1)) --slot;
        t.sym = 261 + slot;
        t.extra1 = d - 1 - static_cast<uint32_t>(kShortBase[slot]);
        t.bits1 = kShortBits[slot];
        Remember(2, d);
        taken = 2;
      } else {
        t.sym = hist_[pos];
        taken = 1;
      }
    }
    out.push_back(t);
    for (size_t i = 0; i < taken; ++i) Insert(pos + i);
    return taken;

  }

  std::vector<uint8_t> hist_;
  std::vector<int64_t> prev_;
  // Each holds 65536 entries, indexed by Hash3 or by the two bytes (low byte first).
  int64_t head3_[1 << 16];
  int64_t head2_[1 << 16];
  uint32_t oldDist_[4] = {};
  uint32_t oldPtr_ = 0;
  uint32_t lastDist_ = 0;
  uint32_t lastLength_ = 0;
  int channels_ = 1;
  int channel_ = 0;
  Rar20AudioPredictor predictor_;
  // ResetStream sets it to 0, and hist_ restarts there.
  size_t streamStart_ = 0;
};

// Writes blocks with their tables, mirroring the decoder's table state.
class Emitter {
 public:
  // Mirrors the decoder at the start of a stream: no previous lengths, LZ mode, channel 0.
  void ResetStream() {
    std::fill(std::begin(prevLengths_), std::end(prevLengths_), 0);
    channel_ = 0;
    channels_ = 1;
    audio_ = false;
  }

  // The current code's table-change symbol.
  void PutChange(BitWriter& w) {
    // A table change is read by the code of the mode in use, and in audio mode by the channel
    // whose turn it is.
    if (audio_) {
      audioCoders_[channel_].Put(w, 256);
    } else {
      literal_.Put(w, 269);
    }
  }

  // Builds the codes for a block from its tokens and writes the table header and the precoded
  // lengths. The change symbol (256 audio, 269 LZ) always gets a frequency, so PutChange can code
  // it from the next block.
  void PutTables(BitWriter& w, const Block& block) {
    audio_ = block.channels > 0;
    std::vector<uint8_t> table;
    if (audio_) {
      channels_ = block.channels;
      if (channel_ >= channels_) channel_ = 0;
      for (int c = 0; c < channels_; ++c) {
        std::vector<uint32_t> freq(257, 0);
        freq[256] = 1;
        for (const Token& t : block.tokens) {
          if (t.channel == c) freq[static_cast<size_t>(t.sym)]++;
        }
        audioCoders_[c].Make(freq);
        table.insert(table.end(), audioCoders_[c].lengths.begin(), audioCoders_[c].lengths.end());
      }
    } else {
      std::vector<uint32_t> lf(298, 0), df(48, 0), rf(28, 0);
      lf[269] = 1;
      for (const Token& t : block.tokens) {
        lf[static_cast<size_t>(t.sym)]++;
        if (t.sym >= 270) df[static_cast<size_t>(t.sub)]++;
        // Only the symbols 257 to 260 carry a length slot in sub; symbol 256 does not.
        if (t.sym > 256 && t.sym < 261) rf[static_cast<size_t>(t.sub)]++;
      }
      literal_.Make(lf);
      distance_.Make(df);
      repeat_.Make(rf);
      table = literal_.lengths;
      table.insert(table.end(), distance_.lengths.begin(), distance_.lengths.end());
      table.insert(table.end(), repeat_.lengths.begin(), repeat_.lengths.end());
    }
    // Header: one bit for audio, one bit for keep, then two bits of channels - 1 in audio mode.
    w.Put(audio_ ? 1 : 0, 1);
    w.Put(block.keep ? 1 : 0, 1);
    if (audio_) w.Put(static_cast<uint32_t>(channels_ - 1), 2);
    if (!block.keep) std::fill(std::begin(prevLengths_), std::end(prevLengths_), 0);

    struct Pre {
      int sym;
      uint32_t extra;
      int bits;
    };
    std::vector<Pre> pre;
    // Lengths go out as precode symbols: 18 for 11 to 138 zeros (7 bits), 17 for 3 to 10 zeros (3
    // bits), 16 for 3 to 6 copies of the previous length (2 bits), else 0 to 15.
    for (size_t i = 0; i < table.size();) {
      size_t run = 1;
      while (i + run < table.size() && table[i + run] == table[i]) ++run;
      if (table[i] == 0 && run >= 11) {
        size_t n = std::min<size_t>(run, 138);
        pre.push_back({18, static_cast<uint32_t>(n - 11), 7});
        i += n;
      } else if (table[i] == 0 && run >= 3) {
        size_t n = std::min<size_t>(run, 10);
        pre.push_back({17, static_cast<uint32_t>(n - 3), 3});
        i += n;
      } else if (i > 0 && table[i] == table[i - 1] && run >= 3) {
        size_t n = std::min<size_t>(run, 6);
        pre.push_back({16, static_cast<uint32_t>(n - 3), 2});
        i += n;
      } else {
        // The change against the previous table mod 16: from 5 to 3 gives (3 - 5) & 15 = 14.
        pre.push_back({(table[i] - prevLengths_[i]) & 15, 0, 0});
        ++i;
      }
    }
    std::vector<uint32_t> pf(19, 0);
    for (const Pre& p : pre) pf[static_cast<size_t>(p.sym)]++;
    Coder preCoder;
    preCoder.Make(pf);
    // The 19 precode lengths come first, four bits each.
    for (uint8_t l : preCoder.lengths) w.Put(l, 4);
    for (const Pre& p : pre) {
      preCoder.Put(w, p.sym);
      if (p.bits > 0) w.Put(p.extra, p.bits);
    }
    // Kept by position, whatever the mode, for the next table coded with keep.
    std::copy(table.begin(), table.end(), prevLengths_);
  }

  // Writes each token in the order the decoder reads it: a saved-distance symbol is followed by
  // its length slot and extra bits, a short match by its distance bits, and a new match by length
  // bits, distance slot and distance bits.
  void PutTokens(BitWriter& w, const Block& block) {
    for (const Token& t : block.tokens) {
      if (audio_) {
        audioCoders_[t.channel].Put(w, t.sym);
        // Tracks the channel the decoder will expect next, which PutChange relies on.
        if (++channel_ == channels_) channel_ = 0;
        continue;
      }
      literal_.Put(w, t.sym);
      if (t.sym > 256 && t.sym < 261) {
        repeat_.Put(w, t.sub);
        w.Put(t.extra1, t.bits1);
      } else if (t.sym >= 261 && t.sym < 269) {
        w.Put(t.extra1, t.bits1);
      } else if (t.sym >= 270) {
        w.Put(t.extra1, t.bits1);
        distance_.Put(w, t.sub);
        w.Put(t.extra2, t.bits2);
      }
    }
  }

 private:
  // 1028 = 4 × 257 entries, room for four audio tables; the LZ table needs 298 + 48 + 28 = 374.
  uint8_t prevLengths_[1028] = {};
  Coder literal_, distance_, repeat_, audioCoders_[4];
  bool audio_ = false;
  int channels_ = 1;
  int channel_ = 0;
};

// The 7-byte mark, then a 13-byte main header whose flags hold 0x08 for a solid archive.
std::vector<uint8_t> StartArchive(bool solid) {
  std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  std::vector<uint8_t> main(13, 0);
  main[2] = 0x73;
  bytefields::StoreLE16(&main[3], solid ? 0x08 : 0x00);
  bytefields::StoreLE16(&main[5], 13);
  // Each header CRC is the low 16 bits of the CRC-32 of the header from offset 2.
  bytefields::StoreLE16(&main[0], static_cast<uint16_t>(Crc32(main.data() + 2, 11)));
  out.insert(out.end(), main.begin(), main.end());
  return out;
}

// The places of the members in the last archive built; each builder clears it first.
std::vector<MemberPlace> gPlaces;

// A 32-byte file header plus the name, then the packed bytes. The header sizes and CRC cover
// exactly these bytes, so callers changing a field must recompute the CRC.
void AppendMember(std::vector<uint8_t>& out, const std::string& name, const std::vector<uint8_t>& packed,
                  uint32_t unpackedSize, uint32_t crc, uint8_t method, uint8_t version, uint16_t flags) {
  std::vector<uint8_t> h(32 + name.size(), 0);
  h[2] = 0x74;
  bytefields::StoreLE16(&h[3], static_cast<uint16_t>(0x8000 | 0x80 | flags));
  bytefields::StoreLE16(&h[5], static_cast<uint16_t>(h.size()));
  bytefields::StoreLE32(&h[7], static_cast<uint32_t>(packed.size()));
  bytefields::StoreLE32(&h[11], unpackedSize);
  h[15] = 0;
  bytefields::StoreLE32(&h[16], crc);
  bytefields::StoreLE32(&h[20], 0x5A2B6000);
  h[24] = version;
  h[25] = method;
  bytefields::StoreLE16(&h[26], static_cast<uint16_t>(name.size()));
  bytefields::StoreLE32(&h[28], 0x20);
  std::memcpy(h.data() + 32, name.data(), name.size());
  bytefields::StoreLE16(&h[0], static_cast<uint16_t>(Crc32(h.data() + 2, h.size() - 2)));
  // Offsets of the header, of the data right after it, and the packed size.
  gPlaces.push_back({out.size(), out.size() + h.size(), packed.size()});
  out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), packed.begin(), packed.end());
}

}  // namespace

// Reflected CRC-32 one bit at a time; 0u - (crc & 1) is all ones when the low bit is set, so the
// polynomial is XORed in only then. The nine ASCII digits 1 to 9 give the known 0xCBF43926.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The highest of the low `bits` bits of value goes first, filling each byte from its top bit; bits
// = 0 writes nothing.
void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    acc_ = acc_ << 1 | ((value >> i) & 1);
    if (++used_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_));
      acc_ = 0;
      used_ = 0;
    }
  }
}

// Leaves the writer as it was, so more bits can follow.
std::vector<uint8_t> BitWriter::Finish() {
  std::vector<uint8_t> out = bytes_;
  if (used_ > 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - used_)));
  return out;
}

// Tokenizing every member first lets a member end with the first tables of the next one. Stored
// members take no part in the stream and do not break it.
std::vector<uint8_t> BuildRarArchive(const std::vector<EncodeMember>& members, bool solid) {
  gPlaces.clear();
  auto encoder = std::make_unique<Encoder>();
  Emitter emitter;
  std::vector<MemberTokens> tokens(members.size());
  bool streamStarted = false;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].stored) continue;
    bool continuing = solid && streamStarted;
    tokens[i] = encoder->Tokenize(members[i], continuing);
    streamStarted = true;
  }
  std::vector<uint8_t> out = StartArchive(solid);
  for (size_t i = 0; i < members.size(); ++i) {
    const EncodeMember& m = members[i];
    const uint32_t crc = Crc32(m.data.data(), m.data.size());
    if (m.stored) {
      // 0x10 marks a member that continues a solid stream.
      uint16_t flags = static_cast<uint16_t>(m.extraFlags | (solid && i > 0 ? 0x10 : 0));
      AppendMember(out, m.name, m.data, static_cast<uint32_t>(m.data.size()), crc, 0x30, m.version, flags);
      continue;
    }
    const MemberTokens& mt = tokens[i];
    BitWriter w;
    if (!mt.continuing) emitter.ResetStream();
    for (size_t b = 0; b < mt.blocks.size(); ++b) {
      // These tables were already written at the end of the previous packed member.
      const bool tablesAlreadyRead = b == 0 && mt.continuing && mt.tablesAtEndOfPrevious;
      if (!tablesAlreadyRead) {
        // At the start of a fresh stream the decoder reads tables at once; everywhere else it
        // reaches them through the change symbol.
        if (b > 0 || mt.continuing) emitter.PutChange(w);
        emitter.PutTables(w, mt.blocks[b]);
      }
      emitter.PutTokens(w, mt.blocks[b]);
    }
    // The next member of the stream may take its first tables from here.
    size_t next = i + 1;
    while (next < members.size() && members[next].stored) ++next;
    // The following packed member's first tables go here when it asks for them.
    if (next < members.size() && tokens[next].continuing && tokens[next].tablesAtEndOfPrevious) {
      emitter.PutChange(w);
      emitter.PutTables(w, tokens[next].blocks.front());
    }
    // The packed member's method is 0x33, a stored member's 0x30.
    uint16_t flags = static_cast<uint16_t>(m.extraFlags | (mt.continuing ? 0x10 : 0));
    // Two zero bytes after the last code, as lsar reads ahead of it.
    std::vector<uint8_t> packed = w.Finish();
    packed.push_back(0);
    packed.push_back(0);
    AppendMember(out, m.name, packed, static_cast<uint32_t>(m.data.size()), crc, 0x33, m.version, flags);
  }
  return out;
}

std::vector<MemberPlace> LastMemberPlaces() { return gPlaces; }

std::vector<uint8_t> WrapPackedMember(const std::string& name, const std::vector<uint8_t>& packed,
                                      uint32_t unpackedSize, uint32_t crc, uint8_t method, uint8_t version,
                                      uint16_t extraFlags) {
  gPlaces.clear();
  std::vector<uint8_t> out = StartArchive(false);
  AppendMember(out, name, packed, unpackedSize, crc, method, version, extraFlags);
  return out;
}

namespace {

// A 32 x 32 matrix over GF(2), column i the image of bit i.
using Gf2Matrix = uint32_t[32];

// v times the matrix: the XOR of the columns of v's set bits.
uint32_t Times(const Gf2Matrix m, uint32_t v) {
  uint32_t sum = 0;
  for (int i = 0; v != 0; ++i, v >>= 1) {
    if ((v & 1) != 0) sum ^= m[i];
  }
  return sum;
}

// out must be a different array from m, since m is read throughout.
void Square(Gf2Matrix out, const Gf2Matrix m) {
  for (int i = 0; i < 32; ++i) out[i] = Times(m, m[i]);
}

}  // namespace

// The register after a zero byte is a linear function of the register before, so its matrix raised
// to the count gives the result in about log2(zeros) squarings.
uint32_t Crc32AfterZeros(uint32_t crc, uint64_t zeros) {
  // The register's step over one zero bit, squared up to one zero byte, then
  // applied for each set bit of the count with the matrix squared on.
  Gf2Matrix step, next;
  // Column 0: the bit shifted out feeds the polynomial back in; column i moves to bit i - 1.
  step[0] = 0xEDB88320u;
  for (int i = 1; i < 32; ++i) step[i] = 1u << (i - 1);
  // Three squarings take one bit to two, four, then eight: one zero byte.
  for (int i = 0; i < 3; ++i) {
    Square(next, step);
    std::memcpy(step, next, sizeof step);
  }
  // The final inversion undone, to work on the raw register; zeros = 0 gives crc back.
  uint32_t reg = ~crc;
  // Square and multiply: for zeros = 5 (101 in binary), the one-byte matrix is applied, then the
  // four-byte one.
  for (; zeros != 0; zeros >>= 1) {
    if ((zeros & 1) != 0) reg = Times(step, reg);
    Square(next, step);
    std::memcpy(step, next, sizeof step);
  }
  return ~reg;
}

std::vector<uint8_t> ArchiveOfZeros(const std::string& name, uint32_t size) {
  // Literal codes: 297 (a match of 3 + 224 + 5 bits) "0", byte 0 "10",
  // 256 (the last match again) "11"; distance codes 0 "0" and 1 "1".
  // The 374 lengths are written with the precode 18 "0" (11 + 7 bits of
  // zeros), 1 "10" and 2 "11".
  BitWriter w;
  w.Put(0, 2);  // LZ tables, lengths reset
  for (int s = 0; s < 19; ++s) w.Put(s == 18 ? 1 : s == 1 || s == 2 ? 2 : 0, 4);
  const auto zeroRun = [&w](uint32_t n) {
    w.Put(0, 1);
    w.Put(n - 11, 7);
  };
  w.Put(3, 2);  // 0: 2
  zeroRun(138);
  zeroRun(117);
  w.Put(3, 2);  // 256: 2
  zeroRun(40);
  for (int i = 0; i < 3; ++i) w.Put(2, 2);  // 297, distances 0 and 1: 1
  zeroRun(74);
  // One match of 258 bytes, then `repeats` copies of it: size 1000 gives 999 / 258 = 3, so 2
  // repeats and 775 bytes made; any size from 1 to 516 gives none.
  const uint32_t repeats = std::max<uint32_t>((size - 1) / 258, 1) - 1;
  w.Put(2, 2);  // byte 0
  // Length symbol 297 (code 0) with its 5 extra bits at 31.
  w.Put(0, 1);  // length 3 + 224 + 31
  w.Put(31, 5);
  w.Put(0, 1);  // distance 1
  for (uint32_t i = 0; i < repeats; ++i) w.Put(3, 2);
  std::vector<uint8_t> packed = w.Finish();
  packed.push_back(0);
  packed.push_back(0);
  // The leading zero byte plus 258 per match.
  const uint32_t made = 1 + 258 * (repeats + 1);
  return WrapPackedMember(name, packed, made, Crc32AfterZeros(0, made));
}

void WriteArchiveOfPaddedMember(const std::string& path, const std::string& name, const std::vector<uint8_t>& data,
                                uint32_t size) {
  // size must be at least data.size(); the CRC goes on over the zeros without them.
  const uint32_t crc = Crc32AfterZeros(Crc32(data.data(), data.size()), size - data.size());
  gPlaces.clear();
  std::vector<uint8_t> archive = StartArchive(false);
  AppendMember(archive, name, data, size, crc, 0x30, 20, 0);
  // The packed size is set to the full size too, so the header's CRC is recomputed.
  bytefields::StoreLE32(&archive[gPlaces[0].header + 7], size);
  const size_t headerSize = gPlaces[0].data - gPlaces[0].header;
  bytefields::StoreLE16(&archive[gPlaces[0].header],
                        static_cast<uint16_t>(Crc32(&archive[gPlaces[0].header + 2], headerSize - 2)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                              static_cast<std::streamsize>(archive.size()));
  // The file is extended to the end of the member; the new bytes read as zeros.
  std::filesystem::resize_file(path, gPlaces[0].data + size);
}

}  // namespace rartest
