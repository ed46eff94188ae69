#include "title/controls/MainScreenServices.h"

#include "engine/app/VGraphicObject.h"
#include "engine/core/ServiceCheck.h"

namespace {
MainScreenServices* gServices = nullptr;
}  // namespace

void InstallMainScreenServices(MainScreenServices* services) { gServices = services; }

MainScreenServices* GetMainScreenServices() {
  if (gServices == nullptr) ReportMissingService("main screen services");
  return gServices;
}

VGraphicObject* FindMainScreenControlAt(int32_t id, const VPoint& point) {
  MainScreenServices* services = GetMainScreenServices();
  VGraphicObject* panel = services != nullptr ? services->GetCurrentPanel() : nullptr;
  VGraphicObject* control = panel != nullptr ? panel->FindById(id, false) : nullptr;
  if (control == nullptr) return nullptr;
  VRect total;
  control->GetTotalBounds(total);
  return total.ContainsPointInclusive(point) ? control : nullptr;
}
