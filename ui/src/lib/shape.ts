import { isRecord } from "./isRecord";

/** A test of one field of a record from the server. */
export type Check = (value: unknown) => boolean;

export const text: Check = (value) => typeof value === "string";
export const number: Check = (value) => typeof value === "number";
export const optional =
  (check: Check): Check =>
  (value) =>
    value === undefined || value === null || check(value);

/** True when `value` is a record whose fields pass their checks; other fields are not looked at. */
export function fitsShape(value: unknown, shape: Readonly<Record<string, Check>>): boolean {
  return isRecord(value) && Object.entries(shape).every(([field, check]) => check(value[field]));
}
