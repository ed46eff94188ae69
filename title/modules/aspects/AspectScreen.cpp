/*
 * Runs the aspects screen: three pictures fade in one after another, the list of top-level aspects
 * slides in from beyond the right edge, and closing slides the list out and fades the pictures
 * away again. SetState drives that sequence through states 1 to 11. Each timed state stores its
 * timer's id in awaitedTimer_, and only that timer's kMessageTimerEnded in HandleEvent moves on to
 * the next state. Clicking a node's row moves the title bar to the row's anchor, and Descend then
 * pushes a Level and shows the node's children. Clicking a leaf below the top level slides the
 * link up and then opens an ItemViewer on the leaf's INFO item. The work due after a move is kept
 * in barAction_ and linkAction_ and runs when MoveAnimator reports kMessageMoved; these fields
 * also serve as the "still moving" guard.
 */
#include "title/modules/aspects/AspectScreen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/VHTMLTextControl.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/core/VTLink.h"
#include "engine/graphics/VFont.h"
#include "engine/script/ItemRef.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/AppTaskListControl.h"
#include "title/controls/MoveAnimator.h"
#include "title/controls/PlacementAnimation.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"
#include "title/modules/aspects/AspectTitleBar.h"
#include "title/shell/ItemViewer.h"
#include "title/shell/MainInterfaceScreen.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/ScreenRegistry.h"

namespace {

// Picture-font numbers for GetPictureFont: the list rows and headings use 5, while the title bar,
// the link and the list's companion text use 6.
constexpr int32_t kListFont = 5;
constexpr int32_t kTitleFont = 6;
// Entry i of these two tables belongs to picture i: its x (every picture stands at y 0) and its
// layer; the third picture shares layer 6 with the viewer.
constexpr int32_t kPictureLeft[3] = {0, 340, 581};
constexpr int32_t kPictureLayer[3] = {1, 1, 6};
// From bottom to top: the list, then the title bar, then the link, with the viewer above them all.
constexpr int32_t kListLayer = 3;
constexpr int32_t kBarLayer = 4;
constexpr int32_t kLinkLayer = 5;
constexpr int32_t kViewerLayer = 6;
constexpr int32_t kViewerWidth = 640;
constexpr int32_t kViewerHeight = 400;
// The title bar at first: x 110 with a left margin of 25, 237 + 25 wide.
constexpr int32_t kBarMargin = 25;
// Worked: the bar starts at x 110 - 25 = 85 and is 237 + 25 = 262 wide, so its text still begins
// at 110.
constexpr int32_t kBarLeft = 110 - kBarMargin;
constexpr int32_t kBarTop = 185;
constexpr int32_t kBarWidth = 237 + kBarMargin;
constexpr int32_t kBarHeight = 30;
constexpr int32_t kLinkWidth = 237;
constexpr int32_t kLinkHeight = 30;
// A fitted title bar at a row's anchor ends here.
constexpr int32_t kAnchorRight = 314;
// RowPoints puts the anchor's x at kAnchorRight minus the chosen node's title width, and its y
// this many pixels above the row's text. A 100-pixel title gives x 214.
constexpr int32_t kAnchorRise = 4;
// The fade timers tick every 40 ms, and each tick drives a picture's level ramp.
constexpr uint32_t kFadeTick = 40;
// A list sliding in passes its place by 4 % of the way before it settles.
constexpr double kOvershoot = 0.04;
// The fade's level: from 0 rising by 2 x 63 per second to at most 63.
constexpr double kFadeRate = 2;
constexpr double kFullLevel = 63;
// The order the pictures fade in (state 1, 2, 3): picture 1, 3, then 2.
constexpr int32_t kOpeningOrder[3] = {0, 2, 1};
// The plain text and the first link colour are the same near-white; the second and third colours
// mark the link's other looks.
const VRGBColor kLinkText(250, 250, 250);
const VRGBColor kLinkFirst(250, 250, 250);
const VRGBColor kLinkSecond(200, 200, 200);
const VRGBColor kLinkThird(107, 173, 205);

// Whole 500 ms moves: the animator moves at a speed, so the speed is the
// distance per half second.
double SpeedFor(const VPoint& from, const VPoint& to, int32_t ms) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  // Worked: from (0,0) to (300,400) in 500 ms the distance is 500.5, giving a speed of 1001 per
  // second. A zero-length move still gets 0.5 × 1000 / 500 = 1. The max keeps an ms of 0 from
  // dividing by zero.
  const double distance = std::sqrt(dx * dx + dy * dy) + 0.5;
  return distance * 1000.0 / std::max(ms, 1);
}

}  // namespace

