import { act } from "@testing-library/react";
import { setLanguage } from "../i18n";
import { updatePreferences } from "../preferences";
import { invokeCommand } from "../shell/bridge";
import { notifyIncoming } from "./notifyIncoming";

vi.mock("../shell/bridge", () => ({ isNativeShell: true, invokeCommand: vi.fn() }));
const serverInfo = vi.fn();
vi.mock("../session/backend", () => ({ loadBackend: async () => ({ serverInfo }) }));

const invoke = vi.mocked(invokeCommand);
const shown: { title: string; body: string | undefined }[] = [];
let permission: NotificationPermission = "granted";
let requested = 0;
// While set, a request for permission waits for it.
let permissionGate: Promise<void> | undefined;

// The page's notification interface as the shell provides it: a constructor with the permission.
const FakeNotification = Object.defineProperties(
  vi.fn(function (title: string, options?: NotificationOptions) {
    shown.push({ title, body: options?.body });
  }),
  {
    permission: { get: () => permission },
    requestPermission: {
      value: async () => {
        requested += 1;
        await permissionGate;
        return permission === "denied" ? "denied" : "granted";
      },
    },
  },
);

beforeAll(() => {
  vi.stubGlobal("Notification", FakeNotification);
  serverInfo.mockResolvedValue({ store: false });
});
afterEach(() => {
  shown.length = 0;
  permission = "granted";
  requested = 0;
  permissionGate = undefined;
  invoke.mockReset();
  act(() => {
    setLanguage("en");
    updatePreferences({ notify: true, notifyShowsText: true });
  });
});

const text = { from: "+40722000111", text: "Salut", encrypted: false };
const session = new AbortController();
const at = (activeThread: string | null, signal = session.signal) => ({ activeThread, signal });

describe("notifyIncoming", () => {
  it("shows each text through the page's notifications, in the language and preferences of the moment", async () => {
    await notifyIncoming(text, at(null));
    act(() => setLanguage("ro"));
    await notifyIncoming({ ...text, from: "", encrypted: true }, at(null));
    act(() => updatePreferences({ notifyShowsText: false }));
    await notifyIncoming(text, at(null));
    act(() => updatePreferences({ notify: false }));
    await notifyIncoming(text, at(null));
    expect(shown).toEqual([
      { title: "+40722000111", body: "Salut" },
      { title: "Număr ascuns", body: "Mesaj criptat, se poate citi doar pe telefon" },
      { title: "+40722000111", body: "Mesaj nou" },
    ]);
    // Only the contacts' names were asked for (they had none); nothing went to the store's service.
    expect(invoke.mock.calls.every(([name]) => name === "contacts_lookup")).toBe(true);
    // The server description is asked once per run.
    expect(serverInfo).toHaveBeenCalledTimes(1);
  });

  it("titles a text from a contact with the name, the number after it", async () => {
    invoke.mockImplementation(async (name) =>
      name === "contacts_lookup" ? { "+40722000111": "Ana Pop" } : null,
    );
    await notifyIncoming(text, at(null));
    await notifyIncoming({ ...text, from: "[hidden]" }, at(null));
    expect(shown).toEqual([
      { title: "Ana Pop (+40722000111)", body: "Salut" },
      { title: "Hidden number", body: "Salut" },
    ]);
    expect(invoke).toHaveBeenCalledWith("contacts_lookup", { numbers: ["+40722000111"] });
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("asks for permission when it is not there and shows nothing when refused, silently", async () => {
    permission = "default";
    await notifyIncoming(text, at(null));
    expect(requested).toBe(1);
    expect(shown).toHaveLength(1);
    permission = "denied";
    await expect(notifyIncoming(text, at(null))).resolves.toBeUndefined();
    expect(shown).toHaveLength(1);
  });

  it("stays silent for the conversation on screen only while the window is active", async () => {
    const focus = vi.spyOn(document, "hasFocus");
    focus.mockReturnValue(true);
    await notifyIncoming(text, at("+40722000111"));
    expect(shown).toHaveLength(0);
    await notifyIncoming(text, at("+40733000222"));
    focus.mockReturnValue(false);
    await notifyIncoming(text, at("+40722000111"));
    expect(shown).toHaveLength(2);
    focus.mockRestore();
  });

  it("decides as each text arrives and queues only the showing, which an ended session drops", async () => {
    let open!: () => void;
    permissionGate = new Promise((resolve) => (open = resolve));
    permission = "default";
    const ended = new AbortController();
    const first = notifyIncoming({ ...text, text: "one" }, at(null));
    const second = notifyIncoming({ ...text, text: "two" }, at(null));
    const dropped = notifyIncoming({ ...text, text: "three" }, at(null, ended.signal));
    // Settings changed while the first notification waits: the texts already here are decided.
    act(() => updatePreferences({ notifyShowsText: false }));
    const fourth = notifyIncoming({ ...text, text: "four" }, at(null));
    act(() => updatePreferences({ notify: false }));
    const fifth = notifyIncoming({ ...text, text: "five" }, at(null));
    ended.abort();
    open();
    await Promise.all([first, second, dropped, fourth, fifth]);
    expect(shown.map(({ body }) => body)).toEqual(["one", "two", "New text"]);
  });
});
