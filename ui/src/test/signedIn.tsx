import type { ReactNode } from "react";
import { useSession } from "../session/SessionProvider";

/** Draws its children once the session is signed in, as the signed-in screen is. */
export function SignedIn({ children }: { children: ReactNode }) {
  return useSession().status === "signed-in" ? children : null;
}
