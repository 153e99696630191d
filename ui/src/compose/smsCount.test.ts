// @vitest-environment node
import { countSms } from "./smsCount";

const basic = (n: number) => "a".repeat(n);

describe("countSms", () => {
  it.each([
    ["the empty text", "", { units: 0, isBasic: true, parts: 0 }],
    ["160 basic characters", basic(160), { units: 160, isBasic: true, parts: 1 }],
    ["161 basic characters", basic(161), { units: 161, isBasic: true, parts: 2 }],
    ["153 basic characters, one of them [", `${basic(152)}[`, { units: 154, isBasic: true, parts: 1 }],
    ["307 basic units", basic(307), { units: 307, isBasic: true, parts: 3 }],
    ["306 basic units", basic(306), { units: 306, isBasic: true, parts: 2 }],
    ["159 basic characters and one €", `${basic(159)}€`, { units: 161, isBasic: true, parts: 2 }],
    ["one emoji and 69 others", `😀${basic(69)}`, { units: 70, isBasic: false, parts: 1 }],
    ["70 characters with one ç", `ç${basic(69)}`, { units: 70, isBasic: false, parts: 1 }],
    ["71 characters with one ç", `ç${basic(70)}`, { units: 71, isBasic: false, parts: 2 }],
    ["134 non-basic characters", `ç${basic(133)}`, { units: 134, isBasic: false, parts: 2 }],
    ["135 non-basic characters", `ç${basic(134)}`, { units: 135, isBasic: false, parts: 3 }],
  ])("%s", (_name, text, expected) => {
    expect(countSms(text)).toEqual(expected);
  });

  it("counts 80 basic characters and one € as 81 units", () => {
    expect(countSms(`${basic(79)}€`).units).toBe(81);
  });

  it("knows the whole default alphabet and counts each extension character twice", () => {
    const alphabet =
      "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?" +
      "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
    expect(countSms(alphabet)).toEqual({ units: 127, isBasic: true, parts: 1 });
    expect(countSms("^{}\\[~]|€")).toEqual({ units: 18, isBasic: true, parts: 1 });
  });

  it.each(["ç", "`", "\t", "ă", "Ê", "\u001b", "«"])("treats %j as outside the alphabet", (c) => {
    expect(countSms(`ab${c}`).isBasic).toBe(false);
    expect(countSms(`ab${c}`).units).toBe(3);
  });
});