AspectScreen::AspectScreen(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                           VGraphicObject* parent)
    : PictureFrameControl(id, 0, left, top, layer, width, height, parent) {
  // Every control made below becomes a child of this screen; the previous current parent is put
  // back at the end of the constructor.
  VGraphicObject* previousParent = SetCurrentParent(this);
  VFont* listFont = GetPictureFont(kListFont);
  VFont* titleFont = GetPictureFont(kTitleFont);

  for (int32_t i = 0; i < 3; ++i) {
    pictures_[i] = new VPictureControl(kAllocateId, kPictures[i], kPictureLeft[i], 0, kPictureLayer[i], 0, 0, this);
    // Each picture stays hidden until states 1 to 3 (or ShowAspect) show it.
    pictures_[i]->SetVisible(false, false);
  }
  // Placement A: beyond the screen's right edge; B: in place.
  const int32_t outside = GetWidth();
  list_ = new AppTaskListControl(kAllocateId, nullptr, 0, kHighlightScale, outside, kListTop, kListLayer,
                                 kListWidth, kListHeight, kRowHeight, this);
  list_->SetVisible(false, false);
  list_->SetItemFont(listFont);
  list_->SetHeadingFont(listFont);
  list_->SetCompanionFont(titleFont);
  placementA_.AddOrMerge(new PlacementRecord(list_, PlacementRecord::kFirstPair, outside, kListTop, 0, 0));
  placementB_.AddOrMerge(new PlacementRecord(list_, PlacementRecord::kFirstPair, kListLeft, kListTop, 0, 0));
  toB_ = std::make_unique<PlacementTransition>(&placementA_, &placementB_, kMoveMs);
  toA_ = std::make_unique<PlacementTransition>(&placementB_, &placementA_, kMoveMs);

  // The tree is loaded before ShowAspectList, which reads the top-level titles into list_; list_
  // therefore has to exist first.
  tree_.Load();
  ShowAspectList(&tree_.GetTopLevel(), false);

  titleBar_ = new AspectTitleBar(kAllocateId, kBarLeft, kBarTop, kBarLayer, kBarWidth, kBarHeight, titleFont, this);
  titleBar_->SetVisible(false, false);
  link_ = new VHTMLTextControl(kAllocateId, 0, 0, kLinkLayer, kLinkWidth, kLinkHeight, nullptr, titleFont, titleFont,
                               0, 0, false, 0, this);
  link_->SetTextColor(kLinkText);
  link_->SetLinkColor(kLinkFirst);
  link_->SetSecondLinkColor(kLinkSecond);
  link_->SetThirdLinkColor(kLinkThird);
  link_->SetTransparent(true);
  link_->SetVisible(false, false);
  // Each mover reports the end of its move to HandleEvent as kMessageMoved, carrying the moved
  // control; that report runs the pending bar or link action.
  barMover_ = std::make_unique<MoveAnimator>(0, this);
  linkMover_ = std::make_unique<MoveAnimator>(0, this);

  for (int32_t i = 0; i < 3; ++i) {
    // Each picture gets its own chain: the timer's ticks feed a speed ramp, and the ramp's level
    // goes to a sink that sets the picture's level. Fade only sets the timer's direction and
    // starts it.
    fadeTimers_[i] = new SignalTimer(kAllocateId, kFadeTick, this);
    fadeTimers_[i]->SetVisible(false, false);
    auto* ramp = new SignalSpeedRamp(0, 0, kFadeRate, kFullLevel, 0);
    levelSinks_[i] = new SignalLevelSink(pictures_[i]);
    ramp->Subscribe(levelSinks_[i], 0);
    fadeTimers_[i]->Subscribe(ramp, 0);
  }
  // These sounds stay acquired for the screen's whole life: GoBack plays the first and hovering
  // the back button plays the second. The destructor releases both.
  GetSoundManager().AcquireSound(kSoundBack);
  GetSoundManager().AcquireSound(kSoundOverBack);
  SetCurrentParent(previousParent);
}

AspectScreen::~AspectScreen() {
  GetSoundManager().ReleaseSound(kSoundBack);
  GetSoundManager().ReleaseSound(kSoundOverBack);
  // The movers go before the controls they move; the list lets go of the
  // titles before they go (the control is deleted with the screen's children).
  barMover_.reset();
  linkMover_.reset();
  if (list_ != nullptr) list_->SetItems(nullptr, 0);
}

// ---- Kind, show and hide ---------------------------------------------------------

