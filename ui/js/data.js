// The data layer every page shares: start-up, the game content, the duty and
// its launch, kept reads, settings, theme and polling.
export { boot } from './data/boot.js';
export { loadContent, fixChoice, loadDepot, loadProfiles, driveDepotBus } from './data/content.js';
export {
  CHOICE_DEFAULTS, fitDateToMap, pickedTrip, dutyHof, depotBusOf, realTime, realDate,
} from './data/choice.js';
export { choose, followClock, loadLines, updateHof, loadIbis, loadSituations, askJoined } from './data/choose.js';
export { duty, start } from './data/launch.js';
export {
  serverBuses, selectableVehicles, canPreviewBus, allowedBus, noServerBus, serverJoined,
  serverFleetSelection, curBus,
} from './data/server.js';
export {
  curMap, curLine, curTour, tourId, resolveTour, busFile, busName, mapName, MODES, modeLabel, transportRefusal,
  shownModes, weatherOfItsOwn, weatherName,
} from './data/names.js';
export { cached, reread, rereadUntil, written } from './data/reads.js';
export {
  saveSettings, reloadSettings, applyTheme, resolvedTheme, launcherSize, launcherLayout, LAUNCHER_SIZES,
  LAUNCHER_LAYOUTS, fitWindow, settingsFrom,
} from './data/settings.js';
export { jobRunning, installMod, pollNow } from './data/poll.js';
