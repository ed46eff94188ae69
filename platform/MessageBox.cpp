/*
 * Routes each message box to one place: an installed capture first, else the installed screen when
 * it can show, else stderr. Show copies the capture and the screen under the mutex and calls them
 * after unlocking, so a box that waits to be closed never holds the lock.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/Codepage1252.h"

namespace platform {
namespace {

// Guards both gBoxCapture and gScreen, so swapping either never races a Show that is taking its
// copy.
std::mutex gCaptureMutex;
MessageBoxCapture gBoxCapture;
MessageBoxScreen* gScreen = nullptr;

void WriteToConsole(const std::string& title, const std::string& text) {
  const std::string line = FormatMessageBoxForConsole(title, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture) {
  std::lock_guard<std::mutex> lock(gCaptureMutex);
  MessageBoxCapture previous = std::move(gBoxCapture);
  gBoxCapture = std::move(capture);
  return previous;
}

MessageBoxScreen* SetMessageBoxScreen(MessageBoxScreen* screen) {
  std::lock_guard<std::mutex> lock(gCaptureMutex);
  MessageBoxScreen* previous = gScreen;
  gScreen = screen;
  return previous;
}

std::string FormatMessageBoxForConsole(const std::string& title, const std::string& text) {
  std::string out = Cp1252ToUtf8(title);
  // An empty title drops the ": " prefix: ("Error", "Disk full") gives "Error: Disk full\n", and
  // ("", "Disk full") gives "Disk full\n".
  if (!out.empty()) {
    out += ": ";
  }
  out += Cp1252ToUtf8(text);
  out += '\n';
  return out;
}

namespace {

int32_t Show(const std::string& title, const std::string& text, MessageBoxIcon icon, bool alsoOnConsole) {
  MessageBoxCapture capture;
  MessageBoxScreen* screen = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCaptureMutex);
    capture = gBoxCapture;
    screen = gScreen;
  }
  if (capture) {
    return capture(title, text, icon);
  }
  if (screen != nullptr && screen->CanShow()) {
    // Written before the box, because Show blocks until it is closed; if the screen then fails,
    // the text is not written to stderr again.
    if (alsoOnConsole) WriteToConsole(title, text);
    if (screen->Show(title, text, icon)) return kMessageBoxOk;
    if (alsoOnConsole) return kMessageBoxOk;  // written already
  }
  WriteToConsole(title, text);
  return kMessageBoxOk;
}

}  // namespace

int32_t ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  return Show(title, text, icon, false);
}

int32_t ShowMessageBoxAlsoOnConsole(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  return Show(title, text, icon, true);
}

}  // namespace platform
