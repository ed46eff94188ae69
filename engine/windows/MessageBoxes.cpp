/*
 * Shows a modal box through the platform: it maps a severity code to an icon, copies the text into
 * the body and uses the application's name as the title.
 */
#include "engine/windows/MessageBoxes.h"

#include <string>

#include "engine/windows/VApplication.h"
#include "engine/core/VString.h"
#include "platform/MessageBox.h"

int32_t ShowMessageBox(int32_t /*identifier*/, const VString* text, int32_t /*spare*/, int32_t severity) {
  platform::MessageBoxIcon icon = platform::MessageBoxIcon::kNone;
  switch (severity) {
    case 1: icon = platform::MessageBoxIcon::kError; break;
    case 2: icon = platform::MessageBoxIcon::kWarning; break;
    case 3: icon = platform::MessageBoxIcon::kInformation; break;
    default: break;
  }
  std::string body;
  // The copy takes the VString's length rather than stopping at a terminator, so all of its
  // characters are kept; a null text or null characters give an empty body.
  if (text != nullptr && text->GetChars() != nullptr) body.assign(text->GetChars(), static_cast<size_t>(text->GetLength()));
  std::string title;
  if (VApplication* app = GetApplication()) {
    // Before the application exists or after it is gone, the box has an empty title.
    if (app->GetAppName().GetChars() != nullptr) title = app->GetAppName().GetChars();
  }
  return platform::ShowMessageBox(title, body, icon);
}

int32_t ShowErrorMessage(int32_t identifier, const VString* text, int32_t spare) {
  return ShowMessageBox(identifier, text, spare, 1);
}

int32_t ShowInformationMessage(int32_t identifier, const VString* text, int32_t spare) {
  return ShowMessageBox(identifier, text, spare, 3);
}
