// The error body of every refusal: { statusCode, message, code? }, where
// message is a text or, for invalid input, a list of texts.

import { STATUS_CODES } from 'node:http';

export function errorBody(status, message, code) {
  const body = { statusCode: status, message };
  if (code) body.code = code;
  return body;
}

export function sendError(res, status, message, code) {
  res.status(status).json(errorBody(status, message, code));
}

/** 400 with the list of what is wrong with the input. */
export function sendInvalid(res, problems) {
  res.status(400).json({ ...errorBody(400, problems), error: reasonPhrase(400) });
}

/** The standard reason phrase of a status, or "error". */
export function reasonPhrase(status) {
  return STATUS_CODES[status] ?? 'error';
}
