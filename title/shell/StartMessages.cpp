/*
 * Holds the title's start-up failure texts, in Dutch, English and German, and shows them.
 * GetStartMessage picks a text by message and language code. ShowStartMessage adds an optional
 * detail and hands the text to Show, which captions the box with the running application's name,
 * if any, through a platform call that also writes to the console. Only the DirectX message uses
 * the error icon.
 */
#include "title/shell/StartMessages.h"

#include <string>

#include "engine/windows/VApplication.h"
#include "engine/core/VString.h"
#include "platform/MessageBox.h"

namespace {

// Code page 1252: 0xEF is i with diaeresis, 0xFC u with diaeresis.
constexpr const char* kDirectXDutch =
    "DirectX is niet (correct) ge\xEFnstalleerd. Draai a.u.b. opnieuw het Setup-programma.";
constexpr const char* kDirectXEnglish = "DirectX was not installed (correctly). Please run the setup-program again.";
constexpr const char* kDirectXGerman =
    "DirectX wurde nicht (korrekt) installiert. Bitte starten Sie das Setup-Programm erneut.";
constexpr const char* kFilesDutch =
    "De Ostrevan bestanden kunnen niet worden gevonden. Installeer het programma opnieuw.";
constexpr const char* kFilesEnglish = "Can't find Ostrevan files. Re-install the program.";
constexpr const char* kFilesGerman =
    "Die Dateien f\xFCr 'Das Ostrevan Haus' konnten nicht gefunden werden. Installieren Sie das Programm neu.";
constexpr const char* kFilesDamagedDutch =
    "De Ostrevan bestanden zijn beschadigd of niet leesbaar. Installeer het programma opnieuw.";
constexpr const char* kFilesDamagedEnglish = "The Ostrevan files are damaged or unreadable. Re-install the program.";
constexpr const char* kFilesDamagedGerman =
    "Die Dateien f\xFCr 'Das Ostrevan Haus' sind besch\xE4"
    "digt oder nicht lesbar. Installieren Sie das Programm neu.";
constexpr const char* kCdRomDutch =
    "De Ostrevan Huis CD-ROM kan niet worden gevonden. Plaats de CD-ROM in de speler en start daarna opnieuw.";
constexpr const char* kCdRomEnglish = "Can't find Ostrevan CD-ROM. Place the CD-ROM in the drive and restart.";
constexpr const char* kCdRomGerman =
    "Die CD-ROM 'Das Ostrevan Haus' konnte nicht gefunden werden. Legen Sie die CD-ROM in das Laufwerk ein und "
    "starten Sie neu.";
// Code page 1252: 0xF6 is o with diaeresis, 0xE4 a with diaeresis (its string
// ends there: a "d" after it would be read as a third hex digit).
constexpr const char* kDamagedDutch =
    "De gegevens van de Ostrevan Huis CD-ROM kunnen niet worden gelezen. De CD-ROM is misschien beschadigd.";
constexpr const char* kDamagedEnglish = "Can't read the data of the Ostrevan CD-ROM. The CD-ROM may be damaged.";
constexpr const char* kDamagedGerman =
    "Die Daten der CD-ROM 'Das Ostrevan Haus' k\xF6nnen nicht gelesen werden. Die CD-ROM ist vielleicht "
    "besch\xE4"
    "digt.";

// The box of a message, captioned with the application's name; on standard
// error as well.
void Show(const char* text, platform::MessageBoxIcon icon) {
  std::string title;
  if (VApplication* app = GetApplication()) {
    // A name without characters leaves the caption empty instead of building a string from a null
    // pointer.
    if (app->GetAppName().GetChars() != nullptr) title = app->GetAppName().GetChars();
  }
  platform::ShowMessageBoxAlsoOnConsole(title, text, icon);
}

}  // namespace

// Each case tries Dutch, English, then German; code 5 gets the English text, while codes 2 and 4
// (French and Spanish in GetArchiveFileName's numbering) and any other code get "". Example:
// kCdRom with code 4 returns an empty text.
const char* GetStartMessage(StartMessage message, int32_t language) {
  const bool dutch = language == 0;
  const bool english = language == 1 || language == 5;
  const bool german = language == 3;
  switch (message) {
    case StartMessage::kDirectX:
      return dutch ? kDirectXDutch : english ? kDirectXEnglish : german ? kDirectXGerman : "";
    case StartMessage::kFiles:
      return dutch ? kFilesDutch : english ? kFilesEnglish : german ? kFilesGerman : "";
    case StartMessage::kFilesDamaged:
      return dutch ? kFilesDamagedDutch : english ? kFilesDamagedEnglish : german ? kFilesDamagedGerman : "";
    case StartMessage::kCdRom:
      return dutch ? kCdRomDutch : english ? kCdRomEnglish : german ? kCdRomGerman : "";
    case StartMessage::kDamaged:
      return dutch ? kDamagedDutch : english ? kDamagedEnglish : german ? kDamagedGerman : "";
  }
  // Reached only by a value outside the five enumerators, which also gets an empty text.
  return "";
}

void ShowStartMessage(StartMessage message, int32_t language, const std::string& detail) {
  std::string text = GetStartMessage(message, language);
  // The detail follows after a blank line; when the language has no text, it stands alone.
  // Example: kDamaged with code 2 and a detail shows only the detail.
  if (!detail.empty()) text += (text.empty() ? "" : "\n\n") + detail;
  // A DirectX message with neither text nor detail shows no box; every other message shows one,
  // even when it is empty.
  if (message == StartMessage::kDirectX) {
    if (!text.empty()) Show(text.c_str(), platform::MessageBoxIcon::kError);
  } else {
    Show(text.c_str(), platform::MessageBoxIcon::kInformation);
  }
}
