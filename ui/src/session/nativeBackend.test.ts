// @vitest-environment node
import { setLanguage } from "../i18n";
import { invokeCommand } from "../shell/bridge";

vi.mock("../shell/bridge", () => ({ isNativeShell: true, invokeCommand: vi.fn() }));
vi.mock("../live/connectLive", () => ({ connectLive: vi.fn(() => ({ send: vi.fn(), close: vi.fn() })) }));

const invoke = vi.mocked(invokeCommand);

// The adapter remembers the server description for the page's life, so each case loads it anew.
async function freshAdapter() {
  vi.resetModules();
  const { ApiError } = await import("./apiError");
  return { ...(await import("./nativeBackend")), ApiError };
}

afterEach(() => {
  setLanguage("en");
  invoke.mockReset();
});

describe("nativeBackend", () => {
  it("asks server_info once, without lang, and remembers a failure too", async () => {
    const { nativeBackend } = await freshAdapter();
    const mark = vi.spyOn(performance, "mark");
    invoke.mockRejectedValueOnce("no server");
    await expect(nativeBackend.serverInfo()).rejects.toBe("no server");
    await expect(nativeBackend.serverInfo()).rejects.toBe("no server");
    expect(invoke.mock.calls).toEqual([["server_info"]]);
    expect(mark).toHaveBeenCalledWith("kestrelin:server-info");
    mark.mockRestore();
  });

  it("sends the session commands with the current language first", async () => {
    const { nativeBackend } = await freshAdapter();
    invoke.mockResolvedValue("signed-out");
    setLanguage("ro");
    await expect(nativeBackend.restore()).resolves.toBe("signed-out");
    await nativeBackend.login("ana@example.com", "pw");
    await nativeBackend.request("GET", "/auth/me");
    await nativeBackend.request("POST", "/x", { a: 1 });
    await nativeBackend.logout();
    expect(invoke.mock.calls).toEqual([
      ["session_restore", { lang: "ro" }],
      ["session_login", { lang: "ro", email: "ana@example.com", password: "pw" }],
      ["api_request", { lang: "ro", method: "GET", path: "/auth/me", body: null }],
      ["api_request", { lang: "ro", method: "POST", path: "/x", body: { a: 1 } }],
      ["session_logout", { lang: "ro" }],
    ]);
    expect(Object.keys(invoke.mock.calls[1]?.[1] ?? {})).toEqual(["lang", "email", "password"]);
  });

  it("turns a failing session command into an ApiError", async () => {
    const { callSessionCommand, ApiError } = await freshAdapter();
    invoke.mockRejectedValueOnce({ status: 0, message: "timed out", code: "TIMEOUT", body: null });
    const failure = await callSessionCommand("api_request").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 0, code: "TIMEOUT", unreachable: true });
  });

  it("opens the live connection with the server description and session_token as its token source", async () => {
    const { nativeBackend, ApiError } = await freshAdapter();
    const { connectLive } = await import("../live/connectLive");
    const handlers = { onState: vi.fn() } as never;
    nativeBackend.connectLive(handlers);
    const [given, sources] = vi.mocked(connectLive).mock.calls[0] ?? [];
    expect(given).toBe(handlers);
    invoke.mockResolvedValueOnce({ socketUrl: "http://server.test" }).mockResolvedValueOnce("tok");
    await expect(sources?.serverInfo()).resolves.toEqual({ socketUrl: "http://server.test" });
    setLanguage("ro");
    await expect(sources?.token(true)).resolves.toBe("tok");
    invoke.mockRejectedValueOnce({ status: 401, message: "Signed out", code: "SIGNED_OUT", body: null });
    const failure = await sources?.token(false).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ signedOut: true });
    expect(invoke.mock.calls).toEqual([
      ["server_info"],
      ["session_token", { lang: "ro", force: true }],
      ["session_token", { lang: "ro", force: false }],
    ]);
  });
});
