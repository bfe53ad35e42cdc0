// The release-notes dialog: not shown yet.
export function ChangelogDialog() {
  return null;
}
