/*
 * Fills a prefix-code table that is read a byte at a time: each code is left-aligned in a 32-bit
 * word and walked 8 bits per level, its top byte indexing the current table's 256 entries. A code
 * that ends within a level takes every entry its unused low bits span, so any byte beginning with
 * it resolves it. A longer code passes through sub-tables that AddSubTable creates and numbers in
 * order. The row-adding methods turn strings of 0 and 1 into codes with ParseBinary and hand each
 * one to AddCode, carrying on past a failed row.
 */
#include "engine/image/VCodeTable.h"

#include <algorithm>
#include <new>

VCodeTable::VCodeTable() {
  for (VCodeEntry& entry : entries_) entry = {kEmptyCode, 0};
}

VCodeTable::~VCodeTable() {
  // Deleting a sub-table frees its own sub-tables in turn, so the whole tree goes.
  for (uint16_t i = 0; i < subTableCount_; ++i) delete subTables_[i];
  delete[] subTables_;
}

VCodeTable* VCodeTable::AddSubTable(VCodeEntry& entry) {
  if (subTableCount_ == subTableCapacity_) {
    // The capacity doubles from 4 (4, 8, 16 and so on); only the pointers are moved, not the
    // sub-tables.
    const auto capacity = static_cast<uint16_t>(subTableCapacity_ == 0 ? 4 : subTableCapacity_ * 2);
    auto** grown = new (std::nothrow) VCodeTable*[capacity];
    if (!grown) return nullptr;
    std::copy(subTables_, subTables_ + subTableCount_, grown);
    delete[] subTables_;
    subTables_ = grown;
    subTableCapacity_ = capacity;
  }
  auto* sub = new (std::nothrow) VCodeTable();
  if (!sub) return nullptr;
  subTables_[subTableCount_] = sub;
  // The entry becomes a link only after both allocations succeeded, so a failure leaves it as it
  // was.
  entry = {kSubTableCode, subTableCount_++};
  return sub;
}

bool VCodeTable::AddCode(uint32_t code, int32_t length, uint16_t value) {
  if (length < 1 || length > kMaxCodeLength) return false;
  if (length < 32 && (code >> length) != 0) return false;
  // Left-aligns the code: code 101 of length 3 becomes 0xA0000000, top byte 0xA0.
  uint32_t w = length == 32 ? code : code << (32 - length);
  int32_t remaining = length;
  VCodeTable* table = this;

  // Into the sub-tables that already exist on the code's path. A code that
  // ends at or before such an entry would be a prefix of the longer codes
  // below it (and would fill beyond the 256 entries of its table).
  while (table->entries_[w >> 24].length == kSubTableCode) {
    if (remaining <= 8) return false;
    table = table->subTables_[table->entries_[w >> 24].value];
    w <<= 8;
    remaining -= 8;
  }
  // A shorter code that ends here already covers this one.
  if (remaining > 8 && table->entries_[w >> 24].length != kEmptyCode) return false;
  if (remaining <= 8) {
    // With 3 bits left, free is 5 and count 32: code 101 fills entries 0xA0 to 0xBF.
    const int32_t free = 8 - remaining;
    const uint32_t first = w >> 24;
    const uint32_t count = 1u << free;
    for (uint32_t i = 0; i < count; ++i) {
      // All entries are checked before any is written, so a refused code changes nothing.
      if (table->entries_[first + i].length != kEmptyCode) return false;
    }
    for (uint32_t i = 0; i < count; ++i) table->entries_[first + i] = {static_cast<uint16_t>(length), value};
    return true;
  }

  // New sub-tables for the bits beyond this level.
  while (remaining > 8) {
    VCodeTable* sub = table->AddSubTable(table->entries_[w >> 24]);
    if (!sub) return false;
    table = sub;
    w <<= 8;
    remaining -= 8;
  }
  const int32_t free = 8 - remaining;
  const uint32_t first = w >> 24;
  const uint32_t count = 1u << free;
  for (uint32_t i = 0; i < count; ++i) table->entries_[first + i] = {static_cast<uint16_t>(length), value};
  return true;
}

bool VCodeTable::ParseBinary(const char* text, uint32_t& value, int32_t& length) {
  if (!text) return false;
  uint32_t v = 0;
  int32_t n = 0;
  for (; text[n] != '\0'; ++n) {
    // A 33rd character is refused before the shift could lose bits.
    if (n >= kMaxCodeLength || (text[n] != '0' && text[n] != '1')) return false;
    v = (v << 1) | static_cast<uint32_t>(text[n] - '0');
  }
  // An empty string is no code.
  if (n == 0) return false;
  value = v;
  length = n;
  return true;
}

bool VCodeTable::AddCodes(const VCodeRow* rows, int32_t count) {
  bool ok = true;
  for (int32_t i = 0; rows && i < count; ++i) {
    uint32_t code = 0;
    int32_t length = 0;
    if (!ParseBinary(rows[i].code, code, length) || !AddCode(code, length, rows[i].value)) ok = false;
  }
  // Null rows with a positive count give false.
  return ok && (rows || count <= 0);
}

bool VCodeTable::AddRunLevelCodes(const VRunLevelRow* rows, int32_t count) {
  bool ok = true;
  for (int32_t i = 0; rows && i < count; ++i) {
    uint32_t code = 0;
    int32_t length = 0;
    const auto value = static_cast<uint16_t>(rows[i].run * 256 + rows[i].level);
    if (!ParseBinary(rows[i].code, code, length) || !AddCode(code, length, value)) ok = false;
  }
  return ok && (rows || count <= 0);
}

bool VCodeTable::AddCodePairs(const VCodePairRow* rows, int32_t count) {
  bool ok = true;
  for (int32_t i = 0; rows && i < count; ++i) {
    uint32_t code = 0, value = 0;
    int32_t length = 0, valueLength = 0;
    if (!ParseBinary(rows[i].code, code, length) || !ParseBinary(rows[i].value, value, valueLength) ||
        valueLength > 16 || !AddCode(code, length, static_cast<uint16_t>(value))) {
      ok = false;
    }
  }
  return ok && (rows || count <= 0);
}
