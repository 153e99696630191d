// SMS length as the phone network counts it: texts written entirely in the GSM 03.38 default
// alphabet travel 7 bits per character (160 in one SMS, 153 per part of a longer one); any
// other text travels as UCS-2 (70, or 67 per part).

const DEFAULT_ALPHABET =
  "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?" +
  "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";

/** Characters of the extension table; each takes an escape code and so counts twice. */
const EXTENSION = "^{}\\[~]|€";

const BASIC = new Set(DEFAULT_ALPHABET);
const DOUBLE = new Set(EXTENSION);

export type SmsCount = {
  /** The length in SMS character units. */
  units: number;
  /** The whole text fits the GSM 03.38 alphabet. */
  isBasic: boolean;
  /** How many SMS the text takes. */
  parts: number;
};

export function countSms(text: string): SmsCount {
  const chars = [...text];
  const isBasic = chars.every((c) => BASIC.has(c) || DOUBLE.has(c));
  const units = isBasic
    ? chars.reduce((sum, c) => sum + (DOUBLE.has(c) ? 2 : 1), 0)
    : chars.length;
  const [single, perPart] = isBasic ? [160, 153] : [70, 67];
  const parts = units === 0 ? 0 : units <= single ? 1 : Math.ceil(units / perPart);
  return { units, isBasic, parts };
}
