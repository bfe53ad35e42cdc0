// The play-mode bar keeps its place over the Drive page's layout; it draws
// nothing until playing with others comes to the page.
export function DriveMode() {
  return null;
}
