import { createElement, useEffect, useState, type ComponentType, type ReactNode } from "react";

/**
 * A component whose script loads on demand. Unlike `React.lazy`, it draws at once when the script
 * is already in (a lazy component suspends on its first drawing even then, which would flash the
 * fallback between two screens); until then it draws `fallback`. `preload` starts the loading
 * early. A failed load is thrown while drawing, for the nearest error boundary.
 */
export function onDemand<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return component;
    }));

  function OnDemand({ fallback, ...props }: P & { fallback: ReactNode }) {
    const [state, setState] = useState<{ component?: ComponentType<P>; error?: unknown }>(() => ({
      component: loaded,
    }));
    useEffect(() => {
      if (state.component || state.error !== undefined) return;
      let current = true;
      preload().then(
        (component) => current && setState({ component }),
        (error: unknown) => current && setState({ error }),
      );
      return () => {
        current = false;
      };
    }, [state]);
    if (state.error !== undefined) throw state.error;
    return state.component ? createElement(state.component, props as unknown as P) : fallback;
  }
  return { Component: OnDemand, preload };
}
