/*
 * Hands out automatic bubble ids from a fixed pool of slots shared by all bubbles, and links a
 * bubble into the bubble-space, event and data trees together. The search for a free slot starts
 * after the slot last handed out, so a freed id comes back only after the search wraps round to
 * it. A bubble frees its id on destruction only if it got that id from the pool. Drag reports go
 * upward through the event tree of the bubble found under this bubble's subtree bounds.
 */
#include "engine/panorama/VBubble.h"

#include <array>

#include "engine/app/MessagePointer.h"

namespace {

// Slot i stands for id kFirstAutomaticId + i.
std::array<bool, VBubble::kAutomaticIdCount> gUsedIds{};
uint32_t gNextSlot = 0;

}  // namespace

uint32_t VBubble::AllocateBubbleId() {
  for (uint32_t n = 0; n < kAutomaticIdCount; ++n) {
    // Example: with gNextSlot at 2047 and that slot taken, the next slot tried is 0.
    const uint32_t slot = (gNextSlot + n) % kAutomaticIdCount;
    if (!gUsedIds[slot]) {
      gUsedIds[slot] = true;
      gNextSlot = (slot + 1) % kAutomaticIdCount;
      return kFirstAutomaticId + slot;
    }
  }
  // When every slot is taken, 0 is returned and the constructor leaves automaticId_ false.
  return 0;
}

void VBubble::FreeBubbleId(uint32_t id) {
  // Ids outside the automatic range are ignored.
  if (id >= kFirstAutomaticId && id < kFirstAutomaticId + kAutomaticIdCount) gUsedIds[id - kFirstAutomaticId] = false;
}

void VBubble::ResetBubbleIdPool() {
  gUsedIds.fill(false);
  gNextSlot = 0;
}

VBubble::VBubble(uint32_t kind, uint32_t id, const VFRect& bounds, float resolution, int32_t order, VBubble* parent)
    : VThreePartObject(kind, id, bounds, resolution, order) {
  if (id == kAutomaticId) {
    id_ = AllocateBubbleId();
    automaticId_ = id_ != 0;
  }
  // The marker is a sentinel value and is never dereferenced. It means no parent here, just like
  // null.
  if (parent != nullptr && parent != DefaultParentMarker()) AddBubble(parent, this);
}

VBubble::~VBubble() {
  // The children are deleted before this bubble leaves its trees.
  VTLink::DeleteChain(VBubbleSpaceGraphicObject::GetFirstChild());
  if (automaticId_) FreeBubbleId(id_);
  VEventHandler::Unlink();
  VDataLink::Unlink();
}

void VBubble::AddBubble(VBubble* parent, VBubble* child) {
  if (parent == nullptr || child == nullptr) return;
  child->VBubbleSpaceGraphicObject::AddChild(static_cast<VBubbleSpaceGraphicObject*>(parent));
  child->VEventHandler::AddChild(static_cast<VEventHandler*>(parent));
  child->VDataLink::AddChild(static_cast<VDataLink*>(parent));
}

VBubble* VBubble::RemoveBubble(uint32_t id, bool deleteIt) {
  auto* found = dynamic_cast<VBubble*>(FindById(id, false));
  if (found == nullptr) return nullptr;
  if (deleteIt) {
    delete found;
    return nullptr;
  }
  found->VBubbleSpaceGraphicObject::DetachFromTree();
  found->VEventHandler::Unlink();
  found->VDataLink::Unlink();
  return found;
}

void VBubble::ReportDrag(uint32_t code) {
  BubbleSpaceHost* host = VBubbleSpaceGraphicObject::GetWindow();
  if (host == nullptr || host->GetBubbleRoot() == nullptr) return;
  const VFRect area = GetSubtreeBounds();
  // Visibility is cleared only for the search and restored before the result is used, so the
  // bubble's state is the same afterwards.
  const uint8_t visible = visible_;
  visible_ = 0;
  VBubbleSpaceGraphicObject* under = host->GetBubbleRoot()->FindObjectIntersecting(area);
  visible_ = visible;
  auto* bubble = dynamic_cast<VBubble*>(under);
  if (bubble == nullptr) return;
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  // The receiver gets the event code, this bubble's id and the wrapped sender.
  bubble->VEventHandler::DispatchUpward(code, id_, sender.GetValue());
}

bool VBubble::BeginDrag() {
  ReportDrag(kControlDragBegins);
  return true;
}
void VBubble::DragOver() { ReportDrag(kControlDraggedOver); }
void VBubble::EndDrag() { ReportDrag(kControlDragEnds); }
