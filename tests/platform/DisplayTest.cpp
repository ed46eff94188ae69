// The emulated display: modes, the 5-6-5 back buffer, blits into it, and a
// flip that shows it (read back from the software renderer of SDL's dummy
// video driver).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/devices/Display.h"
#include "platform/LogicalScaling.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"

namespace {

using platform::Display;
using platform::DisplayMode;

// Keeps the top 5, 6 and 5 bits of red, green and blue. (255, 0, 0) gives 31 << 11 = 0xF800, the
// value the red blit below expects.
uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

class DisplayTest : public ::testing::Test {
 protected:
  // Display::Get() returns one shared object, so it is reset before and after each test. This
  // keeps a mode, back buffer or attached window from one test out of the next.
  void SetUp() override {
    // The hint is set before any renderer exists, so the renderer made later is the software one
    // whose pixels can be read back.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    Display::Get().ResetForTesting();
  }
  void TearDown() override {
    // The display is reset before the window is destroyed, and the window before the window system
    // shuts down, so each part is released while what it uses still exists.
    Display::Get().ResetForTesting();
    window_.reset();
    // Tests that never made a window have no window system to shut down.
    if (platform::IsWindowSystemRunning()) {
      platform::ResetMessageQueue();
      platform::ShutdownWindowSystem();
    }
  }
  void MakeWindow(int width, int height) {
    ASSERT_TRUE(platform::InitializeWindowSystem()) << SDL_GetError();
    platform::WindowOptions options;
    options.bounds = platform::Rect{0, 0, width, height};
    options.visible = true;
    window_ = platform::Window::Create(options);
    ASSERT_NE(window_, nullptr);
  }
  // The pixel shown at (x, y) of the renderer's output, as 0xRRGGBB.
  uint32_t ShownPixel(int x, int y) {
    SDL_Renderer* renderer = Display::Get().GetRenderer();
    EXPECT_NE(renderer, nullptr);
    // Without a renderer the returned value has its top byte set, which the masked result below
    // never has, so it matches no expected colour.
    if (renderer == nullptr) return 0xDEADBEEF;
    SDL_Rect r{x, y, 1, 1};
    uint32_t pixel = 0;
    // One pixel is read as ARGB8888 with a pitch of 4 bytes, and its alpha byte is masked off.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
    return pixel & 0xFFFFFF;
  }

