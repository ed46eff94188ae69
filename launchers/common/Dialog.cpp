/*
 * Builds and runs dialogs from a DialogTemplate. Create turns the template's dialog units into
 * pixels, using base units taken from the template or measured from its font. It then makes a
 * hidden top-level window, adds one child control per item and calls OnInitDialog. DoModal
 * disables the owner, creates the dialog if needed, shows it and runs the message loop until
 * EndDialog sets ended_ or the window is gone; it then re-enables the owner and destroys the
 * window. PreTranslateKey handles Tab, the arrows, Return, Escape and mnemonics, while defId_ and
 * the focus together decide which push button looks like the default.
 */
#include "launchers/common/Dialog.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "launchers/common/Button.h"
#include "launchers/common/Edit.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/ProgressCtrl.h"
#include "launchers/common/Resources.h"
#include "launchers/common/Static.h"
#include "platform/Input.h"
#include "platform/devices/VirtualKeyMap.h"
#include "platform/devices/Window.h"
#include "platform/WindowMessage.h"

namespace kit {

using platform::Point;
using platform::Rect;

namespace {

// a * b / c rounded half away from zero, as the dialog manager scales.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  // A zero divisor gives -1. Otherwise the result is rounded half away from zero: MulDiv(5, 6, 4)
  // is (30 + 2) / 4 = 8 and MulDiv(-5, 6, 4) is (-30 - 2) / 4 = -8.
  if (c == 0) return -1;
  const int64_t n = static_cast<int64_t>(a) * b;
  const int64_t half = (c > 0 ? c : -c) / 2;
  const int64_t r = n >= 0 ? (n + half) / c : (n - half) / c;
  return static_cast<int32_t>(r);
}

CButton* AsButton(CWindow* w) { return dynamic_cast<CButton*>(w); }
bool IsRadio(CWindow* w) {
  CButton* b = AsButton(w);
  return b != nullptr && b->GetKind() == CButton::Kind::kRadio;
}

}  // namespace

// Horizontal units are quarters of base.x and vertical units eighths of base.y. With base {6, 13},
// 40 units across are 60 pixels and 14 units down are (182 + 4) / 8 = 23 pixels.
Rect MapDialogRect(const Rect& units, BaseUnits base) {
  return Rect{MulDiv(units.left, base.x, 4), MulDiv(units.top, base.y, 8), MulDiv(units.right, base.x, 4),
              MulDiv(units.bottom, base.y, 8)};
}

BaseUnits TemplateBaseUnits(const DialogTemplate& t) {
  // Explicit units are used only when both are positive. Otherwise they are measured from the
  // template's font, with {6, 13} when that font cannot be had.
  if (t.units.x > 0 && t.units.y > 0) return t.units;
  std::shared_ptr<platform::Font> font = GetFont(FontSpec{t.fontFace, PointsToPixels(t.pointSize), false});
  if (!font) return BaseUnits{6, 13};
  return MeasureBaseUnits(*font);
}

CDialog::CDialog(DialogTemplate dialogTemplate, CWindow* owner)
    : template_(std::move(dialogTemplate)), requestedOwner_(owner) {}

CDialog::~CDialog() {
  if (IsCreated()) DestroyWindow();
}

