/*
 * Installs the title's pieces into the engine at start and removes them at end.
 * InstallMuseumServices sets the language, maps the main window's panel ids to panel classes,
 * hands the history log, category tables and event records to InstallTitleServices, installs the
 * archives as router and NoteMissingMedia as listener, and registers the title's viewers.
 * RemoveMuseumServices takes back only what is still the title's own.
 */
#include "title/shell/MuseumServices.h"

#include <utility>

#include "engine/windows/CursorResources.h"
#include "engine/windows/MainWindow.h"
#include "engine/archive/ArchiveServices.h"
#include "engine/script/CategoryTables.h"
#include "engine/script/VisitHistory.h"
#include "title/controls/TitleServices.h"
#include "title/shell/HistoryLog.h"
#include "title/shell/ItemViewer.h"
#include "title/shell/MuseumApplication.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/MuseumCategoryTables.h"
#include "title/shell/TourInfoPanelRegistration.h"
#include "title/shell/RoomOverlayMaker.h"

// The log is made once and never deleted, so the pointer handed to the engine stays valid for the
// whole process.
HistoryLog& GetMuseumHistoryLog() {
  static auto* history = new HistoryLog(HistoryLog::kFileName);
  return *history;
}

void InstallMuseumServices(EventRecordFactory eventRecords) {
  // OpenMediaArchives reads this code to pick its archive names and messages; with 3 they are
  // QV_DE.msf and the German texts.
  MainWindow::SetLanguageCode(MuseumApplication::kLanguageIndex);
  MainWindow::SetPanelClassId(MuseumApplication::kMainPanelId, MuseumApplication::kMainPanelType);
  MainWindow::SetPanelClassId(MuseumApplication::kClosingPanelId, MuseumApplication::kTextPicturePanelType);
  MainWindow::SetPanelClassId(MuseumApplication::kOpeningPanelId, MuseumApplication::kCreditsPanelType);
  TitleServicesOptions options;
  options.engine.script.visitHistory = &GetMuseumHistoryLog();
  options.engine.script.categoryTables = &GetMuseumCategoryTables();
  options.engine.script.eventRecords = std::move(eventRecords);
  InstallTitleServices(std::move(options));
  SetMediaArchiveRouter(&GetMuseumArchives());
  SetMissingMediaListener(NoteMissingMedia);
  RegisterCursorResources();
  RegisterItemViewer();
  RegisterTourInfoPanel();
  RegisterRoomOverlay();
}

void RemoveMuseumServices() {
  // The archive router goes with the archives (DeleteMuseumArchives).
  MissingMediaListener listener = SetMissingMediaListener(nullptr);
  // Setting null returns whatever was installed; a listener other than the title's is put back, so
  // a later installer keeps its own.
  if (listener != NoteMissingMedia) SetMissingMediaListener(listener);
  VisitHistory* history = SetVisitHistory(nullptr);
  if (history != &GetMuseumHistoryLog()) SetVisitHistory(history);
  CategoryTables* tables = SetCategoryTables(nullptr);
  if (tables != &GetMuseumCategoryTables()) SetCategoryTables(tables);
}
