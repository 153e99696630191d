// @vitest-environment node
import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { refreshAfterFetch } from "./refreshAfterFetch";

describe("refreshAfterFetch", () => {
  it("lets a fetch under way finish, then fetches once more for any number of asks", async () => {
    const queryClient = new QueryClient();
    const answers: Array<(value: number) => void> = [];
    const aborted: boolean[] = [];
    const observer = new QueryObserver(queryClient, {
      queryKey: ["phones"],
      queryFn: ({ signal }) =>
        new Promise<number>((resolve) => {
          const at = answers.length;
          signal.addEventListener("abort", () => (aborted[at] = true));
          answers.push(resolve);
        }),
    });
    const unsubscribe = observer.subscribe(() => {});
    await vi.waitFor(() => expect(answers).toHaveLength(1));

    refreshAfterFetch(queryClient, ["phones"]);
    refreshAfterFetch(queryClient, ["phones"]);
    expect(answers).toHaveLength(1);
    answers[0]?.(1);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]?.(2);
    await vi.waitFor(() => expect(queryClient.getQueryData(["phones"])).toBe(2));
    expect(aborted).toEqual([]);
    expect(answers).toHaveLength(2);

    // Nothing under way: fetched at once.
    refreshAfterFetch(queryClient, ["phones"]);
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    unsubscribe();
    queryClient.clear();
  });
});
