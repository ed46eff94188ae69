/*
 * Keeps one unowned cursor backend pointer; showing a cursor answers false while no backend is
 * installed.
 */
#include "platform/Cursor.h"

namespace platform {
namespace {
CursorBackend* gCursorBackend = nullptr;
}  // namespace

CursorBackend* SetCursorBackend(CursorBackend* backend) {
  CursorBackend* previous = gCursorBackend;
  gCursorBackend = backend;
  return previous;
}

bool ShowCursorById(CursorSource source, uint16_t id) {
  return gCursorBackend != nullptr && gCursorBackend->ShowCursorById(source, id);
}

}  // namespace platform
