import { act, cleanup, render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { currentLanguage, i18n, initialLanguage, setLanguage } from "./index";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
  setLanguage("en");
  localStorage.clear();
});

describe("initialLanguage", () => {
  it.each([
    ["en", "ro-RO", "en"],
    ["ro", "en-US", "ro"],
    ["fr", "ro-RO", "ro"],
    ["fr", "en-US", "en"],
    [null, "ro-RO", "ro"],
    [null, "RO", "ro"],
    [null, "en-GB", "en"],
    [null, "de", "en"],
    [null, "pt-BR", "en"],
  ])("stored %s with a %s web view starts in %s", (stored, webView, expected) => {
    if (stored !== null) localStorage.setItem("kestrelin-language", stored);
    vi.spyOn(navigator, "language", "get").mockReturnValue(webView);
    expect(initialLanguage()).toBe(expected);
  });

  it("falls back to the web view's language when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(navigator, "language", "get").mockReturnValue("ro-RO");
    expect(initialLanguage()).toBe("ro");
  });
});

describe("compose.counter plural forms", () => {
  // Romanian "_few" and "_other" read alike, so the form the library picks is checked as well.
  it.each([
    ["en", 1, "_one", "160 characters, one SMS"],
    ["en", 2, "_other", "160 characters, 2 SMS"],
    ["ro", 1, "_one", "Caractere: 160 · un SMS"],
    ["ro", 2, "_few", "Caractere: 160 · SMS-uri: 2"],
    ["ro", 19, "_few", "Caractere: 160 · SMS-uri: 19"],
    ["ro", 20, "_other", "Caractere: 160 · SMS-uri: 20"],
    ["ro", 100, "_other", "Caractere: 160 · SMS-uri: 100"],
    ["ro", 101, "_few", "Caractere: 160 · SMS-uri: 101"],
  ])("%s with %i parts", (lng, count, form, expected) => {
    expect(i18n.services.pluralResolver.getSuffix(lng, count)).toBe(form);
    expect(i18n.getFixedT(lng)("compose.counter", { count, chars: 160 })).toBe(expected);
  });
});

describe("lookup", () => {
  it("fills placeholders without HTML escaping and honours the caller's default", () => {
    const t = i18n.getFixedT("ro");
    expect(t("threads.openNumber", { number: "<+40 & co>" })).toBe("Scrie către <+40 & co>");
    const state = "bounced";
    expect(t(`messages.status.${state}`, { defaultValue: state })).toBe("bounced");
  });
});

describe("setLanguage", () => {
  function TrayLabel() {
    const { t } = useTranslation();
    return <p>{t("tray.open")}</p>;
  }

  it("stores the choice, sets the document language and redraws open screens", () => {
    render(<TrayLabel />);
    expect(screen.getByText("Open Kestrelin")).toBeInTheDocument();

    act(() => setLanguage("ro"));

    expect(screen.getByText("Deschide Kestrelin")).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("ro");
    expect(localStorage.getItem("kestrelin-language")).toBe("ro");
    expect(currentLanguage()).toBe("ro");
  });

  it("still switches when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => setLanguage("ro")).not.toThrow();
    expect(currentLanguage()).toBe("ro");
    expect(i18n.t("tray.quit")).toBe("Închide");
  });
});
