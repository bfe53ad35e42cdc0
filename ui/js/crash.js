// Dialogs for a game that crashed or was disconnected: none are shown yet.
export function watchGameEnds() {}

export function GameEndDialogs() {
  return null;
}
