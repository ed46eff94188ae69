/*
 * Fills each layer's service record in turn (script, graphics, sound codecs, application), putting
 * an engine default wherever the options leave a field empty. The defaults are function-local
 * statics, so they outlive this call, since the records keep only their addresses.
 */
#include "engine/services/EngineServices.h"

#include <utility>

#include "engine/app/AppServices.h"
#include "engine/app/SoundMediaServices.h"
#include "engine/app/VEngineDrawingBackend.h"
#include "engine/controls/VPanel.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTransition.h"
#include "engine/core/ServiceCheck.h"
#include "engine/image/ImageRegistry.h"
#include "engine/mpeg/MovieMediaServices.h"
#include "engine/mpeg/VMPADecoder.h"
#include "engine/sound/AudioDecoder.h"

void InstallEngineServices(EngineServicesOptions options) {
  // Strict mode can only be switched on here; false leaves the existing setting alone.
  if (options.strict) SetMissingServicesFatal(true);

  static MemoryVisitHistory memoryHistory;
  static MemoryCategoryTables memoryTables;
  ScriptServices script = std::move(options.script);
  if (script.visitHistory == nullptr) script.visitHistory = &memoryHistory;
  if (script.categoryTables == nullptr) script.categoryTables = &memoryTables;
  InstallScriptServices(std::move(script));

  GraphicsServices graphics;
  graphics.pictureFileReader = &ReadPictureFileWithReaders;
  graphics.pictureFonts = &MakePictureFontFromSystemFace;
  graphics.windowPixelMaps = std::move(options.windowPixelMaps);
  if (!graphics.windowPixelMaps) {
    // The graphics record never holds an empty enumerator.
    graphics.windowPixelMaps = [](const std::function<void(PixelMap*)>&) {};  // no windows, no maps
  }
  InstallGraphicsServices(std::move(graphics));

  EnsureStandardSoundCodecs();
  // Registration depends on whether a decoder for the tag already exists, so a second call does
  // not add another.
  if (!HasAudioDecoder(kAudioTagMPEGAudio)) RegisterAudioDecoder(new VMPADecoder(1.0f, 1.0f));
  if (options.audioDevices) SetAudioDeviceFactory(std::move(options.audioDevices));

  static VEngineDrawingBackend drawing;
  AppServices app;
  app.drawing = &drawing;
  app.transitions = &VTransition::GetRunningTransitions();
  app.panels = &GetControlPanelServices();
  app.media = options.movieLibrary ? &GetMovieMediaServices() : &GetSoundMediaServices();
  InstallAppServices(app);
}