  // The shown pixel brought back to 5-6-5 (SDL widens the channels its own
  // way; what matters is that the 5-6-5 colour comes through).
  uint16_t Shown565(int x, int y) {
    const uint32_t p = ShownPixel(x, y);
    // Truncating back to 5-6-5 drops the low bits SDL fills in when it widens a channel. A 5-bit
    // 31 shown as 255 compares equal again, since 255 >> 3 = 31.
    return Rgb565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

  std::unique_ptr<platform::Window> window_;
};

TEST_F(DisplayTest, ModeSwitchesAreEmulatedAndGranted) {
  Display& d = Display::Get();
  // The desktop mode is what the current mode reads before any switch and what RestoreMode returns
  // to.
  d.SetDesktopModeForTesting(DisplayMode{1920, 1080, 32});
  EXPECT_EQ(d.GetCurrentMode(), (DisplayMode{1920, 1080, 32}));
  struct Row {
    int32_t w, h, bpp;
    bool granted;
    DisplayMode after;
  };
  // Each row runs against the mode the rows before it left. A refused request leaves 800 x 600 x
  // 16 in force, and 15 bits is granted as 16.
  const Row rows[] = {
      {640, 480, 16, true, {640, 480, 16}},
      {640, 480, 15, true, {640, 480, 16}},  // 15 is asked as 16
      {800, 600, 16, true, {800, 600, 16}},
      {640, 480, 24, false, {800, 600, 16}},  // refused: the mode stays
      {640, 480, 8, false, {800, 600, 16}},
      {0, 0, 16, false, {800, 600, 16}},
      {640, 0, 16, false, {800, 600, 16}},
      {5000, 480, 16, false, {800, 600, 16}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(d.SetMode(r.w, r.h, r.bpp), r.granted) << r.w << "x" << r.h << "x" << r.bpp;
    EXPECT_EQ(d.GetCurrentMode(), r.after);
  }
  // After a granted switch the display counts as switched until RestoreMode.
  EXPECT_TRUE(d.IsModeSwitched());
  d.RestoreMode();
  EXPECT_FALSE(d.IsModeSwitched());
  EXPECT_EQ(d.GetCurrentMode(), (DisplayMode{1920, 1080, 32}));

  // With switches forced to fail, even a valid 640 x 480 x 16 request is refused and the desktop
  // mode stays.
  d.SetModeSwitchRefusedForTesting(true);
  EXPECT_FALSE(d.SetMode(640, 480, 16));
  EXPECT_EQ(d.GetCurrentMode(), (DisplayMode{1920, 1080, 32}));
  // A test can put any mode in force, a 5-5-5 one included.
  d.SetCurrentModeForTesting(DisplayMode{640, 480, 15});
  EXPECT_EQ(d.GetCurrentMode(), (DisplayMode{640, 480, 15}));
  // The vertical resolution is 96 pixels per inch.
  EXPECT_EQ(d.GetPixelsPerInchY(), 96);
}

TEST_F(DisplayTest, TheBackBufferIs565WithPitch1280) {
  Display& d = Display::Get();
  EXPECT_FALSE(d.HasBackBuffer());
  EXPECT_FALSE(d.GetBackBuffer().IsValid());
  ASSERT_TRUE(d.SetMode(640, 480, 16));
  ASSERT_TRUE(d.CreateBackBuffer());
  platform::PixelBuffer b = d.GetBackBuffer();
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.height, 480);
  // 640 pixels of two bytes each give a row step of 1280 bytes, with no padding.
  EXPECT_EQ(b.rowStep, 1280);
  EXPECT_EQ(d.GetBackBufferPitch(), 1280);
  EXPECT_EQ(b.layout, platform::PixelLayout::kRgb565);
  // Without an attached window there is nothing to flip into, so both the check and the flip fail.
  EXPECT_FALSE(d.CanFlip());  // no window yet
  EXPECT_FALSE(d.Flip());
}

TEST_F(DisplayTest, BlitsAreClippedToSourceAndBackBuffer) {
  Display& d = Display::Get();
  // An 8 x 4 mode gives a back buffer of 32 16-bit pixels, small enough to list whole in every row
  // below.
  ASSERT_TRUE(d.SetMode(8, 4, 16));
  ASSERT_TRUE(d.CreateBackBuffer());
  // A 4 x 2 source of distinct values.
  std::vector<uint16_t> src(8);
  for (int i = 0; i < 8; ++i) src[i] = static_cast<uint16_t>(i + 1);
  platform::PixelBuffer s;
  s.first = reinterpret_cast<uint8_t*>(src.data());
  // Four 16-bit pixels make an 8-byte row, so the source holds values 1 to 4 in row 0 and 5 to 8
  // in row 1.
  s.rowStep = 8;
  s.width = 4;
  s.height = 2;
  s.layout = platform::PixelLayout::kRgb565;
  struct Row {
    const char* what;
    platform::Rect rect;
    int32_t x, y;
    std::vector<uint16_t> expected;  // the 8 x 4 back buffer afterwards
  };
  // Clipping moves source and destination together. The source rectangle {2, -1, 9, 1} is cut to
  // {2, 0, 4, 1}, and the row cut from its top moves the destination down one, so values 3 and 4
  // land at (0, 1), buffer positions 8 and 9.
  const Row rows[] = {
      {"whole source at the origin", {0, 0, 4, 2}, 0, 0,
       {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"past the right and bottom edges", {0, 0, 4, 2}, 6, 3,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {"negative destination", {0, 0, 4, 2}, -2, -1,
       {7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"source rectangle outside the source", {2, -1, 9, 1}, 0, 0,
       {0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty rectangle", {2, 0, 2, 2}, 0, 0,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // At destination (-2, -1), the first two columns and the first row are cut, so values 7 and 8
  // from source (2, 1) and (3, 1) land at (0, 0) and (1, 0). At (6, 3) only source row 0, columns
  // 0 and 1, fit, at positions 30 and 31.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    platform::PixelBuffer b = d.GetBackBuffer();
    // The 32 pixels are cleared before each row, so only that row's blit leaves non-zero values.
    for (int i = 0; i < 32; ++i) reinterpret_cast<uint16_t*>(b.first)[i] = 0;
    // Blit reports success even when clipping leaves nothing to copy, as the empty-rectangle row
    // shows.
    EXPECT_TRUE(d.Blit(s, r.rect, r.x, r.y));
    std::vector<uint16_t> got(reinterpret_cast<uint16_t*>(b.first), reinterpret_cast<uint16_t*>(b.first) + 32);
    EXPECT_EQ(got, r.expected);
  }
  // Another layout converts: a 32-bit blue-green-red pixel.
  uint8_t bgrx[4] = {0x00, 0x00, 0xFF, 0x00};  // red
  platform::PixelBuffer red;
  red.first = bgrx;
  red.rowStep = 4;
  red.width = 1;
  red.height = 1;
  red.layout = platform::PixelLayout::kBgrx32;
  // A 32-bit source is converted to 5-6-5 on the way in, so a red of 0xFF becomes 0xF800.
  EXPECT_TRUE(d.Blit(red, platform::Rect{0, 0, 1, 1}, 0, 0));
  EXPECT_EQ(reinterpret_cast<uint16_t*>(d.GetBackBuffer().first)[0], 0xF800);
  // A default buffer with no pixels is refused.
  EXPECT_FALSE(d.Blit(platform::PixelBuffer{}, platform::Rect{0, 0, 1, 1}, 0, 0));
}

void FillQuadrants(platform::PixelBuffer b) {
  // Four quadrants: red, green, blue, white.
  const uint16_t colours[4] = {Rgb565(255, 0, 0), Rgb565(0, 255, 0), Rgb565(0, 0, 255), Rgb565(255, 255, 255)};
  for (int y = 0; y < b.height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(b.first + y * b.rowStep);
    // The colour index adds 2 for the lower half and 1 for the right half, which gives red, green,
    // blue and white starting from the top left. The halves split at width / 2 and height / 2.
    for (int x = 0; x < b.width; ++x) row[x] = colours[(y >= b.height / 2 ? 2 : 0) + (x >= b.width / 2 ? 1 : 0)];
  }
}

TEST_F(DisplayTest, FlipShowsTheBackBufferInAWindow) {
  // With this variable set, the mode switch keeps the window out of full screen, as the check
  // below confirms.
  setenv("OSTREVAN_WINDOWED", "1", 1);
  MakeWindow(640, 480);
  Display& d = Display::Get();
  d.AttachWindow(window_.get());
  ASSERT_TRUE(d.SetMode(640, 480, 16));
  EXPECT_FALSE(window_->IsFullScreen());
  ASSERT_TRUE(d.CreateBackBuffer());
  FillQuadrants(d.GetBackBuffer());
  ASSERT_TRUE(d.CanFlip());
  ASSERT_TRUE(d.Flip()) << SDL_GetError();
  EXPECT_EQ(Shown565(0, 0), Rgb565(0xFF, 0x00, 0x00));
  EXPECT_EQ(Shown565(639, 0), Rgb565(0x00, 0xFF, 0x00));
  EXPECT_EQ(Shown565(0, 479), Rgb565(0x00, 0x00, 0xFF));
  EXPECT_EQ(Shown565(639, 479), Rgb565(0xFF, 0xFF, 0xFF));
  // The quadrants split between 319 and 320 across and between 239 and 240 down, so these two
  // pixels come from opposite quadrants.
  EXPECT_EQ(Shown565(319, 239), Rgb565(0xFF, 0x00, 0x00));
  EXPECT_EQ(Shown565(320, 240), Rgb565(0xFF, 0xFF, 0xFF));

  // The back buffer keeps its contents: a second flip shows the same.
  ASSERT_TRUE(d.Flip());
  EXPECT_EQ(Shown565(639, 0), Rgb565(0x00, 0xFF, 0x00));

  // A wider window: the picture is scaled to its height and centred.
  SDL_SetWindowSize(window_->GetSdlWindow(), 1280, 720);
  ASSERT_TRUE(d.Flip());
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(d.GetRenderer(), &w, &h);
  // The variable is cleared before the assertions, which return early on failure, so it cannot
  // leak into later tests.
  unsetenv("OSTREVAN_WINDOWED");
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 720);
  EXPECT_EQ(Shown565(100, 360), Rgb565(0x00, 0x00, 0x00));   // bar on the left
  EXPECT_EQ(Shown565(1200, 360), Rgb565(0x00, 0x00, 0x00));  // bar on the right
  EXPECT_EQ(Shown565(200, 100), Rgb565(0xFF, 0x00, 0x00));
  EXPECT_EQ(Shown565(1000, 100), Rgb565(0x00, 0xFF, 0x00));
  EXPECT_EQ(Shown565(200, 600), Rgb565(0x00, 0x00, 0xFF));
  EXPECT_EQ(Shown565(1000, 600), Rgb565(0xFF, 0xFF, 0xFF));
}

TEST_F(DisplayTest, TheModeSwitchShowsThePictureOverTheWholeDesktop) {
  // Without the windowed variable, a granted mode switch makes the window full screen.
  unsetenv("OSTREVAN_WINDOWED");
  MakeWindow(640, 480);
  Display& d = Display::Get();
  d.AttachWindow(window_.get());
  ASSERT_TRUE(d.SetMode(640, 480, 16));
  EXPECT_TRUE(window_->IsFullScreen());
  ASSERT_TRUE(d.CreateBackBuffer());
  FillQuadrants(d.GetBackBuffer());
  ASSERT_TRUE(d.Flip()) << SDL_GetError();
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(d.GetRenderer(), &w, &h);
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  // In full screen the renderer's output has the desktop's size, whatever mode was asked for.
  EXPECT_EQ(w, desktop.w);
  EXPECT_EQ(h, desktop.h);
  const platform::LetterboxRect box = platform::ComputeLetterbox(w, h, 640, 480);
  // Maps a pixel of the 640 x 480 picture to the output through the letterbox, scaling by
  // box.width / 640 across and box.height / 480 down.
  const auto at = [&](int lx, int ly) { return Shown565(box.x + lx * box.width / 640, box.y + ly * box.height / 480); };
  EXPECT_EQ(at(10, 10), Rgb565(0xFF, 0x00, 0x00));
  EXPECT_EQ(at(630, 10), Rgb565(0x00, 0xFF, 0x00));
  EXPECT_EQ(at(10, 470), Rgb565(0x00, 0x00, 0xFF));
  EXPECT_EQ(at(630, 470), Rgb565(0xFF, 0xFF, 0xFF));
  // Restoring the mode also takes the window out of full screen.
  d.RestoreMode();
  EXPECT_FALSE(window_->IsFullScreen());
}

// A window the window system asks to be drawn again (uncovered by another
// window, shown, restored) gets the last frame back at once from the back
// buffer, also while another program has the input and nothing is drawn.
TEST_F(DisplayTest, AWindowAskedToBeDrawnAgainShowsTheLastFrame) {
  setenv("OSTREVAN_WINDOWED", "1", 1);  // the picture fills the window
  MakeWindow(640, 480);
  Display& d = Display::Get();
  d.AttachWindow(window_.get());
  // The result is kept so that the variable is cleared before the assertion, which would return
  // early on failure.
  const bool switched = d.SetMode(640, 480, 16);
  unsetenv("OSTREVAN_WINDOWED");
  ASSERT_TRUE(switched);
  ASSERT_TRUE(d.CreateBackBuffer());
  SDL_Renderer* renderer = d.GetRenderer();
  ASSERT_NE(renderer, nullptr);
  const auto cover = [&] {  // what another window leaves behind
    SDL_SetRenderDrawColor(renderer, 0x08, 0x10, 0x18, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  };
  // Pushes a window event for this window or for another one, then drains and dispatches every
  // queued message so the display has reacted before the next check.
  const auto send = [&](SDL_WindowEventID id, platform::Window* to = nullptr) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID((to != nullptr ? to : window_.get())->GetSdlWindow());
    e.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&e);
    platform::Message m;
    while (platform::PeekMessage(m, true)) platform::DispatchMessage(m);
  };
  const uint16_t covered = Rgb565(0x08, 0x10, 0x18);
  // No frame has gone out yet: there is nothing to show again.
  cover();
  // Before any flip there is no frame, so showing again fails and an exposure leaves the covered
  // colour in place.
  EXPECT_FALSE(d.ShowAgain());
  send(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_EQ(Shown565(0, 0), covered);

  FillQuadrants(d.GetBackBuffer());
  ASSERT_TRUE(d.Flip());
  // Losing focus makes the display inactive, and the loop below checks that this does not stop the
  // last frame from being shown again.
  send(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_FALSE(d.IsActive());
  // Each of these events is handled alike: the cover is drawn first, then the event must bring the
  // flipped quadrants back.
  for (const SDL_WindowEventID id : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}) {
    cover();
    ASSERT_EQ(Shown565(639, 0), covered);
    send(id);
    EXPECT_EQ(Shown565(0, 0), Rgb565(0xFF, 0x00, 0x00)) << id;
    EXPECT_EQ(Shown565(639, 0), Rgb565(0x00, 0xFF, 0x00)) << id;
    EXPECT_EQ(Shown565(639, 479), Rgb565(0xFF, 0xFF, 0xFF)) << id;
  }
  // Another window's events leave this one's picture alone.
  const auto other = platform::Window::Create(platform::WindowOptions{});
  cover();
  send(SDL_WINDOWEVENT_EXPOSED, other.get());
  EXPECT_EQ(Shown565(0, 0), covered);
}

TEST_F(DisplayTest, ActivationAndLossFollowTheWindowEvents) {
  MakeWindow(640, 480);
  Display& d = Display::Get();
  d.AttachWindow(window_.get());
  ASSERT_TRUE(d.SetMode(640, 480, 16));
  ASSERT_TRUE(d.CreateBackBuffer());
  // The events are only pushed, never dispatched, yet the checks right after expect the display to
  // have seen them.
  const auto push = [&](SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_->GetSdlWindow());
    e.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&e);
  };
  EXPECT_TRUE(d.IsActive());
  push(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(d.IsActive());
  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(d.IsActive());
  // A minimized window makes the display lost, and flipping is refused while the back buffer keeps
  // its frame.
  push(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_TRUE(d.IsLost());
  EXPECT_FALSE(d.CanFlip());
  EXPECT_FALSE(d.Flip());  // the frame stays for later
  // Restoring the window ends the loss, and the kept frame flips again.
  push(SDL_WINDOWEVENT_RESTORED);
  EXPECT_FALSE(d.IsLost());
  EXPECT_TRUE(d.Flip());
  // The window going away detaches it.
  window_.reset();
  EXPECT_EQ(d.GetAttachedWindow(), nullptr);
  EXPECT_FALSE(d.Flip());
}

}  // namespace
