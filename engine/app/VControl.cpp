/*
 * Keeps control ids in a fixed pool of in-use flags with a search cursor, and links controls into
 * the graphic tree and, when the parent takes part in them, into the event and data trees.
 * Construction attaches a control and may take a pool id; destruction frees the whole child tree,
 * returns a pool id and leaves the event and data trees. Drag steps report to the frontmost object
 * under the control's bounds.
 */
#include "engine/app/VControl.h"

#include <array>
#include <cstddef>

#include "engine/app/MessagePointer.h"

namespace {

// Index i stands for id kFirstPoolId + i; the cursor holds the index handed out last.
std::array<bool, VControl::kPoolSize> gIdInUse{};
int32_t gIdCursor = 0;

}  // namespace

void AttachControl(VGraphicObject* parent, VControl* control) {
  if (parent == nullptr || control == nullptr) return;
  static_cast<VGraphicObject*>(control)->AddChild(parent);
  if (auto* events = dynamic_cast<VEventHandler*>(parent)) {
    static_cast<VEventHandler*>(control)->VTLink::AddChild(events);
  }
  if (auto* data = dynamic_cast<VDataLink*>(parent)) {
    static_cast<VDataLink*>(control)->VTLink::AddChild(data);
  }
}

void DetachFromAllTrees(VGraphicObject* object) {
  if (object == nullptr) return;
  // InsertAfter on the node itself only detaches it; unlike Unlink it keeps
  // the node's children.
  object->InsertAfter(object);
  // The same detachment in the event and data trees, where the object belongs to them.
  if (auto* events = dynamic_cast<VEventHandler*>(object)) events->VTLink::InsertAfter(events);
  if (auto* data = dynamic_cast<VDataLink*>(object)) data->VTLink::InsertAfter(data);
}

VControl::VControl(int32_t kindCode, int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width,
                   int32_t height, VGraphicObject* parent)
    : VThreePartObject(kindCode, id, left, top, layer, width, height) {
  // When the pool is full this sets id 0.
  if (id == kAllocateId) SetId(AllocateControlId());
  if (parent == CurrentParentMarker()) parent = GetCurrentParent();
  if (parent != nullptr) AttachControl(parent, this);
}

VControl::~VControl() {
  // The first child's subtree, then its chain of siblings, then the first child itself are
  // deleted, so no child outlives the control.
  if (VTLink* first = VGraphicObject::GetFirstChild()) {
    VTLink::DeleteChildren(first);
    VTLink::DeleteChain(first->GetNextSibling());
    delete first;
  }
  const int32_t id = GetId();
  // Only ids inside the pool range go back to it; explicit ids outside it are left alone.
  if (id >= kFirstPoolId && id < kFirstPoolId + kPoolSize) FreeControlId(id);
  VDataLink::Unlink();
  VEventHandler::Unlink();
}

void VControl::ReportDrag(uint32_t code) {
  VRect total;
  GetTotalBounds(total);
  VGraphicWindow* window = GetWindow();
  if (window == nullptr) return;
  VGraphicObject* root = window->GetRootObject();
  if (root == nullptr) return;
  const bool visible = IsVisible();
  // The control is hidden during the search so it does not find itself; its flag is restored at
  // once.
  StoreVisibleFlag(false);
  VGraphicObject* under = root->FindFrontmostInRect(total);
  StoreVisibleFlag(visible);
  if (under == nullptr) return;
  auto* events = dynamic_cast<VEventHandler*>(under);
  if (events == nullptr) return;
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  events->DispatchUpward(code, static_cast<uint32_t>(GetId()), sender.GetValue());
}

bool VControl::BeginDrag() {
  ReportDrag(kControlDragBegins);
  return true;
}

void VControl::DragOver() { ReportDrag(kControlDraggedOver); }

void VControl::EndDrag() { ReportDrag(kControlDragEnds); }

void VControl::RemoveChild(int32_t id, bool deleteIt) {
  VGraphicObject* object = FindById(id, false);
  if (object == nullptr) return;
  if (deleteIt) {
    delete object;
  } else {
    DetachFromAllTrees(object);
  }
}

void VControl::RemoveChildObject(VGraphicObject* child, bool deleteIt) {
  // Removal goes by id, so children with id 0 are ignored.
  if (child == nullptr || child->GetId() == 0) return;
  RemoveChild(child->GetId(), deleteIt);
}

int32_t VControl::AllocateControlId() {
  // First from the cursor to the end, then from 0 up to the cursor. With a pool of 4, cursor 2 and
  // only index 0 free, the second pass returns kFirstPoolId + 0 and the cursor becomes 0; with
  // every flag set the result is 0.
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t from = pass == 0 ? gIdCursor : 0;
    const int32_t to = pass == 0 ? kPoolSize : gIdCursor;
    for (int32_t i = from; i < to; ++i) {
      if (!gIdInUse[static_cast<size_t>(i)]) {
        gIdInUse[static_cast<size_t>(i)] = true;
        gIdCursor = i;
        return kFirstPoolId + i;
      }
    }
  }
  return 0;
}

void VControl::FreeControlId(int32_t id) {
  // 64-bit arithmetic keeps id minus kFirstPoolId from overflowing.
  const int64_t index = static_cast<int64_t>(id) - kFirstPoolId;
  if (index < 0 || index >= kPoolSize) return;
  gIdInUse[static_cast<size_t>(index)] = false;
}

void VControl::ResetControlIdPool() {
  // Controls that still hold ids keep them; those ids can then be handed out again.
  gIdInUse.fill(false);
  gIdCursor = 0;
}
