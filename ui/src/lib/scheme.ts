// The colour scheme the page draws in, as `data-scheme` on the document root
// (the style sheet's tokens follow it). A window with a theme of its own
// keeps it whatever the system prefers: the settings window is dark, as its
// frame is. Any other window follows the system's preference as it changes.

export function follow_scheme(theme: "dark" | "light" | null, root: HTMLElement = document.documentElement): void {
  if (theme !== null) {
    root.dataset.scheme = theme;
    return;
  }
  const dark = window.matchMedia("(prefers-color-scheme: dark)");
  const apply = () => {
    root.dataset.scheme = dark.matches ? "dark" : "light";
  };
  apply();
  dark.addEventListener("change", apply);
}