int32_t AspectScreen::GetKind() const {
  // FindObject is not const, hence the cast. The kind reads as kViewerKind only while the viewer
  // is visible, and SetStatusCode reports exactly this value.
  auto* self = const_cast<AspectScreen*>(this);
  const VGraphicObject* viewer = self->FindObject(kViewerId);
  return viewer != nullptr && viewer->IsVisible() ? kViewerKind : kKind;
}

ItemViewer* AspectScreen::GetViewer() { return dynamic_cast<ItemViewer*>(FindObject(kViewerId)); }

VPictureControl* AspectScreen::GetPicture(int32_t index) const {
  return index >= 0 && index < 3 ? pictures_[index] : nullptr;
}

void AspectScreen::Show() {
  // State 1 starts the opening: the first picture fades in.
  SetVisible(true, false);
  SetState(1);
}

void AspectScreen::Hide() {
  // Nothing that is still moving may open or descend while the screen closes.
  StopMoves();
  ItemViewer* viewer = GetViewer();
  // With the viewer up, state 6 hides it first. Its kOwnerHidden report then moves on to state 7,
  // so the list only slides out once the viewer has gone.
  if (viewer != nullptr && viewer->IsVisible()) {
    SetState(6);
  } else {
    SetState(7);
  }
}

void AspectScreen::StopMoves() {
  // Clearing both actions also clears the guard in OpenAspect and the hover handling, and a mover
  // that still reports will run nothing.
  barMover_->SetActive(false);
  linkMover_->SetActive(false);
  barAction_ = BarAction::kNone;
  linkAction_ = LinkAction::kNone;
}

void AspectScreen::Fade(int32_t picture, int32_t direction) {
  SignalTimer* timer = fadeTimers_[picture];
  if (direction > 0) {
    // From nothing: the picture shows no frame at full level first.
    levelSinks_[picture]->ReceiveInput(0, 0);
  }
  // Direction 1 ramps the level up and -1 ramps it down. The timer's id becomes the awaited one,
  // so only this fade's end advances the state.
  timer->SetDirection(direction);
  timer->Start(kFadeMs);
  awaitedTimer_ = timer->GetId();
}

void AspectScreen::RunTransition(bool in) {
  // A transition still running is stopped and deleted later, because it may be in the middle of
  // delivering a message. Its end no longer matches awaitedTimer_, so HandleEvent swallows it.
  if (transitionTimer_ != nullptr) {
    transitionTimer_->Stop(false);
    DeleteControlLater(transitionTimer_);
    transitionTimer_ = nullptr;
  }
  transitionTimer_ = RunPlacementTransition(*this, in ? *toB_ : *toA_, kAllocateId, kOvershoot);
  // With no transition timer, awaitedTimer_ becomes 0, and no timer end moves the state on.
  awaitedTimer_ = transitionTimer_ != nullptr ? transitionTimer_->GetId() : 0;
}

void AspectScreen::SetState(int32_t state) {
  // Setting the current state again does nothing, so a repeated Show or Hide does not restart a
  // fade.
  if (state == state_) return;
  state_ = state;
  switch (state) {
    case 1:
    case 2:
    case 3: {
      // States 1, 2 and 3 fade in pictures 0, 2 and 1 in turn; state 3 → picture 1, for instance.
      const int32_t picture = kOpeningOrder[state - 1];
      pictures_[picture]->SetVisible(true, false);
      Fade(picture, 1);
      break;
    }
    case 4:
      // When a leaf is already open (ShowAspect can open one before the screen shows), the list
      // stays hidden, since OpenAspect hid it when the link went up.
      if (chosenLeaf_ == nullptr) list_->SetVisible(true, false);
      RunTransition(true);
      break;
    case 5:
      // Fully open: no timer is awaited, and the owner hears kOwnerShown.
      awaitedTimer_ = 0;
      SendControlEvent(*this, kOwnerShown);
      break;
    case 6:
      // State 7 follows once the viewer reports kOwnerHidden (see HandleEvent); no timer is
      // awaited here.
      if (ItemViewer* viewer = GetViewer()) viewer->Hide();
      break;
    case 7:
      titleBar_->ShowBackButton(false);
      titleBar_->SetTitle(VString(""));
      SetCaption(VString(""));
      RunTransition(false);
      break;
    case 8:
      // From state 8 on, each step hides what the previous fade has ended and fades out the next
      // picture: picture 1, then 0, then 2.
      list_->SetVisible(false, true);
      Fade(1, -1);
      break;
    case 9:
      pictures_[1]->SetVisible(false, true);
      Fade(0, -1);
      break;
    case 10:
      pictures_[0]->SetVisible(false, true);
      Fade(2, -1);
      break;
    case 11:
      pictures_[2]->SetVisible(false, true);
      awaitedTimer_ = 0;
      // The next kMessageTick sees state 11 together with closing_ and sends kOwnerHidden exactly
      // once.
      closing_ = true;
      break;
    default:
      break;
  }
}

