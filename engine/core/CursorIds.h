// The ids of the program's own cursors that controls show (SetMouseCursor,
// engine/core/Cursor.h); engine/windows/CursorResources draws their pictures.
#pragma once

#include <cstdint>

namespace cursor_id {

inline constexpr uint16_t kOpenHand = 105;      // over something that can be dragged
inline constexpr uint16_t kClosedHand = 106;    // while dragging
inline constexpr uint16_t kPointingHand = 107;  // over something that can be clicked
inline constexpr uint16_t kLookAround = 113;    // over a view that turns
inline constexpr uint16_t kArrow = 220;
inline constexpr uint16_t kHourglass = 221;

}  // namespace cursor_id
