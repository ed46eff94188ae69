/*
 * A timeline's event series, which loads itself from the timeline table when constructed.
 */
#include "title/modules/storyline/TimelineRecord.h"

namespace {

constexpr int32_t kTimelineTitleOffset = 1;

}  // namespace

TimelineRecord::TimelineRecord(const ItemRef& key) : EventSeries(key) { Load(); }

bool TimelineRecord::Load() { return LoadSeries(kTimelineTable, kTimelineTitleOffset, "TIMELINE") != 0; }
