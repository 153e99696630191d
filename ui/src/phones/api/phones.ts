import { useQuery } from "@tanstack/react-query";
import { useSession } from "../../session/SessionProvider";
import { fitsShape, number, optional, text } from "../../lib/shape";

/** One of the user's linked phones. */
export type Phone = {
  readonly id: string;
  /** The phone's identity in live status events. */
  readonly clientId: string;
  readonly name: string;
  readonly isDefault: boolean;
  readonly isOnline: boolean;
  readonly lastSeenAt?: string | null;
  /** Only an explicit false counts: the phone is shared by another account. */
  readonly isOwner?: boolean;
  readonly dashboardAccess: boolean;
  readonly sealedOnly?: boolean;
  readonly hasPublicKey: boolean;
  /** Absent counts as 1. */
  readonly e2eVersion?: number;
  /** Only in the answer for a single phone; may be null. */
  readonly publicKey?: string | null;
};

const phoneShape = {
  id: text,
  name: text,
  clientId: optional(text),
  lastSeenAt: optional(text),
  e2eVersion: optional(number),
  publicKey: optional(text),
};

/** A phone record with the fields the screens show as text. */
export const isPhone = (value: unknown): value is Phone => fitsShape(value, phoneShape);

export const phonesQueryKey = ["phones"] as const;

const PHONES_REFETCH_MS = 300_000;

/** The linked phones, fetched again every five minutes while the page is visible. */
export function usePhones() {
  const { request } = useSession();
  return useQuery({
    queryKey: phonesQueryKey,
    // Only records with the fields the screens rely on; an answer without a list lists no phone.
    queryFn: async () => {
      const answer = await request<{ devices?: unknown }>("GET", "/devices");
      return Array.isArray(answer?.devices) ? answer.devices.filter(isPhone) : [];
    },
    refetchInterval: PHONES_REFETCH_MS,
    refetchIntervalInBackground: false,
  });
}

/** The phones that can send: access for the dashboard on, not limited to sealed texts. */
export function sendablePhones(phones: readonly Phone[]): Phone[] {
  return phones.filter((phone) => phone.dashboardAccess === true && phone.sealedOnly !== true);
}
