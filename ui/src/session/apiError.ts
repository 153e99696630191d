import { isRecord } from "../lib/isRecord";

/** The UI's mirror of the native error record of every session command. */
export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly code: string | undefined;
  readonly body: unknown;

  constructor(status: number, message: string, code?: string, body?: unknown) {
    super(message);
    this.status = status;
    this.code = code;
    this.body = body;
  }

  get signedOut(): boolean {
    return this.code === "SIGNED_OUT";
  }

  get unreachable(): boolean {
    return this.status === 0 && (this.code === "NETWORK" || this.code === "TIMEOUT");
  }
}

/** Turns any failure value into an ApiError. */
export function toApiError(failure: unknown): ApiError {
  if (failure instanceof ApiError) return failure;
  if (isRecord(failure) && "status" in failure && "message" in failure) {
    const code = typeof failure.code === "string" ? failure.code : undefined;
    return new ApiError(Number(failure.status), String(failure.message), code, failure.body);
  }
  const message = failure instanceof Error ? failure.message : String(failure);
  return new ApiError(0, message, "LOCAL");
}
