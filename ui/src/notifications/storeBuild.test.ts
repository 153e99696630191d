// @vitest-environment node
import { invokeCommand } from "../shell/bridge";

vi.mock("../shell/bridge", () => ({ isNativeShell: true, invokeCommand: vi.fn() }));
const serverInfo = vi.fn();
vi.mock("../session/backend", () => ({ loadBackend: async () => ({ serverInfo }) }));

const invoke = vi.mocked(invokeCommand);
const constructed = vi.fn();

beforeEach(() => {
  vi.resetModules();
  invoke.mockReset();
  serverInfo.mockReset();
  constructed.mockReset();
  vi.stubGlobal(
    "Notification",
    Object.assign(
      vi.fn(function (title: string, options?: NotificationOptions) {
        constructed(title, options?.body);
      }),
      { permission: "granted" },
    ),
  );
});

async function freshShow() {
  return (await import("./showNotification")).showNotification;
}

describe("showNotification and the store flag", () => {
  it("uses store_notify in a store build and swallows its refusal", async () => {
    serverInfo.mockResolvedValue({ store: true });
    invoke.mockRejectedValue("only for the Microsoft Store package");
    const show = await freshShow();
    await expect(show("+40722000111", "Salut")).resolves.toBeUndefined();
    await show("+40722000111", "again");
    expect(invoke.mock.calls).toEqual([
      ["store_notify", { title: "+40722000111", body: "Salut" }],
      ["store_notify", { title: "+40722000111", body: "again" }],
    ]);
    expect(serverInfo).toHaveBeenCalledTimes(1);
    expect(constructed).not.toHaveBeenCalled();
  });

  it("counts a server description that fails as no store build", async () => {
    serverInfo.mockRejectedValue(new Error("bridge gone"));
    const show = await freshShow();
    await show("+40722000111", "Salut");
    expect(constructed).toHaveBeenCalledWith("+40722000111", "Salut");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("swallows a notification that throws", async () => {
    serverInfo.mockResolvedValue({ store: false });
    constructed.mockImplementation(() => {
      throw new TypeError("Illegal constructor");
    });
    const show = await freshShow();
    await expect(show("a", "b")).resolves.toBeUndefined();
  });
});
