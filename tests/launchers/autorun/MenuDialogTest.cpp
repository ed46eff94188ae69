// The autorun menu's dialogs in this process (windows in memory): Start and
// Quit store the check box, Escape starts without storing it, Enter and
// closing do nothing; the buttons' pictures and tooltips follow the
// installation; the readme shows text (and says when the file is none); the
// upgrade page and the about box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launchers/autorun/AutorunDialogs.h"
#include "launchers/autorun/AutorunLauncher.h"
#include "launchers/autorun/AutorunResources.h"
#include "launchers/common/KitApp.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/KitMessages.h"
#include "launchers/common/KitTestSupport.h"
#include "launchers/common/Rar20TestEncoder.h"
#include "launchers/common/Resources.h"
#include "launchers/support/LauncherDisc.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/devices/VirtualKeyMap.h"
#include "platform/devices/WindowQueue.h"
#include "launchers/support/LauncherDialogTest.h"
#include "support/TempDir.h"

namespace menu_dialog {
namespace {

// Registry key that StoredSplash reads back; it matches the RegKey line WriteIni puts in
// autorun.ini, so the switch the menu stores lands where the tests look for it.
constexpr const char* kKey = "Software\\Pellam\\Ostrevan";

// Each test gets a fresh disc folder holding autorun.ini, three 180 x 246 cover pictures, an
// upgrade screen, the documents the menu names and a readme. Documents the menu opens are started
// through the installer test binary, and OpenedAfter reads their records from record.txt.
class MenuDialogTest : public launchertest::LauncherDialogTest {
 protected:
  MenuDialogTest() : LauncherDialogTest("menudlg") {}

  // Runs once before the suite's first test, so every test shares the kit started here.
  static void SetUpTestSuite() { StartKit("menudlg-rt"); }

  void SetUp() override {
    // The base SetUp runs first so that Path() resolves into this test's folder before any file is
    // written.
    LauncherDialogTest::SetUp();
    // Resources are registered before any dialog is created in the tests.
    RegisterAutorunResources();
    disc_ = Path("disc");
    std::filesystem::create_directories(disc_ + "/Bilder");
    WriteIni("1");
    for (const char* suffix : {"n", "h", "c"}) {
      // Each suffix gets its own solid colour (n 0x112233, h 0x445566, c 0x778899), so one pixel
      // read from a button image tells which file became which state.
      const uint32_t colour = suffix[0] == 'n' ? 0x112233 : suffix[0] == 'h' ? 0x445566 : 0x778899;
      const auto bmp = kittest::MakeBmp24(180, 246, [colour](int32_t, int32_t) { return colour; });
      testsupport::WriteBytes(disc_ + "/Bilder/cover_" + suffix + ".bmp", std::string(bmp.begin(), bmp.end()));
    }
    const auto screen = kittest::MakeBmp24(640, 480, [](int32_t, int32_t) -> uint32_t { return 0x00A0B0; });
    testsupport::WriteBytes(disc_ + "/Bilder/upgrade.bmp", std::string(screen.begin(), screen.end()));
    // These files only have to exist, so each holds one byte.
    for (const char* f : {"Setup.exe", "Katalog.pdf", "Bestell.txt"}) testsupport::WriteBytes(disc_ + "/" + f, "x");
    // Mixes LF and CRLF line ends; the readme test expects every line end to come back as CRLF.
    testsupport::WriteBytes(disc_ + "/Liesmich.txt", "Erste Zeile\nzweite Zeile\r\ndritte\n");
    // Set for each test and removed in TearDown, so any document the dialogs open is handed to the
    // installer test binary, which writes a record instead.
    setenv("OSTREVAN_SHELL_OPENER", launchertest::InstallerBin().c_str(), 1);
  }

  void TearDown() override {
    LauncherDialogTest::TearDown();
    unsetenv("OSTREVAN_SHELL_OPENER");
  }

  // The argument becomes the value of [Upgrade] Enable: SetUp writes "1", and the switched-off
  // test rewrites the file with "0".
  void WriteIni(const std::string& enable) {
    testsupport::WriteBytes(disc_ + "/autorun.ini",
                            "[Config]\nRegKey=Software\\Pellam\\Ostrevan\nRegEntry=InstallPath\nRun=haus.exe\n"
                            "Title=Ostrevan Haus\n[Files]\nSetup=Setup.exe\nCover=Bilder\\cover\n"
                            "Catalog=Katalog.pdf\nReadme=Liesmich.txt\n[Upgrade]\nEnable=" +
                                enable + "\nScreen=Bilder\\upgrade.bmp\nURL=http://shop.example\nForm=Bestell.txt\n");
  }

