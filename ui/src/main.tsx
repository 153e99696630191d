import "./styles/index.css";
import "./i18n";
// Dialogs load on demand, but where the keyboard was before one opens is followed from the start.
import "./components/ui/focusReturn";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { followCaretRest } from "./caret/restartCaret";

followCaretRest();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
