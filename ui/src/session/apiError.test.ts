// @vitest-environment node
import { ApiError, toApiError } from "./apiError";

describe("toApiError", () => {
  it("returns an ApiError unchanged", () => {
    const error = new ApiError(503, "down", "UPSTREAM");
    expect(toApiError(error)).toBe(error);
  });

  it("turns the native error record into an ApiError", () => {
    const error = toApiError({ status: 401, message: "Wrong password", code: null, body: { n: 1 } });
    expect(error).toBeInstanceOf(ApiError);
    expect(error.name).toBe("ApiError");
    expect({ status: error.status, message: error.message, body: error.body }).toEqual({
      status: 401,
      message: "Wrong password",
      body: { n: 1 },
    });
    expect(error.code).toBeUndefined();
    expect(toApiError({ status: 0, message: "x", code: "TIMEOUT", body: null }).code).toBe("TIMEOUT");
  });

  it.each([
    ["an error object", new TypeError("no bridge"), "no bridge"],
    ["a text", "command not found", "command not found"],
    ["an object without a status", { message: "half a record" }, "[object Object]"],
    ["undefined", undefined, "undefined"],
  ])("makes a local error of %s", (_label, failure, message) => {
    const error = toApiError(failure);
    expect({ status: error.status, code: error.code, message: error.message }).toEqual({
      status: 0,
      code: "LOCAL",
      message,
    });
  });

  it.each([
    [0, "NETWORK", { signedOut: false, unreachable: true }],
    [0, "TIMEOUT", { signedOut: false, unreachable: true }],
    [0, "LOCAL", { signedOut: false, unreachable: false }],
    [502, "NETWORK", { signedOut: false, unreachable: false }],
    [401, "SIGNED_OUT", { signedOut: true, unreachable: false }],
    [0, undefined, { signedOut: false, unreachable: false }],
  ])("status %i with code %s", (status, code, expected) => {
    const error = new ApiError(status, "m", code);
    expect({ signedOut: error.signedOut, unreachable: error.unreachable }).toEqual(expected);
  });
});
