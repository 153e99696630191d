import type { QueryClient } from "@tanstack/react-query";
import { isRecord } from "../lib/isRecord";
import { refreshAfterFetch } from "../lib/refreshAfterFetch";
import { phonesQueryKey as PHONES_KEY } from "../phones/api/phones";
import { logPhoneStatus } from "../phones/api/statusLog";
import type { PhoneStatus } from "./types";

/**
 * Marks the phone list stale, so that it is fetched again where it is shown; a fetch already
 * under way is let finish and followed by one more.
 */
export function refreshPhones(queryClient: QueryClient): void {
  refreshAfterFetch(queryClient, PHONES_KEY);
}

/**
 * Writes a phone's online state into the cached phone list without asking the server; when the
 * list is not cached or lacks the phone, marks it stale instead.
 */
export function applyPhoneStatus(queryClient: QueryClient, status: PhoneStatus): void {
  const phones = queryClient.getQueryData<unknown>(PHONES_KEY);
  const { clientId } = status;
  const seen = typeof status.lastSeenAt === "string" ? status.lastSeenAt : undefined;
  // Kept for a list fetch already under way, whose answer may be older than this status.
  if (typeof clientId === "string") {
    logPhoneStatus(queryClient, clientId, { isOnline: status.isOnline === true, lastSeenAt: seen });
  }
  const matches = (phone: unknown): phone is Record<string, unknown> =>
    isRecord(phone) && phone.clientId === clientId;
  if (typeof clientId !== "string" || !Array.isArray(phones) || !phones.some(matches)) {
    refreshPhones(queryClient);
    return;
  }
  queryClient.setQueryData(
    PHONES_KEY,
    phones.map((phone: unknown) =>
      matches(phone)
        ? { ...phone, isOnline: status.isOnline === true, ...(seen === undefined ? {} : { lastSeenAt: seen }) }
        : phone,
    ),
  );
}
