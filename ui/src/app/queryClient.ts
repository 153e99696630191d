import { QueryClient } from "@tanstack/react-query";
import { ApiError } from "../session/apiError";

const MAX_RETRIES = 2;

/** The UI's one query cache. */
export const queryClient = new QueryClient({
  defaultOptions: {
    queries: {
      staleTime: 30_000,
      refetchOnWindowFocus: false,
      // A refusal of the request itself will not change on a retry.
      retry: (failureCount, error) => {
        if (error instanceof ApiError && error.status >= 400 && error.status <= 499) return false;
        return failureCount < MAX_RETRIES;
      },
      retryDelay: (attempt) => Math.min(1000 * 2 ** attempt, 30_000),
    },
  },
});
