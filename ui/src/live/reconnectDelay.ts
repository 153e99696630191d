const BASE_MS = 1000;
const MAX_MS = 30_000;
// Past this exponent every delay is at the cap anyway; it keeps the arithmetic finite.
const MAX_EXPONENT = 30;

/**
 * The wait before reconnection attempt `attempt` (0 for the first after a drop): 1000 × 2^n ms,
 * moved by up to half of itself by `random` in [0, 1) — added when floor(10 × random) is odd,
 * taken away when even — then capped at 30000 ms.
 */
export function reconnectDelay(attempt: number, random: number): number {
  const delay = BASE_MS * 2 ** Math.min(attempt, MAX_EXPONENT);
  const deviation = Math.floor(random * 0.5 * delay);
  const moved = Math.floor(random * 10) % 2 === 1 ? delay + deviation : delay - deviation;
  return Math.min(moved, MAX_MS);
}
