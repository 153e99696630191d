import { queryOptions, useQuery } from "@tanstack/react-query";
import { fitsShape, optional, text } from "../../lib/shape";
import { useSession, type Session } from "../../session/SessionProvider";

/** The signed-in user, as GET /auth/me answers. */
export type User = {
  readonly id: string;
  readonly email: string;
  readonly firstName?: string;
  readonly lastName?: string;
  /** The service plan's code. */
  readonly plan?: string;
};

// The account menu and the settings draw these as text.
const userShape = {
  email: text,
  firstName: optional(text),
  lastName: optional(text),
  plan: optional(text),
};

export const isUser = (value: unknown): value is User => fitsShape(value, userShape);

export const meQueryKey = ["me"] as const;

/** A record without the text fields the screens draw fails the query instead of a screen. */
export async function fetchMe(request: Session["request"]): Promise<User> {
  const user = await request<unknown>("GET", "/auth/me");
  if (!isUser(user)) throw new Error("The account record has an unexpected shape.");
  return user;
}

export function meQueryOptions(request: Session["request"]) {
  return queryOptions({
    queryKey: meQueryKey,
    queryFn: () => fetchMe(request),
    staleTime: 300_000,
  });
}

/** The signed-in user, kept fresh for five minutes. */
export function useMe() {
  const { request } = useSession();
  return useQuery(meQueryOptions(request));
}
