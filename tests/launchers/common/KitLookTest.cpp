// The look of the launchers' dialogs: each drawn without a display and
// compared pixel for pixel with its reviewed picture in tests/data/kit
// (PNG, compared through ImageMagick). OSTREVAN_KIT_DUMP=<folder> writes the
// drawings there as PNG for a review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "launchers/common/ColorEdit.h"
#include "launchers/common/HoverButton.h"
#include "launchers/common/Dialog.h"
#include "launchers/common/DrawContext.h"
#include "launchers/common/KitFonts.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/MessageBox.h"
#include "launchers/common/ProgressCtrl.h"
#include "launchers/common/LauncherDialogs.h"
#include "launchers/common/KitTestSupport.h"
#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "platform/devices/WindowQueue.h"

namespace {

// Each test gets its own temporary folder (named from the prefix given) for the drawings it
// writes, and starts with the launcher placeholders and then the setup placeholder registered.
class KitLookTest : public testsupport::TempDirTest {
 protected:
  KitLookTest() : TempDirTest("ostrevan-kitlook-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    // The message queue is reset before any dialog of this test is made.
    platform::ResetMessageQueue();
    kittest::RegisterLauncherPlaceholders();
    kittest::RegisterSetupPlaceholders();
  }
  // Pending kit work is pumped before the resources are cleared, while the bitmaps the windows
  // drew from are still registered.
  void TearDown() override {
    kit::PumpPending();
    kit::CResources::Clear();
  }

