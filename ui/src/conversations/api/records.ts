import type { User } from "../../account/api/me";
import type { Message } from "../types";
import type { Phone } from "./phones";

type Check = (value: unknown) => boolean;

const text: Check = (value) => typeof value === "string";
const number: Check = (value) => typeof value === "number";
const optional =
  (check: Check): Check =>
  (value) =>
    value === undefined || value === null || check(value);

function fitsShape(value: unknown, shape: Readonly<Record<string, Check>>): boolean {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return Object.entries(shape).every(([field, check]) => check(record[field]));
}

// What the screens show or work on as text must be text: a record the server sent otherwise is
// left out rather than allowed to take the screen down. Other fields are only compared.
const messageShape = {
  id: text,
  type: text,
  status: text,
  phoneNumber: text,
  message: text,
  createdAt: text,
  deviceId: optional(text),
  deviceName: optional(text),
  subscriptionId: optional(number),
  receivedAt: optional(text),
  errorMessage: optional(text),
};

const phoneShape = {
  id: text,
  name: text,
  clientId: optional(text),
  lastSeenAt: optional(text),
  e2eVersion: optional(number),
  publicKey: optional(text),
};

// The account menu and the settings draw these as text.
const userShape = {
  email: text,
  firstName: optional(text),
  lastName: optional(text),
  plan: optional(text),
};

export const isUser = (value: unknown): value is User => fitsShape(value, userShape);
export const isMessage = (value: unknown): value is Message => fitsShape(value, messageShape);
export const isPhone = (value: unknown): value is Phone => fitsShape(value, phoneShape);
