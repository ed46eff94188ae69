/*
 * Reacts to the pointer entering or leaving its mask control by rebuilding the main screen's
 * caption. On entering a region that the photo's hotspot table lists, the caption becomes the
 * photo text, "/" and the region's caption, the hotspot sound ticks, and the subclass decides
 * whether it shows as seen. On leaving, or over an unlisted region, only the photo text is sent,
 * hidden. The constructor takes the sound reference that the destructor gives back after deleting
 * the photo.
 */
#include "title/controls/PhotoHotspotFrame.h"

#include "engine/controls/ControlEvents.h"
#include "engine/core/VString.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/HotspotMaskControl.h"
#include "title/controls/HotspotPhoto.h"
#include "title/controls/HotspotTable.h"
#include "title/controls/MainScreenServices.h"

PhotoHotspotFrame::PhotoHotspotFrame(int32_t id, const ItemRef&, int32_t left, int32_t top, int32_t layer,
                                     int32_t width, int32_t height, VGraphicObject* parent)
    : PictureFrameControl(id, 0, left, top, layer, width, height, parent) {
  GetSoundManager().AcquireSound(kSoundHotspot);
}

PhotoHotspotFrame::~PhotoHotspotFrame() {
  photo_.reset();
  GetSoundManager().ReleaseSound(kSoundHotspot);
}

void PhotoHotspotFrame::SetPhotoItem(std::unique_ptr<HotspotPhoto> photo) { photo_ = std::move(photo); }

bool PhotoHotspotFrame::IsItemVisited(const ItemRef&) { return false; }

void PhotoHotspotFrame::PhotoText(VString& out) const {
  out.Clear();
  if (photo_ != nullptr) photo_->GetText(out);
}

bool PhotoHotspotFrame::HandleEvent(uint32_t code, uint32_t value1, uint32_t) {
  // Other events are left untaken, and so are these two after handling.
  if ((code != kEventPointerEntered && code != kEventPointerLeft) || static_cast<int32_t>(value1) != kMaskControlId) {
    return false;
  }
  auto* mask = dynamic_cast<HotspotMaskControl*>(FindById(kMaskControlId, false));
  if (mask == nullptr) return false;
  VString caption;
  PhotoText(caption);
  bool shown = false;
  if (code == kEventPointerEntered && photo_ != nullptr) {
    const int32_t region = mask->GetCurrentRegion();
    const HotspotTable* table = photo_->GetHotspots();
    if (table != nullptr && table->FindEntry(region) != nullptr) {
      GetSoundManager().TriggerSound(kSoundHotspot);
      // The photo's text, "/", then the hotspot's caption.
      caption.Append("/");
      if (const ItemRef* item = mask->GetCurrentItemRef()) shown = IsItemVisited(*item);
      VString hotspot;
      photo_->GetRegionCaption(region, hotspot);
      caption.Append(hotspot.GetLength() > 0 ? hotspot : VString("????"));
    }
  }
  if (MainScreenServices* services = GetMainScreenServices()) services->SetCaption(caption, shown, false);
  return false;
}
