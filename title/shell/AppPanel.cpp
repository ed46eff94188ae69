/*
 * Runs the main panel that holds the tour view, the bottom strip, one module screen and one
 * overlay, each with a pending counterpart made hidden ahead of time. Transitions are scripts 0 to
 * 8 built from kEventTable: sequence_ runs each step's action and then waits for the step's
 * message code. While a script runs, every message except tick and bubble-entered is fed to the
 * sequence. Build installs the panel as the main screen services, and Enter creates the strip, the
 * tour view and the start bubble. The first tick then shows them and runs script 1. The end of
 * every script comes back as kOwnerScriptDone, which re-enables the screens and the strip.
 */
#include "title/shell/AppPanel.h"

#include <cstdio>
#include <new>
#include <string>

#include "engine/app/MessagePointer.h"
#include "engine/windows/VDisplay.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/core/Cursor.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/DrawPort.h"
#include "engine/script/ItemRef.h"
#include "engine/script/ScriptLexer.h"
#include "engine/sound/SoundManager.h"
#include "platform/Clock.h"
#include "title/controls/PictureFrameControl.h"
#include "title/shell/MainInterfaceScreen.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/ScreenRegistry.h"
#include "title/shell/TitleRunLog.h"
#include "title/tour/BubbleRecord.h"
#include "title/tour/TourMedia.h"
#include "title/tour/TourView.h"

