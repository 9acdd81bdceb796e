import { Panel } from "./panel/Panel";
import { SettingsPage } from "./settings/SettingsPage";

export function PageRoot({ label }: { label: string }) {
  return label === "settings" ? <SettingsPage /> : <Panel />;
}