// A dialog that already has a window is not created again. The result, the ended flag and the
// default id are reset, so the same object can be created again after DoModal destroys it.
bool CDialog::Create() {
  if (IsCreated()) return false;
  ended_ = false;
  result_ = 0;
  defId_ = kIdOk;
  units_ = TemplateBaseUnits(template_);
  const Rect client = kit::MapDialogRect(Rect{0, 0, template_.cx, template_.cy}, units_);
  int32_t width = client.right;
  int32_t height = client.bottom;
  // A caption adds a frame on each side and the caption bar plus one pixel to the client size.
  if (template_.hasCaption) {
    width += 2 * kFrame;
    height += 2 * kFrame + kCaptionBar + 1;
  }
  const Point screen = GetScreenSize();
  int32_t left = 0;
  int32_t top = 0;
  if (template_.centered) {
    left = (screen.x - width) / 2;
    top = (screen.y - height) / 2;
  } else {
    // The template position is mapped as a zero-size rectangle, so only its top-left corner is
    // used.
    const Rect at = kit::MapDialogRect(Rect{template_.x, template_.y, template_.x, template_.y}, units_);
    left = at.left;
    top = at.top;
  }
  TopLevelOptions options;
  options.title = template_.caption;
  options.bounds = Rect{left, top, left + width, top + height};
  options.caption = template_.hasCaption;
  // The window stays hidden here; DoModal shows it after creation.
  options.visible = false;
  options.owner = requestedOwner_ != nullptr ? requestedOwner_->GetTopLevel() : nullptr;
  if (!CreateTopLevel(options)) return false;
  style_ = 0;
  SetFont(kit::GetFont(FontSpec{template_.fontFace, PointsToPixels(template_.pointSize), false}), false);

  for (const DialogItem& item : template_.items) {
    std::unique_ptr<CWindow> control;
    uint32_t style = item.style;
    switch (item.kind) {
      case ItemKind::kPushButton:
        control = std::make_unique<CButton>(CButton::Kind::kPush);
        break;
      case ItemKind::kDefPushButton:
        control = std::make_unique<CButton>(CButton::Kind::kDefaultPush);
        // With several default push buttons, the last one in the template sets defId_.
        defId_ = item.id;
        break;
      case ItemKind::kAutoRadioButton:
        control = std::make_unique<CButton>(CButton::Kind::kRadio);
        break;
      case ItemKind::kAutoCheckBox:
        control = std::make_unique<CButton>(CButton::Kind::kCheckBox);
        break;
      case ItemKind::kGroupBox:
        control = std::make_unique<CButton>(CButton::Kind::kGroupBox);
        break;
      case ItemKind::kText:
        control = std::make_unique<CStatic>(CStatic::Kind::kText);
        break;
      case ItemKind::kBitmap:
        control = std::make_unique<CStatic>(CStatic::Kind::kBitmap);
        style |= kStyleRealSize;
        break;
      case ItemKind::kIcon:
        control = std::make_unique<CStatic>(CStatic::Kind::kIcon);
        break;
      case ItemKind::kProgress:
        control = std::make_unique<CProgressCtrl>();
        break;
      case ItemKind::kEdit:
        control = std::make_unique<CEdit>();
        break;
    }
    Rect r = kit::MapDialogRect(Rect{item.x, item.y, item.x + item.cx, item.y + item.cy}, units_);
    // Icons always get 32 x 32 pixels from the mapped top-left corner, whatever size the template
    // gives.
    if (item.kind == ItemKind::kIcon) r = Rect{r.left, r.top, r.left + 32, r.top + 32};
    CWindow* made = Adopt(std::move(control));
    made->CreateChild(this, item.id, r, style, item.text);
    if (item.kind == ItemKind::kBitmap) {
      KitImage image;
      // When the bitmap resource does not load, the static control stays without an image and
      // creation goes on.
      if (CResources::LoadBitmap(item.resource, image)) static_cast<CStatic*>(made)->SetImage(std::move(image));
    }
  }
  // The default look is set before OnInitDialog and again after it, so it follows the focus and
  // default id that OnInitDialog leaves. Only a true return from OnInitDialog moves the focus to
  // the first tab stop.
  UpdateDefaultLook();
  if (OnInitDialog()) FocusFirstControl();
  UpdateDefaultLook();
  // False when the window was destroyed during initialisation.
  return IsCreated();
}

void CDialog::FocusFirstControl() {
  CWindow* first = NextTabControl(nullptr, false);
  if (first != nullptr) first->SetFocus();
}

int32_t CDialog::DoModal() {
  // The owner takes no input from before the dialog's initialisation on.
  CWindow* owner = IsCreated() ? GetOwner() : (requestedOwner_ != nullptr ? requestedOwner_->GetTopLevel() : nullptr);
  // The owner is re-enabled afterwards only if this call disabled it.
  const bool ownerWasEnabled = owner != nullptr && owner->IsEnabled();
  if (ownerWasEnabled) owner->Enable(false);
  if (!IsCreated() && !Create()) {
    if (ownerWasEnabled) owner->Enable(true);
    return -1;
  }
  const Handle ownerHandle = owner != nullptr ? owner->GetHandle() : 0;
  // A dialog ended during OnInitDialog is never shown, and the loop ends at once.
  if (!ended_) {
    Show(true);
    if (template_.foreground && Native() != nullptr) Native()->Raise();
    UpdateWindow();
  }
  int32_t quitCode = 0;
  const bool finished = RunLoopUntil([this] { return ended_ || !IsCreated(); }, &quitCode);
  // A loop that stops without the dialog ending gives -1.
  if (!finished) result_ = -1;
  // The owner is touched only if its handle still maps to the same object, that is, if it was not
  // destroyed while the dialog ran.
  if (ownerWasEnabled && CWindow::FromHandle(ownerHandle) == owner) {
    owner->Enable(true);
    if (owner->IsVisible() && owner->Native() != nullptr) {
      owner->Native()->Raise();
      platform::SetFocus(owner->Native()->GetHandle());
    }
    owner->Invalidate();
  }
  // Every DoModal ends with the window destroyed, so the next call creates it again.
  DestroyWindow();
  return result_;
}

