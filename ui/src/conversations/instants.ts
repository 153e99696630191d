/**
 * The instant a timestamp names, in milliseconds, or NaN when it does not read as one. Times come
 * from the server, the phones and this UI's own clock in different forms ("…:00Z", "…:00.500Z",
 * "…+00:00"), so they are compared as instants, never as text.
 */
export function instantOf(time: string | undefined): number {
  return time === undefined ? Number.NaN : Date.parse(time);
}

/** True when `time` names a later instant than `than`; a time that reads as none is never later. */
export function isLater(time: string | undefined, than: string | undefined): boolean {
  const a = instantOf(time);
  const b = instantOf(than);
  if (Number.isNaN(a)) return false;
  return Number.isNaN(b) || a > b;
}