namespace {

// A 640 by 480 panel; the strip fills the last 80 rows, since 400 + 80 = 480.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kStripTop = 400;
constexpr int32_t kStripLayer = 100;
constexpr int32_t kStripHeight = 80;
// Modules at layer 30 lie under overlays at 40, and both lie under the strip at 100.
constexpr int32_t kModuleLayer = 30;
constexpr int32_t kOverlayLayer = 40;
// Means no screen kind; ModuleKindOf also returns it for unknown kinds.
constexpr int32_t kNoKind = -1;
// The status code of the tour view with its pop-up.
constexpr int32_t kTourStatus = 13;
// The viewer screen's kind, which is also set as the strip's status code while the viewer builds.
constexpr int32_t kViewerKind = 14;
// The tour view's detail-photo pop-up: a fresh id, over the panorama.
constexpr int32_t kDetailPhotoPopupKind = 13;
constexpr int32_t kDetailPhotoPopupId = VControl::kAllocateId;
constexpr int32_t kDetailPhotoPopupLayer = 2;
// Module buttons 1..4 open modules 0..3; the module kinds.
constexpr int32_t kModuleKinds[] = {0, 1, 2, 3, 8};
// The strip's modes the scripts ask for.
constexpr int32_t kModeModule = 1;
constexpr int32_t kModeTour = 2;
constexpr int32_t kModePopup = 3;
constexpr int32_t kModeNone = -1;

// Where each kind of screen goes: its id, top, layer and size (left 0).
struct ScreenPlace {
  int32_t kind;
  int32_t id;
  int32_t top;
  int32_t layer;
  int32_t width;
  int32_t height;
};
// MakeScreen uses the first row whose kind matches; a kind missing here cannot be made. The viewer
// (14) starts 20 rows down and is 400 high.
constexpr ScreenPlace kScreenPlaces[] = {
    {0, 14417, 0, kModuleLayer, kWidth, kHeight},   {1, 14419, 0, kModuleLayer, kWidth, kHeight},
    {2, 14434, 0, kModuleLayer, kWidth, kHeight},   {3, 14416, 0, kModuleLayer, kWidth, kHeight},
    {8, 14866, 0, kModuleLayer, kWidth, kHeight},   {12, 14423, 0, kModuleLayer, kWidth, kHeight},
    {14, 14424, 20, kModuleLayer, kWidth, 400},     {6, 14420, 0, kOverlayLayer, kWidth, kHeight},
    {10, 14422, 0, kOverlayLayer, kWidth, kHeight},
};
// A video item's viewer is smaller.
constexpr int32_t kVideoViewerWidth = 320;
// Replaces the viewer row's size only for items in the video category.
constexpr int32_t kVideoViewerHeight = 240;

using Row = AppPanel::EventTableRow;
using Step = AppPanel::StepAction;

// The nine scripts, every step waiting for any id.
constexpr Row kEventTable[] = {
    {0, 97, Step::kSuspendTour},        {0, 92, Step::kLayoutMode1},

    {1, 95, Step::kHideOverlay},        {1, 0, Step::kDeleteOverlay},       {1, 95, Step::kHideModule},
    {1, 0, Step::kDeleteModule},        {1, 92, Step::kLayoutModeTour},     {1, 96, Step::kInfoPanelOut},
    {1, 0, Step::kRestoreTourCursor},

    {2, 95, Step::kHideOverlay},        {2, 0, Step::kDeleteOverlay},       {2, 95, Step::kHideModule},
    {2, 0, Step::kDeleteModule},        {2, 92, Step::kLayoutMode2},        {2, 128, Step::kInfoPanelIn},
    {2, 0, Step::kEnterPendingBubble},  {2, 96, Step::kInfoPanelOut},       {2, 0, Step::kRestoreTourCursor},

    {3, 95, Step::kHideOverlay},        {3, 0, Step::kDeleteOverlay},       {3, 95, Step::kHideModule},
    {3, 0, Step::kDeleteModule},        {3, 94, Step::kShowPendingModule},  {3, 0, Step::kUpdateStatusStep},

    {4, 95, Step::kHideOverlay},        {4, 0, Step::kDeleteOverlay},       {4, 94, Step::kShowPendingOverlay},
    {4, 0, Step::kUpdateStatusStep},

    {5, 97, Step::kSuspendTour},        {5, 92, Step::kLayoutMode1},        {5, 94, Step::kShowPendingModule},
    {5, 0, Step::kUpdateStatusStep},

    {6, 97, Step::kSuspendTour},        {6, 95, Step::kHideOverlay},        {6, 0, Step::kDeleteOverlay},
    {6, 95, Step::kHideModule},         {6, 0, Step::kDeleteModule},        {6, 92, Step::kLayoutModeNone},
    {6, 128, Step::kInfoPanelIn},       {6, 0, Step::kRequestMessage84},

    {7, 97, Step::kSuspendTour},        {7, 95, Step::kHideOverlay},        {7, 0, Step::kDeleteOverlay},
    {7, 95, Step::kHideModule},         {7, 0, Step::kDeleteModule},        {7, 92, Step::kLayoutModeNone},
    {7, 128, Step::kInfoPanelIn},       {7, 0, Step::kRequestTextPanel},

    {8, 97, Step::kSuspendTour},        {8, 92, Step::kLayoutMode1},        {8, 94, Step::kShowPendingOverlay},
    {8, 0, Step::kUpdateStatusStep},
};

// A linear scan of kCaptionList, comparing each id as unsigned.
bool IsCaptionControl(uint32_t value) {
  for (const int32_t id : AppPanel::kCaptionList) {
    if (static_cast<uint32_t>(id) == value) return true;
  }
  return false;
}

bool IsOverlayId(uint32_t value) {
  return value == static_cast<uint32_t>(AppPanel::kInfoOverlayId) ||
         value == static_cast<uint32_t>(AppPanel::kRoomOverlayId);
}

// Only ASCII digits and capital letters count, so other keys leave the bubble key armed.
bool IsLetterOrDigitKey(uint32_t key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'); }

}  // namespace

// ---- Tables ---------------------------------------------------------------------

std::span<const AppPanel::EventTableRow> AppPanel::GetEventTable() { return kEventTable; }

// These names serve as the step names in run-log lines and for NoteWatchStep; a value outside the
// enum gives "".
const char* AppPanel::GetStepActionName(StepAction action) {
  switch (action) {
    case Step::kSuspendTour:
      return "SuspendTour";
    case Step::kLayoutMode1:
      return "LayoutMode1";
    case Step::kLayoutMode2:
      return "LayoutMode2";
    case Step::kLayoutModeTour:
      return "LayoutModeTour";
    case Step::kLayoutModeNone:
      return "LayoutModeNone";
    case Step::kHideModule:
      return "HideModule";
    case Step::kDeleteModule:
      return "DeleteModule";
    case Step::kShowPendingModule:
      return "ShowPendingModule";
    case Step::kHideOverlay:
      return "HideOverlay";
    case Step::kDeleteOverlay:
      return "DeleteOverlay";
    case Step::kShowPendingOverlay:
      return "ShowPendingOverlay";
    case Step::kEnterPendingBubble:
      return "EnterPendingBubble";
    case Step::kInfoPanelIn:
      return "InfoPanelIn";
    case Step::kInfoPanelOut:
      return "InfoPanelOut";
    case Step::kRestoreTourCursor:
      return "RestoreTourCursor";
    case Step::kUpdateStatusStep:
      return "UpdateStatusStep";
    case Step::kRequestMessage84:
      return "RequestMessage84";
    case Step::kRequestTextPanel:
      return "RequestTextPanel";
  }
  return "";
}

// Folds related kinds into one family so a screen of the same family is not opened twice. For
// example, 4 gives 1, 15 gives 0 and 9 gives 8. The kinds -1, 3, 6, 7 and 10 to 14 map to
// themselves, and anything else gives -1.
int32_t AppPanel::ModuleKindOf(int32_t kind) {
  switch (kind) {
    case 0:
    case 15:
      return 0;
    case 1:
    case 4:
      return 1;
    case 2:
    case 5:
      return 2;
    case 8:
    case 9:
      return 8;
    case -1:
    case 3:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return kind;
    default:
      return kNoKind;
  }
}

// ---- Life -----------------------------------------------------------------------

AppPanel::AppPanel() {
  BuildScripts();
  sequence_.SetFinished([this] { HandleEvent(kOwnerScriptDone, 0, 0); });
  // Each wait of a script in the run log: "script-wait SCRIPT STEP ms N
  // late-total-ms L", L the summed lateness of the frames drawn during the
  // step (the part of the wait a busy machine kept the title from running),
  // or "script-watchdog SCRIPT STEP ms N" when no message came and the wait
  // was given up.
  sequence_.SetWaitEnded([this](const ScriptStep& step, uint32_t waitedMs, bool gaveUp) {
    // Writes nothing without a log sink; the script number reads -1 when no steps are set.
    if (!title_run_log::HasSink()) return;
    const ScriptStepList* steps = sequence_.GetSteps();
    title_run_log::Write(std::string(gaveUp ? "script-watchdog " : "script-wait ") +
                         std::to_string(steps != nullptr ? steps->GetNumber() : -1) + " " + step.GetName() + " ms " +
                         std::to_string(waitedMs) +
                         (gaveUp ? "" : " late-total-ms " + std::to_string(title_run_log::StepLateTotalMs())));
  });
  // Released in the destructor.
  GetSoundManager().AcquireSound(kPanelSound);
}

AppPanel::~AppPanel() {
  // The screens go while the panel is whole: they may still call it.
  DeleteScreens();
  // Services are uninstalled only if Build installed them; the pending bubble belongs to the
  // panel.
  if (servicesInstalled_) InstallMainScreenServices(nullptr);
  delete pendingBubble_;
  GetSoundManager().ReleaseSound(kPanelSound);
}

void AppPanel::BuildScripts() {
  // Each script carries its number for the run-log lines.
  for (int32_t script = 0; script < kScriptCount; ++script) scripts_[static_cast<size_t>(script)].SetNumber(script);
  for (const Row& row : kEventTable) {
    const StepAction action = row.action;
    // The checked access rejects a row with an out-of-range script number. The lambda captures
    // action by value, so each step runs its own action.
    scripts_.at(static_cast<size_t>(row.script))
        .AddStep(row.eventCode, ScriptStep::kAnyId, GetStepActionName(action),
                 [this, action] { return RunStep(action); });
  }
}

void AppPanel::Build() {
  // Sets the full 640 by 480 bounds, and the flag records the install so the destructor undoes
  // only what was done.
  StoreBounds(VRect(0, 0, kWidth, kHeight));
  InstallMainScreenServices(this);
  servicesInstalled_ = true;
}

MainInterfaceScreen* AppPanel::MakeMainInterface() {
  // The strip sits at row 400, 640 by 80, on layer 100.
  return new MainInterfaceScreen(kMainInterfaceId, 0, 0, kStripTop, kStripLayer, kWidth, kStripHeight, this);
}

void AppPanel::Enter() {
  // Entered again without having left: the screens are there.
  if (tourView_ != nullptr) return;
  // The first tick shows the screens made below and starts script 1.
  firstTick_ = true;
  SetWaitCursor(true);
  VDisplay::Get().SetBufferSwap(false);
  LoadTextMedia(welcomeText_, kWelcomeTextId, false);
  // An over-long welcome text keeps its first kWelcomeCapacity - 1 characters.
  if (welcomeText_.GetLength() >= kWelcomeCapacity) {
    const std::string kept(welcomeText_.GetChars(), kWelcomeCapacity - 1);
    welcomeText_ = VString(kept.c_str());
  }
  // The strip first: children join as the new first child, so the strip's
  // reports (92, 91) pass the tour view on their way up to the panel.
  mainInterface_ = MakeMainInterface();
  if (mainInterface_ != nullptr) mainInterface_->SetVisible(false, false);
  // The tour view covers the whole panel at layer 0 and stays hidden until the first tick.
  tourView_ = new TourView(TourView::kViewId, 0, 0, 0, kWidth, kHeight, this);
  tourView_->SetHost(this);
  tourView_->SetVisible(false, false);
  ItemRef start;
  start.ParseItemRef(VString(kStartBubble));
  // EnterStartBubble takes ownership of the record and deletes it when there is no tour view.
  EnterStartBubble(new BubbleRecord(start));
}

void AppPanel::Leave() { DeleteScreens(); }

void AppPanel::DeleteScreens() {
  // The pointers may be stale (a tree deleted from above deletes the
  // children before their parent): only the children still linked go.
  tourView_ = nullptr;
  mainInterface_ = nullptr;
  moduleScreen_ = nullptr;
  pendingModule_ = nullptr;
  overlay_ = nullptr;
  pendingOverlay_ = nullptr;
  while (VGraphicObject* child = GetFirstChildObject()) delete child;
}

// Fills the rect with black; a null port draws nothing.
void AppPanel::DrawContent(DrawPort* port, const VRect& rect) {
  if (port == nullptr) return;
  const VRGBColor black(0, 0, 0);
  port->FillRect(rect, &black, nullptr, 1, 0, 0);
}

// ---- Screens --------------------------------------------------------------------

PictureFrameControl* AppPanel::MakeScreen(int32_t kind, const ItemRef* item, int32_t context) {
  // A kind with no row returns null silently. A registry failure is written to stderr, and a made
  // screen comes back hidden for a script step to show.
  for (const ScreenPlace& place : kScreenPlaces) {
    if (place.kind != kind) continue;
    ScreenRequest request;
    request.kind = kind;
    request.id = place.id;
    request.top = place.top;
    request.layer = place.layer;
    request.width = place.width;
    request.height = place.height;
    if (kind == kViewerKind && item != nullptr && item->GetCategory() == kVideoCategory) {
      request.width = kVideoViewerWidth;
      request.height = kVideoViewerHeight;
    }
    request.owner = this;
    request.item = item;
    request.context = context;
    // Tells the maker whether a module screen is currently up.
    request.moduleShown = moduleScreen_ != nullptr;
    PictureFrameControl* screen = ScreenRegistry::Make(request);
    if (screen == nullptr) {
      std::fprintf(stderr, "ostrevan-haus: main panel: the screen of kind %d could not be made\n",
                   static_cast<int>(kind));
      return nullptr;
    }
    screen->SetVisible(false, false);
    return screen;
  }
  return nullptr;
}

// Returns null when no maker is registered for the pop-up kind. The pop-up is owned by parent and
// built with the language archive selected; the previous archive is restored afterwards.
PictureFrameControl* AppPanel::MakeDetailPhotoPopup(const ItemRef& item, VGraphicObject* parent) {
  if (ScreenRegistry::Find(kDetailPhotoPopupKind) == nullptr) return nullptr;
  ScreenRequest request;
  request.kind = kDetailPhotoPopupKind;
  request.id = kDetailPhotoPopupId;
  request.layer = kDetailPhotoPopupLayer;
  request.width = kWidth;
  request.height = kHeight;
  request.owner = parent;
  request.item = &item;
  MediaArchive* saved = SaveCurrentArchive();
  SelectLanguageArchive();
  PictureFrameControl* popup = ScreenRegistry::Make(request);
  RestoreCurrentArchive(saved);
  return popup;
}

void AppPanel::ScreenOpened(PictureFrameControl& screen, const ItemRef* item) {
  // Runs the maker's optional opened hook once a screen has come up.
  const ScreenMaker* maker = ScreenRegistry::Find(screen.GetKind());
  if (maker == nullptr || !maker->opened) return;
  ScreenRequest request;
  request.kind = screen.GetKind();
  request.id = screen.GetId();
  request.owner = this;
  request.item = item;
  request.moduleShown = moduleScreen_ != nullptr;
  maker->opened(screen, request);
}

void AppPanel::DeleteScreenLater(PictureFrameControl*& screen) {
  // The screen may be inside its own Hide, reporting 95: it goes on the
  // next idle pass.
  DeleteControlLater(screen);
  // The caller's pointer is cleared through the reference, so it never holds a screen that is
  // about to go.
  screen = nullptr;
}

void AppPanel::ShowModule(int32_t module) {
  // Nothing happens when a module of the same family is up; for example, module 1 is ignored while
  // kind 4 is shown.
  if (moduleScreen_ != nullptr && ModuleKindOf(moduleScreen_->GetKind()) == ModuleKindOf(module)) return;
  SetWaitCursor(true);
  if (pendingModule_ != nullptr) DeleteScreenLater(pendingModule_);
  // Only kinds in kModuleKinds are made. Any other kind leaves pendingModule_ null and returns
  // with the arrow cursor.
  for (const int32_t kind : kModuleKinds) {
    if (kind == module) pendingModule_ = MakeScreen(module, nullptr, kNoKind);
  }
  pendingModuleKind_ = module;
  if (pendingModule_ == nullptr) {
    SetWaitCursor(false);
    return;
  }
  ShowSavedCaption();
  ClearStatusAndCaption(false, true);
  // Script 3 hides and deletes the overlay and the module, shows the pending module and updates
  // the status.
  RunScript(3);
}

void AppPanel::OpenModuleAtItem(const ItemRef& item) {
  int32_t kind = kNoKind;
  // Events open the storyline module (2), slide shows and videos the viewer, historical photos
  // kind 12 and aspects module 0.
  switch (item.GetCategory()) {
    case kEventCategory:
      kind = 2;
      break;
    case kSlideShowCategory:
    case kVideoCategory:
      kind = kViewerKind;
      break;
    case kHistoricalPhotoCategory:
      kind = 12;
      break;
    case kAspectCategory:
      kind = 0;
      break;
    default:
      return;  // BT, BH and the rest open nothing here
  }
  if (pendingModule_ != nullptr) DeleteScreenLater(pendingModule_);
  // The viewer reads the status while it builds its side bar.
  if (kind == kViewerKind && mainInterface_ != nullptr) mainInterface_->SetStatusCode(kViewerKind);
  PictureFrameControl* screen = MakeScreen(kind, &item, kNoKind);
  // The status may already have been set to the viewer's, so a failure puts it back.
  if (screen == nullptr) {
    UpdateStatus();
    return;
  }
  pendingModule_ = screen;
  pendingModuleKind_ = kind;
  // Script 5 suspends the tour, switches the strip to mode 1 and shows the pending module.
  RunScript(5);
  if (kind == kViewerKind || kind == 12) ClearStatusAndCaption(true, true);
  // The script may have shown the screen at once; it is the module then.
  if (screen == pendingModule_ || screen == moduleScreen_) ScreenOpened(*screen, &item);
}

void AppPanel::ShowOverlay(int32_t overlay) {
  // Only the info overlay (6) and the room overlay (10) are accepted, and only when no overlay of
  // the same family is up.
  if (overlay_ != nullptr && ModuleKindOf(overlay_->GetKind()) == ModuleKindOf(overlay)) return;
  if (overlay != 6 && overlay != 10) return;
  if (moduleScreen_ != nullptr) {
    const ScreenMaker* maker = ScreenRegistry::Find(ModuleKindOf(moduleScreen_->GetKind()));
    if (maker != nullptr && maker->pause) maker->pause(*moduleScreen_);
  }
  SetMovieControlsVisible(false);
  int32_t context = kNoKind;
  // The room overlay's context is the current overlay's kind, else the module's kind, else the
  // strip's status code.
  if (overlay == 10) {
    if (overlay_ != nullptr) {
      context = overlay_->GetKind();
    } else if (moduleScreen_ != nullptr) {
      context = moduleScreen_->GetKind();
    } else {
      context = GetStripStatusCode();
    }
  }
  if (pendingOverlay_ != nullptr) DeleteScreenLater(pendingOverlay_);
  pendingOverlay_ = MakeScreen(overlay, nullptr, context);
  pendingOverlayKind_ = overlay;
  if (pendingOverlay_ == nullptr) return;
  // With no overlay up, the new one is shown at once without a script, and the strip and module
  // stay disabled until kOwnerShown. Otherwise script 4 swaps the old overlay for the new one.
  if (overlay_ == nullptr) {
    SetWaitCursor(true);
    if (mainInterface_ != nullptr) mainInterface_->SetControlsEnabled(false, false);
    if (moduleScreen_ != nullptr) moduleScreen_->SetEnabled(false);
    overlay_ = pendingOverlay_;
    pendingOverlay_ = nullptr;
    title_run_log::Write("screen-shown " + std::to_string(overlay));
    overlay_->SetEnabled(false);
    overlay_->Show();  // reports 94 (at once for most screens)
    UpdateStatus();
  } else {
    RunScript(4);
  }
}

// The status code comes from the overlay, else the module, else -1.
void AppPanel::UpdateStatus() {
  if (mainInterface_ == nullptr) return;
  int32_t code = kNoKind;
  if (overlay_ != nullptr) {
    code = overlay_->GetKind();
  } else if (moduleScreen_ != nullptr) {
    code = moduleScreen_->GetKind();
  }
  mainInterface_->SetStatusCode(code);
}

void AppPanel::SetMovieControlsVisible(bool visible) {
  if (moduleScreen_ == nullptr) return;
  const int32_t kind = moduleScreen_->GetKind();
  // Only these module kinds have movie controls to hide or show.
  if (kind != 14 && kind != 5 && kind != 15 && kind != 3) return;
  const ScreenMaker* maker = ScreenRegistry::Find(ModuleKindOf(kind));
  if (maker != nullptr && maker->setMovieControlsVisible) maker->setMovieControlsVisible(*moduleScreen_, visible);
}

void AppPanel::EnterStartBubble(BubbleRecord* record) {
  if (tourView_ == nullptr) {
    delete record;
    return;
  }
  // Entering the bubble that is already current does nothing.
  if (record != nullptr && record == tourView_->GetCurrentBubble()) return;
  tourView_->EnterBubble(record);
}
void AppPanel::WriteBubbleEntered() {
  BubbleRecord* current = tourView_ != nullptr ? tourView_->GetCurrentBubble() : nullptr;
  if (current == nullptr || !title_run_log::HasSink()) return;
  // A zeroed six-character buffer; the line is written only when formatting succeeds.
  char code[6] = {};
  if (current->GetItem().FormatItemRef(code)) title_run_log::Write(std::string("bubble-entered ") + code);
}


// ---- Scripts ----------------------------------------------------------------------

void AppPanel::RunScript(int32_t script) {
  // Out-of-range scripts are ignored. Only a script started while none is running opens a frame
  // watch, so watchedScript_ keeps that first script.
  if (script < 0 || script >= kScriptCount) return;
  SetWaitCursor(true);
  if (!sequence_.IsRunning() && title_run_log::HasSink()) {
    title_run_log::Write("script " + std::to_string(script));
    // The clock now, not the pass's time: a script started by a click starts
    // after the button's press hold, long after the pass began.
    title_run_log::BeginFrameWatch(platform::TickCount());
    watchedScript_ = script;
  }
  sequence_.StartSequence(&scripts_[static_cast<size_t>(script)]);
}

bool AppPanel::HideScreen(PictureFrameControl* screen) {
  // Returns false when there is no screen and true once Hide has been called.
  if (screen == nullptr) return false;
  if (mainInterface_ != nullptr) mainInterface_->SetControlsEnabled(false, false);
  screen->SetEnabled(false);
  screen->Hide();  // reports 95, perhaps at once
  return true;
}

void AppPanel::ShowPendingScreen(PictureFrameControl*& shown, PictureFrameControl*& pending, int32_t madeKind) {
  // A screen still shown would be lost under the new one.
  if (shown != nullptr && shown != pending) DeleteScreenLater(shown);
  // The pending screen becomes the shown one, and the pending slot is emptied.
  shown = pending;
  pending = nullptr;
  if (shown == nullptr) return;
  // Runs driven from outside learn which screen came up.
  title_run_log::Write("screen-shown " + std::to_string(madeKind));
  // The strip and the screen stay disabled until kOwnerScriptDone or kOwnerShown turns them back
  // on.
  if (mainInterface_ != nullptr) mainInterface_->SetControlsEnabled(false, false);
  shown->SetEnabled(false);
  shown->Show();  // reports 94, perhaps at once
}

// Each case returns the result of the action it starts. The delete, bubble, cursor and status
// steps always return false, and the two request steps always return true.
bool AppPanel::RunStep(StepAction action) {
  title_run_log::NoteWatchStep(GetStepActionName(action));
  switch (action) {
    case Step::kSuspendTour:
      return tourView_ != nullptr && tourView_->Suspend();
    case Step::kLayoutMode1:
      return mainInterface_ != nullptr && mainInterface_->SetLayoutMode(kModeModule, kLayoutDuration);
    case Step::kLayoutMode2:
      return mainInterface_ != nullptr && mainInterface_->SetLayoutMode(kModeTour, kLayoutDuration);
    case Step::kLayoutModeTour:
      return mainInterface_ != nullptr &&
             mainInterface_->SetLayoutMode(HasTourPopup() ? kModePopup : kModeTour, kLayoutDuration);
    case Step::kLayoutModeNone:
      return mainInterface_ != nullptr && mainInterface_->SetLayoutMode(kModeNone, kLayoutDuration);
    case Step::kHideModule:
      return HideScreen(moduleScreen_);
    case Step::kDeleteModule:
      if (moduleScreen_ != nullptr) DeleteScreenLater(moduleScreen_);
      return false;
    case Step::kShowPendingModule: {
      const bool any = pendingModule_ != nullptr;
      ShowPendingScreen(moduleScreen_, pendingModule_, pendingModuleKind_);
      return any;
    }
    case Step::kHideOverlay:
      return HideScreen(overlay_);
    case Step::kDeleteOverlay:
      if (overlay_ != nullptr) DeleteScreenLater(overlay_);
      return false;
    case Step::kShowPendingOverlay: {
      const bool any = pendingOverlay_ != nullptr;
      ShowPendingScreen(overlay_, pendingOverlay_, pendingOverlayKind_);
      return any;
    }
    case Step::kEnterPendingBubble:
      if (pendingBubble_ != nullptr) {
        BubbleRecord* record = pendingBubble_;
        pendingBubble_ = nullptr;
        EnterStartBubble(record);
      }
      return false;
    case Step::kInfoPanelIn:
      return tourView_ != nullptr && tourView_->ShowCover();
    case Step::kInfoPanelOut:
      // The status becomes the tour code when a pop-up is open, and -1 otherwise, before the cover
      // hides.
      if (mainInterface_ != nullptr) mainInterface_->SetStatusCode(HasTourPopup() ? kTourStatus : kNoKind);
      return tourView_ != nullptr && tourView_->HideCover();
    case Step::kRestoreTourCursor:
      SetCursorById(cursor_id::kLookAround);
      if (tourView_ != nullptr) tourView_->ResetCursor();
      return false;
    case Step::kUpdateStatusStep:
      UpdateStatus();
      return false;
    case Step::kRequestMessage84:
      // Both requests are carried out on the next tick by HandleEvent, outside the running step.
      requestMessage84_ = true;
      return true;
    case Step::kRequestTextPanel:
      requestTextPanel_ = true;
      return true;
  }
  return false;
}

// ---- The strip and the cursor ---------------------------------------------------

void AppPanel::SetWaitCursor(bool wait) {
  // Sets the pending cursor and the current cursor alike.
  const uint16_t cursor = wait ? cursor_id::kHourglass : cursor_id::kArrow;
  SetPendingCursor(cursor);
  SetMouseCursor(cursor);
}

void AppPanel::ShowSavedCaption() {
  if (mainInterface_ != nullptr) mainInterface_->ShowSavedCaption();
}

void AppPanel::SetStatusText(const VString& text, bool asCaption) {
  if (mainInterface_ != nullptr) mainInterface_->SetStatusText(text, asCaption, false);
}

void AppPanel::SetCaption(const VString& text, bool shown, bool keep) {
  if (mainInterface_ != nullptr) mainInterface_->SetCaption(text, shown, keep);
}

void AppPanel::SwitchMode(int32_t mode, int32_t duration) {
  // If the strip starts a switch, or one is already running, the strip reports the end itself.
  // Otherwise the next tick sends kOwnerModeReached with pendingMode_.
  if (mainInterface_ != nullptr && mainInterface_->SetLayoutMode(mode, duration)) return;
  // A switch already running reports its own end.
  if (mainInterface_ != nullptr && mainInterface_->IsSwitching()) return;
  modeReportPending_ = true;
  pendingMode_ = mode;
}

void AppPanel::ClearStatusAndCaption(bool status, bool caption) {
  if (mainInterface_ == nullptr) return;
  // An empty text clears the status (false) or the caption (true).
  if (status) mainInterface_->SetStatusText(VString(""), false, false);
  if (caption) mainInterface_->SetStatusText(VString(""), true, false);
}

void AppPanel::ShowWelcome() {
  // The welcome text stays away while the info cover or a tour pop-up is shown.
  if (IsInfoPanelShown() || HasTourPopup()) return;
  ShowSavedCaption();
  if (mainInterface_ != nullptr) mainInterface_->SetStatusText(welcomeText_, false, true);
}

bool AppPanel::IsInfoPanelShown() const { return tourView_ != nullptr && tourView_->IsCovered(); }

bool AppPanel::HasTourPopup() const { return tourView_ != nullptr && tourView_->HasPopup(); }

int32_t AppPanel::GetStripStatusCode() const {
  return mainInterface_ != nullptr ? mainInterface_->GetStatusCode() : kNoKind;
}

// ---- Keys -----------------------------------------------------------------------

void AppPanel::HandleBubbleKey(const VKeyEvent& event, bool& taken) {
  // Works only while the room overlay is up. Ctrl+L arms the key, and Ctrl+B while armed re-sends
  // the current bubble with its alternate picture. A letter or digit disarms it.
  taken = false;
  if (overlay_ == nullptr || overlay_->GetKind() != 10) return;
  const uint32_t key = event.virtualKey;
  if ((key == 0x4C || key == 0x6C) && event.IsControlDown()) {
    bubbleKeyArmed_ = true;
    taken = true;
    return;
  }
  if ((key == 0x42 || key == 0x62) && event.IsControlDown() && bubbleKeyArmed_) {
    if (BubbleRecord* current = tourView_ != nullptr ? tourView_->GetCurrentBubble() : nullptr) {
      SetAlternateBubblePicture(true);
      // With the alternate picture set, HandleBubbleMessage re-enters even the current bubble
      // through script 2.
      HandleEvent(kOwnerBubble, static_cast<uint32_t>(current->GetItem().GetNumber()), 0);
    }
    taken = true;
    return;
  }
  if (IsLetterOrDigitKey(key)) bubbleKeyArmed_ = false;
}

bool AppPanel::KeyDown(const VKeyEvent& event) {
  // Alt+F4 runs script 7, which ends with the text-panel request.
  if (event.virtualKey == kKeyF4 && event.IsAltDown()) {
    RunScript(7);
    return true;
  }
  bool taken = false;
  HandleBubbleKey(event, taken);
  if (taken) return true;
  if (event.virtualKey == kKeyF1) {
    // During a script, or with an overlay waiting, a second room overlay
    // would only lie hidden under the first.
    if (sequence_.IsRunning() || pendingOverlay_ != nullptr) return true;
    if (!IsInfoPanelShown()) {
      ShowSavedCaption();
      ClearStatusAndCaption(true, true);
      // Without the info cover, the room overlay is made pending, using the strip's status as
      // context, and script 8 shows it. With the cover, ShowOverlay handles it.
      pendingOverlay_ = MakeScreen(10, nullptr, GetStripStatusCode());
      pendingOverlayKind_ = 10;
      if (pendingOverlay_ != nullptr) RunScript(8);
    } else {
      ShowOverlay(10);
    }
    return true;
  }
  // Space acts like kOwnerBackToTour.
  if (event.character == ' ') {
    HandleEvent(kOwnerBackToTour, 0, 0);
    return true;
  }
  return VPanel::KeyDown(event);
}

// ---- Owner messages -------------------------------------------------------------

void AppPanel::HandleTick() {
  // The first tick shows the tour view and the strip, then script 1 returns control to the tour.
  if (firstTick_) {
    firstTick_ = false;
    if (tourView_ != nullptr) tourView_->SetVisible(true, false);
    if (mainInterface_ != nullptr) mainInterface_->SetVisible(true, false);
    UpdateStatus();
    RunScript(1);
  }
  // Checked on every tick, so a step whose message never comes is given up.
  sequence_.CheckWatchdog();
  if (modeReportPending_) {
    modeReportPending_ = false;
    // As the strip reports a switch: up from it, past the tour view.
    if (mainInterface_ != nullptr) {
      mainInterface_->SendUpward(kOwnerModeReached, static_cast<uint32_t>(pendingMode_), 0);
    } else if (tourView_ != nullptr) {
      tourView_->HandleEvent(kOwnerModeReached, static_cast<uint32_t>(pendingMode_), 0);
    }
  }
}

void AppPanel::HandleBubbleMessage(uint32_t number) {
  // Numbers outside 1 to kMaxNumber, and bubbles without media, are ignored. The current bubble
  // without the alternate picture just reruns script 1, and any other bubble replaces the pending
  // one and is entered by script 2.
  const auto value = static_cast<int32_t>(number);
  if (value <= 0 || value > ItemRef::kMaxNumber) return;  // no bubble
  BubbleRecord* current = tourView_ != nullptr ? tourView_->GetCurrentBubble() : nullptr;
  if (current != nullptr && current->GetItem().GetNumber() == value && !IsAlternateBubblePicture()) {
    RunScript(1);
    return;
  }
  const ItemRef bubble(kBubbleCategory, value);
  if (GetBubbleMediaId(bubble) == 0) return;
  delete pendingBubble_;
  pendingBubble_ = new BubbleRecord(bubble);
  RunScript(2);
}

bool AppPanel::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  // During a script, a click or report is consumed by the sequence. Ticks still run, and
  // bubble-entered still updates the strip.
  if (code != kMessageTick && code != kOwnerBubbleEntered && sequence_.IsRunning()) {
    sequence_.OnSequenceMessage(code, value1);
    return true;
  }
  switch (code) {
    case kMessageTick:
      HandleTick();
      // Only one request is sent per tick, and message 84 goes first.
      if (requestMessage84_) {
        requestMessage84_ = false;
        SendUpward(kOwnerMessage84, static_cast<uint32_t>(GetId()), 0);
        return true;
      }
      if (requestTextPanel_) {
        requestTextPanel_ = false;
        // The window replaces this panel at once: touch nothing after it.
        SendUpward(kOwnerShowClosingPanel, static_cast<uint32_t>(GetId()), 0);
        return true;
      }
      break;
    case kOwnerHoverCaption:
      if (IsCaptionControl(value1) && mainInterface_ != nullptr) {
        mainInterface_->ShowCaptionByIndex(static_cast<int32_t>(value1));
      }
      break;
    case kOwnerHoverEnded:
      if (IsCaptionControl(value1)) ShowSavedCaption();
      break;
    case kOwnerScriptDone:
      // watchedScript_ of -1 means no frame watch is open.
      if (watchedScript_ >= 0) {
        const title_run_log::FrameWatch watch = title_run_log::EndFrameWatch(platform::TickCount());
        title_run_log::Write("script-done " + std::to_string(watchedScript_) + " ms " + std::to_string(watch.durationMs) +
                             " frames " + std::to_string(watch.frames) + " longest-gap-ms " +
                             std::to_string(watch.longestGapMs) + " late-ms " + std::to_string(watch.latestMs));
        watchedScript_ = -1;
      }
      // Re-enables everything that the hide and show steps disabled, then drops the wait cursor.
      if (moduleScreen_ != nullptr) moduleScreen_->SetEnabled(true);
      if (overlay_ != nullptr) overlay_->SetEnabled(true);
      if (mainInterface_ != nullptr) {
        mainInterface_->SetControlsEnabled(true, false);
        if (mainInterface_->IsShown()) mainInterface_->Redraw(nullptr, nullptr);
      }
      SetWaitCursor(false);
      ShowWelcome();
      return true;
    case kOwnerBackToTour:
    case kOwnerLeaveTour:
      // Only while the tour is navigating or holds a detail photo open.
      if (tourView_ != nullptr &&
          (tourView_->GetState() == TourView::kNavigating || tourView_->GetState() == TourView::kPopupOpen)) {
        ShowSavedCaption();
        ClearStatusAndCaption(true, true);
        // Mouse capture is released before leaving the tour.
        SetCapturedObject(nullptr);
        GetSoundManager().TriggerSound(kPanelSound);
        RunScript(0);
        return true;
      }
      break;
    case kOwnerModuleButton:
      // Buttons 1 to 4 open modules 0 to 3.
      if (value1 >= 1 && value1 <= 4) {
        ShowModule(static_cast<int32_t>(value1) - 1);
        return true;
      }
      break;
    case kOwnerButton:
      switch (static_cast<int32_t>(value1)) {
        case kTourButton:
          RunScript(1);
          return true;
        case kCarouselButton:
          ShowModule(8);
          return true;
        case kInfoButton:
          ShowOverlay(6);
          return true;
        case kRoomButton:
          ShowOverlay(10);
          return true;
        case kButton84:
          RunScript(6);
          return true;
        case kEndButton:
          RunScript(7);
          return true;
        default:
          if (IsCaptionControl(value1) && mainInterface_ != nullptr) {
            mainInterface_->ShowCaptionByIndex(static_cast<int32_t>(value1));
          }
          break;
      }
      break;
    case kOwnerModeReached:
      if (tourView_ != nullptr) tourView_->SetEnabled(true);
      SetCursorById(cursor_id::kLookAround);
      if (tourView_ != nullptr) tourView_->ResetCursor();
      return true;
    case kOwnerCloseOverlay:
      // The overlay is hidden directly, without a script; kOwnerHidden then deletes it.
      if (IsOverlayId(value1)) {
        SetWaitCursor(true);
        SetCaption(VString(""), false, false);
        RunStep(Step::kHideOverlay);
        return true;
      }
      break;
    case kOwnerShown:
      if (IsOverlayId(value1)) {
        if (overlay_ != nullptr) overlay_->SetEnabled(true);
        if (mainInterface_ != nullptr) mainInterface_->SetControlsEnabled(true, false);
        SetWaitCursor(false);
        return true;
      }
      break;
    case kOwnerHidden:
      if (IsOverlayId(value1)) {
        // The overlay is deleted only when the hidden id is the current overlay's.
        if (overlay_ != nullptr && static_cast<uint32_t>(overlay_->GetId()) == value1) DeleteScreenLater(overlay_);
        if (moduleScreen_ != nullptr) moduleScreen_->SetEnabled(true);
        if (mainInterface_ != nullptr) mainInterface_->SetControlsEnabled(true, false);
        SetWaitCursor(false);
        UpdateStatus();
        SetMovieControlsVisible(true);
        return true;
      }
      break;
    case kOwnerWalkEnded:
    case kOwnerPopupReady:
      if (code == kOwnerPopupReady && tourView_ != nullptr && !tourView_->HasPopup()) {
        // No pop-up was made: close it at once so that the view navigates.
        tourView_->HandleEvent(TourView::kMessageCloseControl, static_cast<uint32_t>(TourView::kCloseControlIds[0]),
                               0);
        tourView_->HandleEvent(PictureFrameControl::kOwnerHidden, 0, 0);
      }
      ShowSavedCaption();
      // Back in the tour, the strip shows the tour status.
      if (mainInterface_ != nullptr) mainInterface_->SetStatusCode(kTourStatus);
      ShowWelcome();
      return true;
    case kOwnerBubbleEntered:
      if (mainInterface_ != nullptr) {
        if (BubbleRecord* current = tourView_ != nullptr ? tourView_->GetCurrentBubble() : nullptr) {
          mainInterface_->SetLinkText(current->GetText());
        }
      }
      WriteBubbleEntered();
      ShowSavedCaption();
      ClearStatusAndCaption(true, true);
      return true;
    case kOwnerOpenItem:
      // The item belongs to its sender, which frees it once this returns.
      if (const ItemRef* item = MessagePointerAs<ItemRef>(value1)) {
        OpenModuleAtItem(*item);
        return true;
      }
      break;
    case kOwnerBubble:
      HandleBubbleMessage(value1);
      return true;
    default:
      break;
  }
  return VPanel::HandleEvent(code, value1, value2);
}