void CDialog::EndDialog(int32_t result) {
  // This only records the result. The loop in DoModal sees ended_ and returns, and DoModal
  // destroys the window.
  result_ = result;
  ended_ = true;
}

void CDialog::SetDefId(int32_t id) {
  defId_ = id;
  UpdateDefaultLook();
}

void CDialog::UpdateDefaultLook() {
  // While a push button of this dialog has the focus, that button shows the default look;
  // otherwise the button whose id is defId_ does.
  CButton* focusButton = AsButton(GetFocus());
  const bool focusIsPush = focusButton != nullptr && focusButton->IsPushButton() && focusButton->GetParent() == this;
  for (CWindow* c : Children()) {
    CButton* b = AsButton(c);
    if (b == nullptr || !b->IsPushButton()) continue;
    b->SetDefaultLook(focusIsPush ? b == focusButton : b->GetId() == defId_);
  }
}

bool CDialog::IsDlgButtonChecked(int32_t id) const {
  CWindow* w = GetDlgItem(id);
  return w != nullptr && w->SendMessage(kMsgButtonGetCheck, 0, 0) != 0;
}

void CDialog::CheckDlgButton(int32_t id, int32_t state) {
  if (CWindow* w = GetDlgItem(id)) w->SendMessage(kMsgButtonSetCheck, static_cast<uintptr_t>(state), 0);
}

CWindow* CDialog::NextTabControl(CWindow* from, bool backwards) const {
  // Tab stops: the focusable controls; a radio group counts once, at its
  // checked button (or its first).
  std::vector<CWindow*> stops;
  const auto& all = Children();
  for (size_t i = 0; i < all.size(); ++i) {
    CWindow* c = all[i];
    if (!c->CanTakeFocus()) continue;
    if (IsRadio(c)) {
      std::vector<CWindow*> group = AsButton(c)->GroupMembers();
      CWindow* pick = nullptr;
      for (CWindow* g : group) {
        // The first focusable radio is the fallback stop; a later checked one replaces it, so the
        // last checked radio wins.
        if (IsRadio(g) && g->CanTakeFocus() && pick == nullptr) pick = g;
      }
      for (CWindow* g : group) {
        if (IsRadio(g) && g->CanTakeFocus() && AsButton(g)->GetCheck() != 0) pick = g;
      }
      // When Tab starts from a radio in this group, that radio is the group's stop, so the search
      // below finds the starting point.
      if (from != nullptr && IsRadio(from) && std::find(group.begin(), group.end(), from) != group.end()) pick = from;
      // Each radio of a group reaches this point, so the stop is added only once.
      if (pick != nullptr && std::find(stops.begin(), stops.end(), pick) == stops.end()) stops.push_back(pick);
      continue;
    }
    stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  const auto at = std::find(stops.begin(), stops.end(), from);
  // With no current focus, or focus outside the stops, Tab goes to the first stop and Shift+Tab to
  // the last.
  if (at == stops.end()) return backwards ? stops.back() : stops.front();
  const size_t i = static_cast<size_t>(at - stops.begin());
  // The order wraps: with 3 stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
  if (backwards) return stops[(i + stops.size() - 1) % stops.size()];
  return stops[(i + 1) % stops.size()];
}

CWindow* CDialog::NextGroupControl(CWindow* from, bool backwards) const {
  CButton* b = AsButton(from);
  if (from == nullptr) return nullptr;
  std::vector<CWindow*> group;
  // A control that is not a button forms a group of its own, which has fewer than two members, so
  // the arrows do not move from it.
  if (b != nullptr) {
    group = b->GroupMembers();
  } else {
    group.push_back(from);
  }
  std::vector<CWindow*> focusable;
  for (CWindow* g : group) {
    if (g->CanTakeFocus()) focusable.push_back(g);
  }
  const auto at = std::find(focusable.begin(), focusable.end(), from);
  if (at == focusable.end() || focusable.size() < 2) return nullptr;
  const size_t i = static_cast<size_t>(at - focusable.begin());
  return backwards ? focusable[(i + focusable.size() - 1) % focusable.size()] : focusable[(i + 1) % focusable.size()];
}

bool CDialog::SendCommandOf(int32_t id) {
  CWindow* control = GetDlgItem(id);
  // A disabled or hidden control sends no command.
  if (control != nullptr && (!control->IsEnabled() || !control->IsVisible())) return false;
  // Without a control, only OK and Cancel are sent, so Return and Escape work in dialogs that have
  // no such buttons.
  if (control == nullptr && id != kIdOk && id != kIdCancel) return false;
  const Handle handle = control != nullptr ? control->GetHandle() : 0;
  WindowProc(kMsgCommand, MakeCommandParam(id, kNotifyClicked), static_cast<intptr_t>(handle));
  return true;
}

bool CDialog::HandleMnemonic(char letter) {
  // The letter is upper-cased before MnemonicOf's result is compared with it.
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const auto& all = Children();
  for (size_t i = 0; i < all.size(); ++i) {
    CWindow* c = all[i];
    if (!c->IsVisible() || !c->IsEnabled() || (c->GetStyle() & kStyleNoPrefix)) continue;
    if (MnemonicOf(c->GetText()) != letter) continue;
    CButton* b = AsButton(c);
    // A button other than a group box takes the focus and is clicked. A group box or a static acts
    // as a label.
    if (b != nullptr && b->GetKind() != CButton::Kind::kGroupBox) {
      b->SetFocus();
      UpdateDefaultLook();
      b->Click();
      return true;
    }
    // A label: the focus goes to the next control that takes it.
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (all[j]->CanTakeFocus()) {
        all[j]->SetFocus();
        UpdateDefaultLook();
        return true;
      }
    }
    // A label with no focusable control after it still counts as handled.
    return true;
  }
  return false;
}

