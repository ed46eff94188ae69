// An object shown in a display tree that is also a node of an event tree
// (through which it reports to the objects containing it) and of a data tree:
// the common base of controls and panel owners (over VGraphicObject), so that
// either can hang under the other in all three trees, and of panorama bubbles
// (over VBubbleSpaceGraphicObject).
//
// The three parts are three independent tree nodes. Unqualified tree
// operations on the object (GetParent, AddChild, DispatchPostOrder, ...) mean
// its graphic part; SendUpward means its event part. Subclasses override
// HandleEvent for the events of their children, HandleData for data, and the
// per-event operations of the graphic part for input - never HandleMessage or
// the linking operations, which would replace those of all three parts.
#pragma once

#include <cstdint>

#include "engine/core/VTLink.h"

template <typename GraphicPart>
class VThreePartObject : public GraphicPart, public VEventHandler, public VDataLink {
 public:
  using GraphicPart::GraphicPart;

  using GraphicPart::AddChild;
  using GraphicPart::DispatchPostOrder;
  using GraphicPart::DispatchPreOrder;
  using GraphicPart::DispatchUpward;
  using GraphicPart::HandleMessage;
  using GraphicPart::InsertAfter;
  using GraphicPart::Unlink;
  VTLink* GetParent() const { return GraphicPart::GetParent(); }
  VTLink* GetBackLink() const { return GraphicPart::GetBackLink(); }
  VTLink* GetNextSibling() const { return GraphicPart::GetNextSibling(); }
  VTLink* GetFirstChild() const { return GraphicPart::GetFirstChild(); }
  bool SendUpward(uint32_t code, uint32_t value1, uint32_t value2) {
    return VEventHandler::SendUpward(code, value1, value2);
  }

  VEventHandler* GetEventHandler() { return this; }
  VDataLink* GetDataLink() { return this; }
};