// ---- Lists and rows --------------------------------------------------------------

void AspectScreen::ShowAspectList(const VLinkedList* list, bool redraw, int32_t shownRow) {
  // titles_ copies the texts of the records in the shown list, and the list control points into
  // titles_. Row i is therefore also element i of displayed_.
  displayed_ = list;
  titles_.clear();
  if (list != nullptr) {
    for (const VListElement* e = list->GetFirst(); e != nullptr; e = e->GetNext()) {
      titles_.push_back(static_cast<const AspectRecord*>(e)->GetText());
    }
  }
  const auto count = static_cast<int32_t>(titles_.size());
  const int32_t shown = std::min(count, kListRows);
  // shownRow becomes the bottom visible row. For 10 titles and a kListRows of 6, shownRow 8 gives
  // first 3 (rows 3 to 8), while shownRow 2 gives -3, clamped to 0. An empty list gives shown 0
  // and first 0.
  const int32_t first = std::clamp(shownRow - (kListRows - 1), 0, count - shown);
  list_->SetItems(titles_.empty() ? nullptr : titles_.data(), count, shown, first);
  list_->SetSelection(-1, -1);
  // The rows stand centred in the list's place, and the control is only as
  // tall as its rows: a list reaching down over the strip would keep the
  // pointer (and the strip's buttons would hear no click) while it hovers.
  const int32_t y = std::max((kListHeight - kRowHeight * shown) / 2, 0);
  list_->FitHeightToRows();
  list_->MoveTo(VPoint(list_->GetBounds().left, y), false, false, false);
  list_->SetDimUnselected(false);
  if (redraw && IsShown()) Invalidate();
}

void AspectScreen::BringRowIntoView(int32_t row) {
  // Rebuilding only happens when the row lies outside the window [first, first + visible); the row
  // then becomes the bottom visible row.
  const int32_t first = list_->GetFirstItem();
  if (row >= first && row < first + list_->GetVisibleItems()) return;
  ShowAspectList(displayed_, false, row);
}

AspectRecord* AspectScreen::RecordAt(int32_t row) const {
  // The count of titles_ equals the length of displayed_, because ShowAspectList builds both
  // together.
  if (displayed_ == nullptr || row < 0 || row >= static_cast<int32_t>(titles_.size())) return nullptr;
  return static_cast<AspectRecord*>(displayed_->GetAt(row));
}

int32_t AspectScreen::TitleWidth(const AspectRecord* record) const {
  VFont* font = GetPictureFont(kTitleFont);
  // With no font, no record or no characters, the width is 0; a negative measured width becomes 0
  // as well.
  if (font == nullptr || record == nullptr || record->GetText().GetChars() == nullptr) return 0;
  return std::max(font->GetTextWidth(record->GetText().GetChars(), record->GetText().GetLength()), 0);
}

bool AspectScreen::RowPoints(int32_t row, VPoint& text, VPoint& anchor) const {
  if (row < 0 || row >= static_cast<int32_t>(titles_.size())) return false;
  VRect rect;
  list_->GetRowRect(row, rect);
  VPoint listOrigin;
  list_->GetGlobalOrigin(listOrigin, true);
  VPoint origin;
  GetGlobalOrigin(origin, true);
  // The row's rectangle moves from the list's coordinates into the screen's, since the bar and the
  // link are children of the screen.
  rect.Offset(listOrigin.x - origin.x, listOrigin.y - origin.y);
  int32_t lineHeight = 0;
  if (VFont* font = GetPictureFont(kTitleFont); font != nullptr && font->IsMeasured()) {
    lineHeight = font->GetAscent(nullptr) + font->GetDescent(nullptr);
  }
  // The title line is centred within the highlighted row height. A scaled row of 36 and a line of
  // 20 give d = 8; an unmeasured font counts as a line of 0.
  const int32_t d = static_cast<int32_t>(kRowHeight * kHighlightScale - lineHeight) / 2;
  text = VPoint(rect.left, rect.top + d);
  // The anchor's x is measured from chosenNode_'s title and not from this row's record, so callers
  // set chosenNode_ first (OpenAspect and GoBack both do).
  anchor = VPoint(kAnchorRight - TitleWidth(chosenNode_), rect.top + d - kAnchorRise);
  return true;
}