  // Errors go through the showError hook into messages_ rather than a box, so a test can assert
  // that none was raised. The launcher gets the Windows form of Tesselby.exe in the disc folder as
  // its single argument.
  CAutorunLauncher MakeLauncher() {
    CAutorunLauncher::Hooks hooks;
    hooks.showError = [this](const std::string& text) { messages_.push_back(text); };
    return CAutorunLauncher({launchertest::WindowsForm(disc_ + "/Tesselby.exe")}, "", hooks);
  }

  std::string StoredSplash() {
    std::string value = "<none>";
    platform::RegistryQueryString(platform::RegistryRoot::kLocalMachine, kKey, "DisableSplash", &value);
    return value;
  }

  // Polls record.txt up to 200 times at 20 ms, about 4 s, because the opened program writes its
  // record from another process. If the count is never reached it returns the last read anyway, so
  // the caller's size assertion reports the shortfall.
  std::vector<launchertest::StartRecord> OpenedAfter(size_t count) {
    for (int i = 0; i < 200; ++i) {
      auto r = launchertest::ReadRecords(Path("record.txt"));
      if (r.size() >= count) return r;
      usleep(20000);
    }
    return launchertest::ReadRecords(Path("record.txt"));
  }

  std::string disc_;
};

// Each case starts with no registry, sets the check box, ends the dialog in one way, then checks
// the result code and what was stored.
TEST_F(MenuDialogTest, StartQuitAndEscape) {
  struct Case {
    const char* name;
    bool check;
    std::function<void(CLauncherMenuDlg&)> act;
    int32_t result;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"start button", true, [](CLauncherMenuDlg& d) { d.SendMessage(kit::kMsgCommand, 1007, 0); }, 1, "1"},
      {"cover", false, [](CLauncherMenuDlg& d) { d.SendMessage(kit::kMsgCommand, 1008, 0); }, 1, "0"},
      {"quit", true, [](CLauncherMenuDlg& d) { d.SendMessage(kit::kMsgCommand, 1002, 0); }, 0, "1"},
      {"escape", true, [](CLauncherMenuDlg& d) { kittest::Key(d, platform::kKeyEscape); }, 2, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("registry"));
    CAutorunLauncher launcher = MakeLauncher();
    ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
    CLauncherMenuDlg menu(launcher);
    ASSERT_TRUE(menu.Create());
    EXPECT_FALSE(menu.IsDlgButtonChecked(CLauncherMenuDlg::kCheckBox));
    menu.CheckDlgButton(CLauncherMenuDlg::kCheckBox, c.check ? 1 : 0);
    c.act(menu);
    ASSERT_TRUE(menu.IsEnded());
    EXPECT_EQ(menu.GetResult(), c.result);
    EXPECT_EQ(StoredSplash(), c.stored);
  }
}

TEST_F(MenuDialogTest, EnterAndClosingDoNothingAndTheBoxShowsTheStoredSwitch) {
  // With DisableSplash stored as 1, StartUp answers kStartNow instead of kShowMenu, yet the dialog
  // can still be created and shows the box checked.
  ASSERT_TRUE(platform::RegistrySetString(platform::RegistryRoot::kLocalMachine, kKey, "DisableSplash", "1"));
  CAutorunLauncher launcher = MakeLauncher();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kStartNow);
  CLauncherMenuDlg menu(launcher);
  ASSERT_TRUE(menu.Create());
  EXPECT_TRUE(menu.IsDlgButtonChecked(CLauncherMenuDlg::kCheckBox));
  // Neither Return nor F4 sent with its extra flag may end the dialog; PumpPending delivers
  // anything they queued before IsEnded is checked.
  kittest::Key(menu, platform::kKeyReturn);
  kittest::Key(menu, platform::kKeyF4, true);
  kit::PumpPending();
  EXPECT_FALSE(menu.IsEnded());
}

