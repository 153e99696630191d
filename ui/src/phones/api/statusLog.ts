import type { QueryClient } from "@tanstack/react-query";
import type { Phone } from "./phones";

/** A phone's online state as a live status event told it. */
export type LoggedStatus = { isOnline: boolean; lastSeenAt?: string };

type Log = { count: number; byClient: Map<string, LoggedStatus & { order: number }> };

// One log per query cache, so that nothing of another cache (another run of the tests) applies.
const logs = new WeakMap<QueryClient, Log>();

function logOf(queryClient: QueryClient): Log {
  let log = logs.get(queryClient);
  if (!log) {
    log = { count: 0, byClient: new Map() };
    logs.set(queryClient, log);
  }
  return log;
}

/** Keeps the newest status of a phone, for the phone-list fetches running at that moment. */
export function logPhoneStatus(queryClient: QueryClient, clientId: string, status: LoggedStatus): void {
  const log = logOf(queryClient);
  log.count += 1;
  log.byClient.set(clientId, { ...status, order: log.count });
}

/** Where the log stands now; a fetch takes it as it starts. */
export function phoneStatusMark(queryClient: QueryClient): number {
  return logOf(queryClient).count;
}

/**
 * A fetched phone list with the statuses that arrived after the fetch started written over it: the
 * server's answer may be older than they are, and the newest status of a phone wins.
 */
export function withLaterStatuses(queryClient: QueryClient, phones: Phone[], mark: number): Phone[] {
  const { byClient } = logOf(queryClient);
  return phones.map((phone) => {
    const status = byClient.get(phone.clientId);
    if (!status || status.order <= mark) return phone;
    return {
      ...phone,
      isOnline: status.isOnline,
      ...(status.lastSeenAt === undefined ? {} : { lastSeenAt: status.lastSeenAt }),
    };
  });
}