void AspectScreen::FitBarTo(const AspectRecord* record) {
  titleBar_->SetTitle(record != nullptr ? record->GetText() : VString(""));
  // A null record leaves an empty title, and the bar is fitted to a width of 0.
  titleBar_->FitToText(TitleWidth(record));
}

void AspectScreen::DimAllBut(int32_t row) {
  // The chosen row stays lit while the others dim.
  list_->SetSelection(row, row);
  list_->SetDimUnselected(true);
  if (list_->IsShown()) list_->Invalidate();
}

// ---- Moves -----------------------------------------------------------------------

void AspectScreen::MoveBar(const VPoint& to, BarAction action) {
  // The move starts from wherever the bar stands now, which may be partway through an earlier
  // move.
  MoveBar(VPoint(titleBar_->GetBounds().left, titleBar_->GetBounds().top), to, action);
}

void AspectScreen::MoveBar(const VPoint& from, const VPoint& to, BarAction action) {
  // There is only one pending bar action: a new move replaces the action of the one it interrupts.
  barAction_ = action;
  barMover_->Start(titleBar_, from, to, 0, SpeedFor(from, to, kMoveMs), false, false);
}

void AspectScreen::MoveLink(const VPoint& from, const VPoint& to, LinkAction action) {
  linkAction_ = action;
  linkMover_->Start(link_, from, to, 0, SpeedFor(from, to, kMoveMs), false, true);
}

void AspectScreen::RunBarAction() {
  // The action is read and cleared before it runs. The guard in OpenAspect and in hovering then
  // sees the bar as settled, and a move started by the action keeps its own action.
  const BarAction action = barAction_;
  barAction_ = BarAction::kNone;
  switch (action) {
    case BarAction::kHide:
      titleBar_->SetVisible(false, true);
      break;
    case BarAction::kDescend:
      Descend();
      break;
    case BarAction::kShowBack:
      titleBar_->ShowBackButton(true);
      SetCaption(chosenNode_ != nullptr ? chosenNode_->GetText() : VString(""));
      break;
    case BarAction::kHideAll:
      titleBar_->ShowBackButton(false);
      titleBar_->SetVisible(false, true);
      break;
    // Following only moves the bar to the hovered row's anchor; nothing runs when it arrives.
    case BarAction::kFollow:
    case BarAction::kNone:
      break;
  }
}

void AspectScreen::RunLinkAction() {
  const LinkAction action = linkAction_;
  linkAction_ = LinkAction::kNone;
  switch (action) {
    case LinkAction::kBackToList:
      // The link has returned to the leaf's row: it hides, the list shows again undimmed with no
      // selection, and no leaf is chosen any more.
      link_->SetVisible(false, true);
      list_->SetSelection(-1, -1);
      list_->SetDimUnselected(false);
      list_->SetVisible(true, true);
      chosenLeaf_ = nullptr;
      chosenLeafRow_ = 0;
      break;
    case LinkAction::kOpenViewer:
      OpenViewer();
      break;
    case LinkAction::kNone:
      break;
  }
}

void AspectScreen::Descend() {
  if (chosenNode_ == nullptr || chosenNode_->GetChildren() == nullptr) return;
  // The Level records the list, the node's row in it and the node, so GoBack can show that list
  // again with the row in view.
  levels_.push_back(Level{displayed_, chosenNodeRow_, chosenNode_});
  ShowAspectList(chosenNode_->GetChildren(), true);
  titleBar_->ShowBackButton(true);
}

// ---- Opening, going back, leaving ------------------------------------------------

