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
  invoke.mockReset();
  act(() => {
    setLanguage("en");
    updatePreferences({ notify: true, notifyShowsText: true });
  });
});

const text = { from: "+40722000111", text: "Salut", encrypted: false };

describe("notifyIncoming", () => {
  it("shows each text through the page's notifications, in the language and preferences of the moment", async () => {
    await notifyIncoming(text, null);
    act(() => setLanguage("ro"));
    await notifyIncoming({ ...text, from: "", encrypted: true }, null);
    act(() => updatePreferences({ notifyShowsText: false }));
    await notifyIncoming(text, null);
    act(() => updatePreferences({ notify: false }));
    await notifyIncoming(text, null);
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
    await notifyIncoming(text, null);
    await notifyIncoming({ ...text, from: "[hidden]" }, null);
    expect(shown).toEqual([
      { title: "Ana Pop (+40722000111)", body: "Salut" },
      { title: "Hidden number", body: "Salut" },
    ]);
    expect(invoke).toHaveBeenCalledWith("contacts_lookup", { numbers: ["+40722000111"] });
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("asks for permission when it is not there and shows nothing when refused, silently", async () => {
    permission = "default";
    await notifyIncoming(text, null);
    expect(requested).toBe(1);
    expect(shown).toHaveLength(1);
    permission = "denied";
    await expect(notifyIncoming(text, null)).resolves.toBeUndefined();
    expect(shown).toHaveLength(1);
  });

  it("stays silent for the conversation on screen only while the window is active", async () => {
    const focus = vi.spyOn(document, "hasFocus");
    focus.mockReturnValue(true);
    await notifyIncoming(text, "+40722000111");
    expect(shown).toHaveLength(0);
    await notifyIncoming(text, "+40733000222");
    focus.mockReturnValue(false);
    await notifyIncoming(text, "+40722000111");
    expect(shown).toHaveLength(2);
    focus.mockRestore();
  });
});