bool CDialog::PreTranslateKey(uint32_t message, uint32_t key, uint32_t keyFlags) {
  CWindow* focus = GetFocus();
  // A focus in another top-level window counts as no focus.
  if (focus != nullptr && focus->GetTopLevel() != this) focus = nullptr;
  if (message == platform::kMsgKeyDown) {
    switch (key) {
      case platform::kKeyTab: {
        const bool back = platform::GetKeyState(platform::kKeyShift) < 0;
        // Tab is always consumed, even when there is no stop to move to.
        if (CWindow* next = NextTabControl(focus, back)) {
          next->SetFocus();
          UpdateDefaultLook();
        }
        return true;
      }
      case platform::kKeyLeft:
      case platform::kKeyUp:
      case platform::kKeyRight:
      case platform::kKeyDown: {
        // Controls that want the arrows get them; other arrow presses stay within the group.
        if (focus != nullptr && focus->WantsArrows()) return false;
        const bool back = key == platform::kKeyLeft || key == platform::kKeyUp;
        if (CWindow* next = NextGroupControl(focus, back)) {
          next->SetFocus();
          UpdateDefaultLook();
          // Moving onto a radio button also clicks it, so the arrows change the selection.
          if (IsRadio(next)) AsButton(next)->Click();
        }
        return true;
      }
      case platform::kKeyReturn: {
        CButton* b = AsButton(focus);
        if (b != nullptr && b->IsPushButton()) {
          b->Click();
        } else {
          // Return with no focused push button sends the default id, or OK when defId_ is 0.
          SendCommandOf(defId_ != 0 ? defId_ : kIdOk);
        }
        return true;
      }
      case platform::kKeyEscape:
        SendCommandOf(kIdCancel);
        return true;
      default:
        return false;
    }
  }
  if (message == platform::kMsgChar) {
    // The characters of Return, Escape and Tab are swallowed, because their key-down messages were
    // already handled.
    if (key == '\r' || key == 0x1B || key == '\t') return true;
    if (focus != nullptr && focus->WantsArrows()) return false;
    // Without Alt, a plain ASCII letter or digit works as a mnemonic unless the focused control
    // wants the keys.
    if (key > ' ' && key < 0x80 && std::isalnum(static_cast<int>(key))) return HandleMnemonic(static_cast<char>(key));
    return false;
  }
  if (message == platform::kMsgSysKeyDown && (keyFlags & platform::kKeyFlagAltDown) != 0) {
    // With Alt held, key codes for A to Z and 0 to 9 are taken as mnemonics.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return HandleMnemonic(static_cast<char>(key));
  }
  return false;
}

intptr_t CDialog::WindowProc(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  switch (code) {
    case kMsgDialogGetDefId:
      return defId_;
    case kMsgDialogSetDefId:
      SetDefId(static_cast<int32_t>(wParam));
      return 0;
    default:
      return CWindow::WindowProc(code, wParam, lParam);
  }
}

bool CDialog::OnCommand(int32_t id, uint16_t, Handle) {
  // Only OK and Cancel are handled here; any other id returns false.
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

// Closing the window acts as Cancel, with the same checks: an existing Cancel control that is
// disabled or hidden makes closing do nothing.
void CDialog::OnClose() { SendCommandOf(kIdCancel); }

}  // namespace kit
