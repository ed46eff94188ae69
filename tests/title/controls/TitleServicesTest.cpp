#include <gtest/gtest.h>

#include "engine/app/AppServices.h"
#include "engine/app/SoundMediaServices.h"
#include "engine/mpeg/MovieMediaServices.h"
#include "engine/services/EngineServices.h"
#include "platform/MessageBox.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/TitleServices.h"

namespace title_services {
namespace {

class FakeMainScreen : public MainScreenServices {
 public:
  VGraphicObject* GetCurrentPanel() override { return nullptr; }
  void SetCaption(const VString&, bool, bool) override {}
};

// The title's start-up: the engine's services with the movie library's media
// services, the shell's main screen, and message boxes on the screen from
// the start, before any window is made.
TEST(TitleServicesTest, InstallsTheEnginesServicesAndTheTitlesOwn) {
  platform::SetMessageBoxScreen(nullptr);
  FakeMainScreen screen;
  TitleServicesOptions options;
  options.mainScreen = &screen;
  InstallTitleServices(std::move(options));
  EXPECT_EQ(GetAppServices().media, &GetMovieMediaServices());
  EXPECT_EQ(GetMainScreenServices(), &screen);
  EXPECT_NE(platform::SetMessageBoxScreen(nullptr), nullptr);

  InstallMainScreenServices(nullptr);
  InstallEngineServices();
  EXPECT_EQ(GetAppServices().media, &GetSoundMediaServices());
}

}  // namespace
}  // namespace title_services
