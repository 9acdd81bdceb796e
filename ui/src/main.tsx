import { createRoot } from "react-dom/client";
import { current_window_label, current_window_theme } from "./shell";
import { PageRoot } from "./PageRoot";
import { follow_super_key } from "./lib/superKey";
import { follow_scheme } from "./lib/scheme";
import "./styles/tokens.css";
import "./styles/base.css";
import "./styles/panel.css";
import "./styles/rows.css";
import "./styles/preview.css";
import "./styles/statusbar.css";
import "./styles/settings.css";

follow_super_key();
follow_scheme(current_window_theme());
const label = current_window_label();
document.body.setAttribute("data-window", label);
createRoot(document.getElementById("root")!).render(<PageRoot label={label} />);
