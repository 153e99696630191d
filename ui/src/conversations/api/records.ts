import { fitsShape, number, optional, text } from "../../lib/shape";
import type { Message } from "../types";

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

export const isMessage = (value: unknown): value is Message => fitsShape(value, messageShape);