  // Compares the window's drawing with tests/data/kit/<name>.png.
  void ExpectLooksLike(kit::CWindow& window, const std::string& name) {
    REQUIRE_TOOL(convert, "convert");
    REQUIRE_TOOL(compare, "compare");
    const std::vector<uint32_t>& pixels = window.GetPixels();
    // The drawing goes into the test's temporary folder as PPM, which ImageMagick reads directly.
    const std::string ppm = Path(name + ".ppm");
    ASSERT_TRUE(kittest::WritePpm(ppm, pixels, window.GetPixelWidth(), window.GetPixelHeight()));
    // A dump only adds a PNG copy. The comparison below still runs, so a dump run still fails on
    // differing pixels.
    if (const char* dump = std::getenv("OSTREVAN_KIT_DUMP")) {
      testsupport::Capture("convert '" + ppm + "' '" + std::string(dump) + "/" + name + ".png'");
    }
    // The reviewed pictures come from the source tree, not the build tree.
    const std::string golden = testsupport::SourceDir() + "/tests/data/kit/" + name + ".png";
    ASSERT_TRUE(testsupport::FileExists(golden)) << golden;
    // `compare -metric AE` prints the count of differing pixels on stderr, hence the 2>&1, and
    // `null:` drops the difference image. One changed pixel prints "1" and fails the expectation.
    const std::string differing =
        testsupport::Capture("compare -metric AE '" + golden + "' '" + ppm + "' null: 2>&1");
    EXPECT_EQ(differing, "0") << name << ": pixels differ from " << golden;
  }
};

TEST_F(KitLookTest, SetupTypeDialog) {
  kit::CDialog dialog(kit::SetupTypeDialogTemplate());
  ASSERT_TRUE(dialog.Create());
  // The check state is set before the pixels are read, so the reviewed picture shows control 1000
  // checked.
  dialog.CheckDlgButton(1000, 1);
  ExpectLooksLike(dialog, "setup_type");
}

TEST_F(KitLookTest, ProgressDialogAtHalfWay) {
  kit::CDialog dialog(kit::InstallProgressDialogTemplate());
  ASSERT_TRUE(dialog.Create());
  // The position reaches control 1004 as a message and must be set before the drawing is read.
  dialog.GetDlgItem(1004)->SendMessage(kit::kMsgProgressSetPos, 50, 0);
  ExpectLooksLike(dialog, "install_progress");
}

TEST_F(KitLookTest, AboutBox) {
  kit::CDialog dialog(kit::AboutDialogTemplate());
  ASSERT_TRUE(dialog.Create());
  ExpectLooksLike(dialog, "about");
}

TEST_F(KitLookTest, MenuWithHoverButtonsAndFlatCheckBox) {
  // Only the launcher placeholders are registered again, so the 288 x 20 setup bitmap 129 that
  // SetUp added is not among them for the menu.
  kit::CResources::Clear();
  kittest::RegisterLauncherPlaceholders();
  kit::CDialog dialog(kit::AutorunMenuTemplate());
  ASSERT_TRUE(dialog.Create());
  kit::CHoverButton home;
  // Ids 134 to 136 fall in the 131..136 range that RegisterLauncherPlaceholders fills at 185 x 42,
  // and 155 is the cursor it adds.
  ASSERT_TRUE(home.CreateFromResources(&dialog, 1003, 136, 135, 134, 155));
  dialog.CheckDlgButton(1009, 1);
  ExpectLooksLike(dialog, "menu");
}

TEST_F(KitLookTest, ReadmeInItsColours) {
  kit::CDialog dialog(kit::ReadmeDialogTemplate());
  ASSERT_TRUE(dialog.Create());
  kit::CColorEdit edit;
  // The colour edit takes over the dialog's existing control 1012. It must succeed before the
  // font, colours and text are set on it.
  ASSERT_TRUE(edit.SubclassDlgItem(1012, &dialog));
  edit.SetFontAndColors("Arial", 12, 700, 0x000000, 0xF5F1F0);
  // Text, font and colours are all in place before the drawing is compared with readme_top.
  edit.SetText(kittest::ReadmeText());
  ExpectLooksLike(dialog, "readme_top");
}

TEST_F(KitLookTest, ErrorMessageBoxLayout) {
  // The box's dialog as MessageBox builds it, drawn without its loop.
  const std::string text = "Setup\\Setup.jpg konnte nicht ge\xF6" "ffnet werden !?";
  const kit::MessageBoxLayout layout = kit::LayoutMessageBox(text, true);
  // Only the button's size is checked here, 75 x 23 pixels. Nothing is drawn.
  EXPECT_EQ(layout.button.right - layout.button.left, 75);
  EXPECT_EQ(layout.button.bottom - layout.button.top, 23);
}

// The text control of a box wraps its text again at the width the layout
// measured: every line must fit its height, the last one included (a long
// path once pushed "gefunden werden !?" out of the box).
TEST_F(KitLookTest, MessageBoxTextKeepsEveryLine) {
  std::shared_ptr<platform::Font> font = kit::GetFont(kit::DefaultDialogFont());
  ASSERT_TRUE(font);
  // One wrapped line takes ascent plus descent pixels.
  const int32_t lineHeight = font->GetMetrics().ascent + font->GetMetrics().descent;
  const std::string folder = "C:\\Programme\\Ostrevan Verlag\\Das Ostrevan Haus\\Installation";
  // Each round adds one more "\Ordner k" to the path, so the texts run from short to many wrapped
  // lines. For example, round 2 ends the folder in "\Ordner 0\Ordner 1".
  for (int repeat = 0; repeat < 40; ++repeat) {
    std::string path = folder;
    for (int k = 0; k < repeat; ++k) path += "\\Ordner " + std::to_string(k);
    const std::string text = "Installationsprogramm " + path + "\\PellamSetup.exe konnte nicht gefunden werden !?";
    SCOPED_TRACE(text);
    const kit::MessageBoxLayout layout = kit::LayoutMessageBox(text, true);
    // The text is wrapped again at the width the layout gave its text rectangle, as the box's text
    // control does.
    const std::vector<kit::TextLine> lines = kit::WrapText(text, *font, layout.text.right - layout.text.left);
    // With, say, 3 lines of 16 pixels, the rectangle must be at least 48 pixels high.
    EXPECT_LE(static_cast<int32_t>(lines.size()) * lineHeight, layout.text.bottom - layout.text.top);
    // This must hold before `back()` below, which has no element to return on an empty vector.
    ASSERT_FALSE(lines.empty());
    // Start and length are byte offsets into the text. The last line must still hold the closing
    // "!?".
    EXPECT_EQ(text.substr(lines.back().start, lines.back().length).find("!?") != std::string::npos, true);
  }
}

}  // namespace
