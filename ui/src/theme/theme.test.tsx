import { act, render, screen } from "@testing-library/react";
import { ThemeProvider, readTheme, resolveTheme, useTheme } from "./index";

// The shell's events, sent by the test.
const shellListeners = vi.hoisted(() => new Map<string, Set<(payload: unknown) => void>>());
vi.mock("../shell/services/events", () => ({
  listenEvent: (event: string, handler: (payload: unknown) => void) => {
    const set = shellListeners.get(event) ?? new Set();
    shellListeners.set(event, set);
    set.add(handler);
    return () => set.delete(handler);
  },
}));
const shellSays = (event: string, payload: unknown) =>
  act(() => shellListeners.get(event)?.forEach((listener) => listener(payload)));

// A stand-in for the computer's colour scheme, reached through matchMedia.
function fakeColourScheme(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<() => void>();
  vi.stubGlobal(
    "matchMedia",
    vi.fn((media: string) => ({
      media,
      get matches() {
        return media === "(prefers-color-scheme: dark)" && dark;
      },
      addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
    })),
  );
  return {
    listeners,
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((listener) => listener()));
    },
    /** Changes the scheme without the media query's change event, as in a page not on screen. */
    setSilently(next: boolean) {
      dark = next;
    },
  };
}

function ThemeProbe() {
  const { theme, resolved, setTheme } = useTheme();
  return (
    <>
      <p>{`${theme} → ${resolved}`}</p>
      <button onClick={() => setTheme("light")}>light</button>
      <button onClick={() => setTheme("system")}>system</button>
    </>
  );
}

const isDark = () => document.documentElement.classList.contains("dark");

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.classList.remove("dark");
});

describe("readTheme and resolveTheme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["blue", "system"],
    ["DARK", "system"],
    [null, "system"],
  ])("stored %s reads as %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("kestrelin-theme", stored);
    expect(readTheme()).toBe(expected);
  });

  it("reads system when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readTheme()).toBe("system");
  });

  it("resolves system from the computer's scheme and the others to themselves", () => {
    expect(resolveTheme("system")).toBe("light"); // no matchMedia at all
    const scheme = fakeColourScheme(true);
    expect(resolveTheme("system")).toBe("dark");
    expect(resolveTheme("light")).toBe("light");
    scheme.set(false);
    expect(resolveTheme("system")).toBe("light");
    expect(resolveTheme("dark")).toBe("dark");
  });
});

describe("ThemeProvider", () => {
  it("applies the stored choice on mount and a new choice at once, and stores it", () => {
    fakeColourScheme(false);
    localStorage.setItem("kestrelin-theme", "dark");
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByText("dark → dark")).toBeInTheDocument();
    expect(isDark()).toBe(true);

    act(() => screen.getByRole("button", { name: "light" }).click());

    expect(screen.getByText("light → light")).toBeInTheDocument();
    expect(isDark()).toBe(false);
    expect(localStorage.getItem("kestrelin-theme")).toBe("light");
  });

  it("follows the computer's scheme live only while the choice is system", () => {
    const scheme = fakeColourScheme(false);
    const { unmount } = render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByText("system → light")).toBeInTheDocument();

    scheme.set(true);
    expect(screen.getByText("system → dark")).toBeInTheDocument();
    expect(isDark()).toBe(true);

    act(() => screen.getByRole("button", { name: "light" }).click());
    expect(isDark()).toBe(false);
    expect(scheme.listeners.size).toBe(0);
    scheme.set(false);
    scheme.set(true);
    expect(screen.getByText("light → light")).toBeInTheDocument();
    expect(isDark()).toBe(false);

    act(() => screen.getByRole("button", { name: "system" }).click());
    expect(isDark()).toBe(true);
    unmount();
    expect(scheme.listeners.size).toBe(0);
  });

  it("follows the shell's word of a change that the media query did not report (a hidden page)", () => {
    const scheme = fakeColourScheme(false);
    const { unmount } = render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    scheme.setSilently(true);
    shellSays("desktop-theme", true);
    expect(screen.getByText("system → dark")).toBeInTheDocument();
    expect(isDark()).toBe(true);

    act(() => screen.getByRole("button", { name: "light" }).click());
    expect(shellListeners.get("desktop-theme")?.size).toBe(0);
    act(() => screen.getByRole("button", { name: "system" }).click());
    scheme.setSilently(false);
    shellSays("desktop-theme", false);
    expect(isDark()).toBe(false);
    unmount();
    expect(shellListeners.get("desktop-theme")?.size).toBe(0);
  });

  it("keeps working when storage refuses the write", () => {
    fakeColourScheme(true);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    act(() => screen.getByRole("button", { name: "light" }).click());
    expect(screen.getByText("light → light")).toBeInTheDocument();
  });

  it("refuses useTheme outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<ThemeProbe />)).toThrow("useTheme must be used inside ThemeProvider");
  });
});