TEST_F(MenuDialogTest, ButtonsFollowTheInstallation) {
  CAutorunLauncher launcher = MakeLauncher();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  ASSERT_FALSE(launcher.Installed());
  CLauncherMenuDlg menu(launcher);
  ASSERT_TRUE(menu.Create());
  // The start button of the first installation is 185 x 70, the cover its files.
  EXPECT_EQ(menu.Button(1007).Image(kit::CHoverButton::kNormal).GetHeight(), 70);
  // The normal, hover and pressed images come from cover_n, cover_h and cover_c, told apart by the
  // colours SetUp wrote.
  EXPECT_EQ(menu.Button(1008).Image(kit::CHoverButton::kNormal).GetPixel(10, 10), 0x112233u);
  EXPECT_EQ(menu.Button(1008).Image(kit::CHoverButton::kHover).GetPixel(10, 10), 0x445566u);
  EXPECT_EQ(menu.Button(1008).Image(kit::CHoverButton::kPressed).GetPixel(10, 10), 0x778899u);
  EXPECT_TRUE(menu.Button(1011).IsCreated());  // Enable=1
  // With nothing installed, every listed button exists and carries a tooltip.
  for (int32_t id : {1003, 1010, 1001, 1006, 1004, 1005, 1002, 1007, 1008}) {
    EXPECT_TRUE(menu.Button(id).IsCreated()) << id;
    EXPECT_TRUE(menu.Button(id).HasToolTip()) << id;
  }
}

