/*
 * Installs a process-wide crash callback that forwards to the one registered filter, whose
 * HandleException gives the display mode, the palette use and the movie library back at most once
 * per process. The constructor registers the object before installing the platform handler; the
 * destructor removes the handler first and then unregisters.
 */
#include "engine/windows/VExceptionFilter.h"

#include <atomic>

#include "engine/app/MediaServices.h"
#include "engine/windows/VDisplay.h"
#include "engine/graphics/VColorTable.h"
#include "platform/CrashHandler.h"

namespace {
std::atomic<VExceptionFilter*> gFilter{nullptr};
std::atomic<bool> gHandled{false};
}  // namespace

VExceptionFilter::VExceptionFilter() {
  exceptionCode_ = 0;
  exceptionRecord_ = nullptr;
  gFilter.store(this);
  previousFilter_ = std::make_unique<platform::CrashHandler>(&VExceptionFilter::ProcessFilter);
}

VExceptionFilter::~VExceptionFilter() {
  previousFilter_.reset();
  VExceptionFilter* self = this;
  // Clears the registration only while it still points at this object, so a filter created later
  // keeps its place.
  gFilter.compare_exchange_strong(self, nullptr);
}

void VExceptionFilter::ProcessFilter() {
  if (VExceptionFilter* filter = gFilter.load()) filter->HandleException();
}

int32_t VExceptionFilter::HandleException() {
  // The exchange sets the flag and reports its old value in one step, so a second crash, even
  // during the clean-up, does nothing.
  if (gHandled.exchange(true)) return kContinueSearch;
  VDisplay::Get().ReleaseFullScreen();
  RestoreSystemPaletteMode();
  StopMovieLibrary();
  return kExecuteHandler;
}

VExceptionFilter* VExceptionFilter::GetRegistered() { return gFilter.load(); }
bool VExceptionFilter::HasHandled() { return gHandled.load(); }
void VExceptionFilter::ResetHandledForTesting() { gHandled.store(false); }