void AspectScreen::OpenAspect(int32_t row, bool byUser) {
  // Nothing opens while the title bar or the link is still moving, the
  // bar's following of the pointer along the children included.
  const bool moving = barAction_ != BarAction::kNone || linkAction_ != LinkAction::kNone;
  // A leaf that is already open blocks every click until LeaveLeaf or CloseViewer brings the link
  // back.
  if (displayed_ == nullptr || moving || chosenLeaf_ != nullptr) return;
  AspectRecord* record = RecordAt(row);
  if (record == nullptr) return;
  if (!record->IsLeaf()) {
    chosenNode_ = record;
    chosenNodeRow_ = row;
    // A programmatic open (ShowAspect) leaves the selection and caption alone.
    if (byUser) {
      DimAllBut(row);
      SetCaption(record->GetText());
    }
    VPoint text, anchor;
    RowPoints(row, text, anchor);
    titleBar_->ShowBackButton(false);
    FitBarTo(record);
    titleBar_->SetVisible(true, true);
    if (byUser) {
      MoveBar(text, anchor, BarAction::kDescend);
    } else {
      barMover_->SetActive(false);
      // Without a user click, the bar jumps straight to the anchor and the children show at once.
      // ShowAspect depends on this to open a child row in the same call.
      titleBar_->MoveTo(anchor, false, true, false);
      barAction_ = BarAction::kDescend;
      RunBarAction();
    }
    return;
  }
  // A leaf opens only below the top level.
  if (levels_.empty()) return;
  chosenLeaf_ = record;
  chosenLeafRow_ = row;
  if (byUser) {
    DimAllBut(row);
    SetCaption(chosenNode_ != nullptr ? chosenNode_->GetText() : VString(""));
  }
  VPoint text, anchor;
  RowPoints(row, text, anchor);
  // For a leaf the bar goes to the anchor and then hides together with its back button, while the
  // link rises from the row's text to kLinkRow and opens the viewer when it arrives.
  MoveBar(anchor, BarAction::kHideAll);
  link_->SetText(new VString(record->GetText()), false);
  link_->SetVisible(true, false);
  MoveLink(text, VPoint(text.x, kLinkRow), LinkAction::kOpenViewer);
  // The list goes while the pointer rests on the leaf's row: it lets go of
  // that row at once, or the row's bar would still be lit when the list
  // comes back after the viewer, wherever the pointer is by then.
  list_->HoverItem(-1, false, true);
  list_->SetVisible(false, true);
}

void AspectScreen::OpenViewer() {
  if (chosenLeaf_ == nullptr) return;
  // The leaf's title becomes a link; activating it comes back to HandleEvent as
  // kEventLinkActivated from link_, which calls LeaveLeaf.
  VString text("<A HREF=\"blaat\">");
  text.Append(chosenLeaf_->GetText());
  text.Append("</A>");
  link_->SetText(new VString(text), true);
  // An earlier viewer is removed first, so FindObject(kViewerId) always finds this one.
  RemoveViewer(false);
  VGraphicObject* previousParent = SetCurrentParent(this);
  auto* viewer = new ItemViewer(kViewerId, 0, 0, 0, kViewerLayer, kViewerWidth, kViewerHeight, this);
  SetCurrentParent(previousParent);
  viewer->SetVisible(false, false);
  viewer->ShowItem(new ItemRef(chosenLeaf_->GetInfo()), kViewerCentre, kViewerSideBar);
  viewer->Show();
  // The main interface learns the kind, which GetKind gives as kViewerKind once the viewer is
  // visible.
  SetStatusCode();
}

void AspectScreen::RemoveViewer(bool later) {
  auto* viewer = dynamic_cast<VControl*>(FindObject(kViewerId));
  if (viewer == nullptr) return;
  // What the viewer covered is drawn again without it.
  VRect covered;
  // The covered area is taken before the viewer goes, since it cannot be measured afterwards.
  viewer->GetVisibleExtent(covered);
  if (later) {
    // The viewer may be reporting from inside its own handling.
    DeleteControlLater(viewer);
  } else {
    RemoveChild(kViewerId, true);
  }
  if (!covered.IsEmpty()) Invalidate(&covered);
}

void AspectScreen::GoBack() {
  if (levels_.empty()) return;
  GetSoundManager().TriggerSound(kSoundBack);
  const Level left = levels_.back();
  levels_.pop_back();
  // The parent list comes back with the node's row brought into view as its bottom row.
  ShowAspectList(left.list, true, left.row);
  list_->SetVisible(true, true);
  titleBar_->ShowBackButton(false);
  // A leaf's link that is still up slides above the screen's top and then hides, showing the list
  // again.
  if (link_->IsVisible()) {
    VPoint origin(link_->GetBounds().left, link_->GetBounds().top);
    MoveLink(origin, VPoint(kListLeft, -link_->GetHeight()), LinkAction::kBackToList);
  }
  if (levels_.empty()) {
    // Back at the top level: the bar slides onto the row's text and then hides. The anchor is not
    // used here, and with chosenNode_ null its width would be 0 anyway.
    chosenNode_ = nullptr;
    VPoint text, anchor;
    RowPoints(left.row, text, anchor);
    SetCaption(VString(""));
    MoveBar(text, BarAction::kHide);
  } else {
    // One level up: the bar names the aspect whose list shows again.
    chosenNode_ = levels_.back().node;
    chosenNodeRow_ = levels_.back().row;
    FitBarTo(chosenNode_);
    VPoint text, anchor;
    RowPoints(left.row, text, anchor);
    SetCaption(chosenNode_->GetText());
    MoveBar(anchor, BarAction::kShowBack);
  }
  chosenLeaf_ = nullptr;
}

