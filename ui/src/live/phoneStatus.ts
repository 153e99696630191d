import type { QueryClient } from "@tanstack/react-query";
import { isRecord } from "../lib/isRecord";
import type { PhoneStatus } from "./types";

export const PHONES_KEY = ["phones"] as const;

/** Marks the phone list stale, so that it is fetched again where it is shown. */
export function refreshPhones(queryClient: QueryClient): void {
  void queryClient.invalidateQueries({ queryKey: PHONES_KEY, exact: true });
}

/**
 * Writes a phone's online state into the cached phone list without asking the server; when the
 * list is not cached or lacks the phone, marks it stale instead.
 */
export function applyPhoneStatus(queryClient: QueryClient, status: PhoneStatus): void {
  const phones = queryClient.getQueryData<unknown>(PHONES_KEY);
  const { clientId } = status;
  const matches = (phone: unknown): phone is Record<string, unknown> =>
    isRecord(phone) && phone.clientId === clientId;
  if (typeof clientId !== "string" || !Array.isArray(phones) || !phones.some(matches)) {
    refreshPhones(queryClient);
    return;
  }
  const seen = status.lastSeenAt ?? undefined;
  queryClient.setQueryData(
    PHONES_KEY,
    phones.map((phone: unknown) =>
      matches(phone)
        ? { ...phone, isOnline: status.isOnline === true, ...(seen === undefined ? {} : { lastSeenAt: seen }) }
        : phone,
    ),
  );
}
