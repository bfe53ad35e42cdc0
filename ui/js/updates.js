// Launcher updates as the page shows them: no checks are made yet.
export function startUpdates() {}

export function UpdateDialog() {
  return null;
}