void AspectScreen::LeaveLeaf() {
  // This is reached from the link's activation. The viewer goes at once, the list shows undimmed,
  // and the bar and link return to the leaf's row.
  if (chosenLeaf_ == nullptr) return;
  RemoveViewer(false);
  SetStatusCode();
  list_->SetDimUnselected(false);
  list_->SetVisible(true, true);
  SetCaption(chosenNode_ != nullptr ? chosenNode_->GetText() : VString(""));
  titleBar_->ShowBackButton(false);
  MoveBarAndLinkBackToTheLeaf();
}

void AspectScreen::MoveBarAndLinkBackToTheLeaf() {
  // The bar names the node again and settles at the leaf row's anchor with its back button. The
  // link slides from where it stands down to the row's text, and kBackToList then hides it and
  // shows the list.
  FitBarTo(chosenNode_);
  titleBar_->SetVisible(true, true);
  VPoint text, anchor;
  RowPoints(chosenLeafRow_, text, anchor);
  MoveBar(anchor, BarAction::kShowBack);
  link_->SetText(new VString(chosenLeaf_->GetText()), true);
  MoveLink(VPoint(link_->GetBounds().left, link_->GetBounds().top), text, LinkAction::kBackToList);
}

void AspectScreen::CloseViewer() {
  if (chosenLeaf_ == nullptr) return;
  // The viewer hides itself, and its kOwnerHidden removes it later. The list stays hidden until
  // the link arrives back at the row.
  if (ItemViewer* viewer = GetViewer()) viewer->Hide();
  list_->SetDimUnselected(false);
  list_->SetVisible(false, false);
  if (IsShown()) Invalidate();
  MoveBarAndLinkBackToTheLeaf();
}

void AspectScreen::ShowAspect(const ItemRef& item) {
  // This only works before anything is chosen. The pictures and the list show at once without
  // fading, and nothing happens when no aspect matches.
  if (chosenNode_ != nullptr || chosenLeaf_ != nullptr) return;
  for (VPictureControl* picture : pictures_) picture->SetVisible(true, false);
  list_->SetVisible(true, false);
  const int32_t number = item.GetNumber();
  // An aspect beyond the rows the list shows is brought among them first.
  for (int32_t i = 0; i < tree_.GetCount(); ++i) {
    if (tree_.GetAt(i)->GetId().GetNumber() == number) {
      BringRowIntoView(i);
      OpenAspect(i, false);
      return;
    }
  }
  // Only the second level is searched. A match at child k opens its top-level row i first (without
  // a user click the children show at once), and then row k of that child list.
  for (int32_t i = 0; i < tree_.GetCount(); ++i) {
    const AspectRecord* parent = tree_.GetAt(i);
    for (int32_t k = 0; k < parent->GetChildCount(); ++k) {
      if (parent->GetChild(k)->GetId().GetNumber() != number) continue;
      BringRowIntoView(i);
      OpenAspect(i, false);
      BringRowIntoView(k);
      OpenAspect(k, false);
      return;
    }
  }
}

// ---- The main interface ------------------------------------------------------------

void AspectScreen::SetCaption(const VString& text) {
  // Without a MainInterfaceScreen in the current panel, the caption is simply not set.
  if (MainInterfaceScreen* screen = MainInterfaceScreen::FindInCurrentPanel()) screen->SetCaption(text, false, false);
}

void AspectScreen::SetStatusCode() {
  if (MainInterfaceScreen* screen = MainInterfaceScreen::FindInCurrentPanel()) screen->SetStatusCode(GetKind());
}

// ---- Events ------------------------------------------------------------------------

