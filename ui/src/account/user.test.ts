// @vitest-environment node
import { displayName, initials, planLabel } from "./user";

describe("account labels", () => {
  it.each([
    [{ firstName: "ana", lastName: "pop" }, "AP"],
    [{ firstName: "Ana" }, "A"],
    [{ lastName: "Pop" }, "P"],
    [{ firstName: "", lastName: "" }, "?"],
    [{ firstName: "  " }, "?"],
    [{}, "?"],
    [{ firstName: "Ștefan", lastName: "ţugui" }, "ȘŢ"],
    [{ firstName: "𝒜lex", lastName: "Lee" }, "𝒜L"],
  ])("initials of %j are %s", (user, expected) => {
    expect(initials(user)).toBe(expected);
  });

  it.each([
    [{ email: "a@example.com", firstName: "Ana", lastName: "Pop" }, "Ana Pop"],
    [{ email: "a@example.com", firstName: "Ana", lastName: "" }, "Ana"],
    [{ email: "a@example.com", lastName: "Pop" }, "Pop"],
    [{ email: "a@example.com" }, "a@example.com"],
  ])("name of %j is %s", (user, expected) => {
    expect(displayName(user)).toBe(expected);
  });

  it.each([
    ["pro", "Pro"],
    ["enterprise-2026", "enterprise-2026"],
    ["constructor", "constructor"],
    ["", null],
    [undefined, null],
  ])("plan %s is shown as %s", (plan, expected) => {
    expect(planLabel(plan)).toBe(expected);
  });
});