// A cover picture larger than any picture (a picture followed by zeros, a
// sparse file of 100 GiB, or such a member of the pictures' launcher
// archive, its checksum right, read when the plain file is gone by the time
// the menu loads it) is refused by its size before any of it is read, and a
// small file of a picture larger than the menu draws (run-length BMP, GIF of
// 5792 x 5792) by its header's size before it is decoded: the menu comes up
// without it, as without any picture that does not load.
TEST_F(MenuDialogTest, CoverPictureLargerThanAnyPictureIsNotRead) {
  // The valid picture is saved once and rewritten at the start of each case, so one case's change
  // never carries into the next.
  const std::string path = disc_ + "/Bilder/cover_h.bmp";
  const std::string bytes = testsupport::ReadBytes(path);
  const std::vector<uint8_t> rleBmp = kittest::MakeRle8Bmp(5792, 5792);
  const std::vector<uint8_t> gif = kittest::MakeOneColourGif(5792, 5792);
  struct Case {
    std::uintmax_t size;
    bool member;  // the picture a member of Bilder.kvt
    const std::vector<uint8_t>* small = nullptr;  // a small file of a picture of 5792 x 5792 instead
  };
  // Sizes are 1 GiB and 100 GiB for plain files, and 32 MiB + 1 byte (33554433) and UINT32_MAX for
  // archive members. The last two cases use small files, so their size is unused.
  for (const Case& c : {Case{std::uintmax_t{1} << 30, false}, Case{std::uintmax_t{100} << 30, false},
                        Case{(std::uintmax_t{32} << 20) + 1, true}, Case{UINT32_MAX, true},
                        Case{0, false, &rleBmp}, Case{0, false, &gif}}) {
    SCOPED_TRACE(testing::Message() << c.size << (c.member ? " member" : "") << (c.small == &gif ? " GIF" : ""));
    testsupport::WriteBytes(path, bytes);
    if (c.small != nullptr) {
      testsupport::WriteBytes(path, std::string(c.small->begin(), c.small->end()));
    } else if (!c.member) {
      // resize_file extends the file with zeros without writing them, so on file systems with
      // sparse files even 100 GiB takes no space.
      std::filesystem::resize_file(path, c.size);
    }
    CAutorunLauncher launcher = MakeLauncher();
    ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
    // The plain file is removed only after StartUp, so the start-up check still finds it, and the
    // menu must load the padded member from Bilder.kvt instead.
    if (c.member) {
      std::filesystem::remove(path);
      rartest::WriteArchiveOfPaddedMember(disc_ + "/Bilder.kvt", "cover_h.bmp",
                                          std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                          static_cast<uint32_t>(c.size));
    }
    CLauncherMenuDlg menu(launcher);
    ASSERT_TRUE(menu.Create());
    // Only cover_h was changed: the normal image still loads, the hover image is invalid, and no
    // error message is raised.
    EXPECT_EQ(menu.Button(1008).Image(kit::CHoverButton::kNormal).GetPixel(10, 10), 0x112233u);
    EXPECT_FALSE(menu.Button(1008).Image(kit::CHoverButton::kHover).IsValid());
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(MenuDialogTest, UpgradeSwitchedOffLeavesAPictureThatDoesNothing) {
  // Rewrites autorun.ini before the launcher reads it, so the settings it loads have the upgrade
  // switched off.
  WriteIni("0");
  CAutorunLauncher launcher = MakeLauncher();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  CLauncherMenuDlg menu(launcher);
  ASSERT_TRUE(menu.Create());
  EXPECT_FALSE(menu.Button(1011).IsCreated());
  menu.SendMessage(kit::kMsgCommand, 1011, 0);  // returns at once: no dialog runs
  EXPECT_FALSE(menu.IsEnded());
}

TEST_F(MenuDialogTest, CatalogueOpensItsDocument) {
  CAutorunLauncher launcher = MakeLauncher();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  CLauncherMenuDlg menu(launcher);
  ASSERT_TRUE(menu.Create());
  // OpenedAfter waits for the single record, whose only argument must be the catalogue's path in
  // the disc folder.
  menu.SendMessage(kit::kMsgCommand, 1004, 0);
  const auto records = OpenedAfter(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, (std::vector<std::string>{disc_ + "/Katalog.pdf"}));
}

TEST_F(MenuDialogTest, ReadmeShowsTextAndSaysWhenTheFileIsNone) {
  struct Case {
    std::string content;
    bool present;
    std::string shown;
  };
  // The dialog is given the Windows form of the path, and the same form appears in the message
  // shown for unreadable content.
  const std::string path = launchertest::WindowsForm(disc_ + "/Liesmich.txt");
  // Text comes back with every line end as CRLF. A PNG header gives the message that there is no
  // readable text, with \xe4 as a single byte. A missing file shows empty text.
  const std::vector<Case> cases = {
      {"Erste Zeile\nzweite Zeile\r\ndritte\n", true, "Erste Zeile\r\nzweite Zeile\r\ndritte\r\n"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true,
       "Die Datei " + path + " enth\xe4lt keinen lesbaren Text."},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    if (c.present) {
      testsupport::WriteBytes(disc_ + "/Liesmich.txt", c.content);
    } else {
      std::filesystem::remove(disc_ + "/Liesmich.txt");
    }
    CReadmeDlg readme(path, AutorunAddresses{});
    ASSERT_TRUE(readme.Create());
    EXPECT_EQ(readme.Edit().GetText(), c.shown);
    // kBack ends the readme with result 0, whatever the file held.
    readme.SendMessage(kit::kMsgCommand, CReadmeDlg::kBack, 0);
    EXPECT_TRUE(readme.IsEnded());
    EXPECT_EQ(readme.GetResult(), 0);
  }
}

TEST_F(MenuDialogTest, UpgradePageShowsItsPictureAndOpensShopAndForm) {
  CAutorunLauncher launcher = MakeLauncher();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  // Built from the settings StartUp read from autorun.ini, which name upgrade.bmp, the shop
  // address and Bestell.txt.
  CUpgradeDlg upgrade(launcher.Settings(), AutorunAddresses{});
  ASSERT_TRUE(upgrade.Create());
  EXPECT_TRUE(upgrade.HasBackground());
  // Each command opens one thing. The records may arrive in either order, so their first arguments
  // are sorted before comparison.
  upgrade.SendMessage(kit::kMsgCommand, 1011, 0);
  upgrade.SendMessage(kit::kMsgCommand, 1012, 0);
  const auto records = OpenedAfter(2);
  ASSERT_EQ(records.size(), 2u);
  std::vector<std::string> opened = {records[0].args.at(0), records[1].args.at(0)};
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{disc_ + "/Bestell.txt", "http://shop.example"}));
  // Command 1000 ends the page with result 0.
  upgrade.SendMessage(kit::kMsgCommand, 1000, 0);
  EXPECT_TRUE(upgrade.IsEnded());
  EXPECT_EQ(upgrade.GetResult(), 0);
}

TEST_F(MenuDialogTest, AboutBox) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create());
  // The title holds \xfc as a single byte, not as UTF-8.
  EXPECT_EQ(about.GetText(), "Info \xfc" "ber Tesselby");
  about.SendMessage(kit::kMsgCommand, kit::kIdOk, 0);
  EXPECT_TRUE(about.IsEnded());
}

}  // namespace
}  // namespace menu_dialog