bool AspectScreen::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  const auto id = static_cast<int32_t>(value1);
  switch (code) {
    case kMessageTick:
      // Only the tick after state 11 was entered reports kOwnerHidden; every other tick goes on to
      // other handlers.
      if (state_ == 11 && closing_) {
        closing_ = false;
        SendControlEvent(*this, kOwnerHidden);
        return true;
      }
      return false;
    case kEventButtonClicked:
      if (id == AspectTitleBar::kBackButtonId) {
        GoBack();
        return true;
      }
      if (id == kStatusButtonId) {
        CloseViewer();
        return true;
      }
      return false;
    case kEventButtonEntered:
      if (id == AspectTitleBar::kBackButtonId) GetSoundManager().TriggerSound(kSoundOverBack);
      return false;
    case kEventLinkActivated: {
      const VEventHandler* sender = MessagePointerAs<VEventHandler>(value2);
      // The link's own activation leaves the leaf, while activating the title bar or its text acts
      // like the back button.
      if (sender != nullptr && sender == link_->GetEventHandler()) {
        LeaveLeaf();
        return true;
      }
      if (id == titleBar_->GetId() || (titleBar_->GetTextControl() != nullptr &&
                                       id == titleBar_->GetTextControl()->GetId())) {
        GoBack();
        return true;
      }
      return false;
    }
    case kOwnerShown:
      // The item viewer's report stays here.
      return id == kViewerId;
    case kOwnerHidden:
      // The item viewer has closed: it goes, and a closing screen goes on.
      if (id != kViewerId) return false;
      // Removed later, because the viewer may still be inside its own handling. During closing
      // (state 6), state 7 continues; otherwise only the status kind is refreshed.
      RemoveViewer(true);
      if (state_ == 6) {
        SetState(7);
      } else {
        SetStatusCode();
      }
      return true;
    case SignalTimer::kMessageTimerEnded:
      // The end of a timer that is not awaited is still consumed, without changing the state. An
      // old transition timer's end is one example.
      if (awaitedTimer_ == 0 || id != awaitedTimer_) return true;
      awaitedTimer_ = 0;
      switch (state_) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
          // Each timed state moves on to the next: 3 → 4 slides the list in, 4 → 5 reports the
          // screen shown, and 10 → 11 starts the closing report.
          SetState(state_ + 1);
          break;
        default:
          break;
      }
      return true;
    case AppTaskListControl::kMessageHovered: {
      // The node's title follows the pointer along the list of its children.
      const bool following = barAction_ == BarAction::kNone || barAction_ == BarAction::kFollow;
      VPoint text, anchor;
      if (id >= 0 && titleBar_->IsBackButtonShown() && chosenLeaf_ == nullptr && following &&
          RowPoints(id, text, anchor)) {
        MoveBar(anchor, BarAction::kFollow);
      }
      return true;
    }
    case AppTaskListControl::kMessageItemClicked:
      OpenAspect(static_cast<int32_t>(value1), true);
      return true;
    case MoveAnimator::kMessageMoved: {
      // value1 carries the control that finished moving, as a message pointer.
      const VGraphicObject* moved = MessagePointerAs<VGraphicObject>(value1);
      // The other control's action runs with this one's only when its move
      // has ended too: a mover still going would undo what the action did
      // (show the link again, say).
      if (moved == titleBar_) {
        RunBarAction();
        // When both moves end, each report runs its own action, and the other action runs here
        // only if that mover has stopped. The second report then finds kNone.
        if (linkAction_ != LinkAction::kNone && !linkMover_->IsActive()) RunLinkAction();
      } else if (moved == link_) {
        RunLinkAction();
        if (barAction_ != BarAction::kNone && !barMover_->IsActive()) RunBarAction();
      }
      return true;
    }
    default:
      return PictureFrameControl::HandleEvent(code, value1, value2);
  }
}

// ---- Registration ------------------------------------------------------------------

void RegisterAspectScreen() {
  // make builds the screen and opens an aspect-category item straight away; pause and
  // setMovieControlsVisible reach the screen's viewer, if it has one.
  ScreenMaker maker;
  maker.make = [](const ScreenRequest& request) -> PictureFrameControl* {
    auto* screen = new AspectScreen(request.id, request.left, request.top, request.layer, request.width,
                                    request.height, request.owner);
    if (request.item != nullptr && request.item->GetCategory() == kAspectCategory) screen->ShowAspect(*request.item);
    return screen;
  };
  maker.pause = [](PictureFrameControl& screen) {
    auto* aspects = dynamic_cast<AspectScreen*>(&screen);
    ItemViewer* viewer = aspects != nullptr ? aspects->GetViewer() : nullptr;
    // Pausing only reaches the viewer's item; the screen itself keeps running.
    if (viewer != nullptr) viewer->PauseItem();
  };
  maker.setMovieControlsVisible = [](PictureFrameControl& screen, bool visible) {
    auto* aspects = dynamic_cast<AspectScreen*>(&screen);
    ItemViewer* viewer = aspects != nullptr ? aspects->GetViewer() : nullptr;
    // The movie draws straight to the screen: it goes while an overlay lies over it.
    if (viewer != nullptr && viewer->GetCategory() == kVideoCategory) {
      viewer->ShowChild(ItemViewer::kVideoPanelId, visible, true);
    }
  };
  ScreenRegistry::Register(AspectScreen::kKind, std::move(maker));
}
