/*
 * Holds one process-wide pointer to the main screen services, set by InstallMainScreenServices,
 * and finds controls on its current panel. When nothing is installed the getter reports the
 * missing service and returns null, and both finders then return null. FindMainScreenControlAt
 * also requires the point to lie inside the control's total bounds, edges included.
 */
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

VGraphicObject* FindMainScreenControl(int32_t id) {
  MainScreenServices* services = GetMainScreenServices();
  VGraphicObject* panel = services != nullptr ? services->GetCurrentPanel() : nullptr;
  return panel != nullptr ? panel->FindById(id, false) : nullptr;
}

VGraphicObject* FindMainScreenControlAt(int32_t id, const VPoint& point) {
  VGraphicObject* control = FindMainScreenControl(id);
  if (control == nullptr) return nullptr;
  VRect total;
  control->GetTotalBounds(total);
  return total.ContainsPointInclusive(point) ? control : nullptr;
}
