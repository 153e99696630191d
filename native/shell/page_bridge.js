// Installed by the shell into the top frame of the main window's page, and only into pages of
// the UI's own origin, before any of the page's own scripts run. It is the page's only way to the
// native side: window.__KESTRELIN__.
//
// The shell calls this function with the caller key of this start, which goes in front of every
// call: the native side refuses every message without it, so other frames, which have the
// message channel but not this script, reach nothing. The key stays in this closure. Everything
// the calls use is taken from the page before its own scripts could replace it, and the key is
// joined to the call's text only as a string, so no code of the page ever sees it.
(key) => {
  "use strict";
  const handler = window.webkit?.messageHandlers?.kestrelin;
  if (!handler || window.__KESTRELIN__) return;
  const postMessage = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  // Every call and every answer crosses as JSON text, parsed on the far side.
  const post = (name, args) =>
    postMessage(key + stringify({ name: String(name), args: args === undefined ? {} : args }));

  const invoke = (name, args) =>
    post(name, args).then((text) => {
      const answer = parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });

  const listeners = new Map();
  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = { handler };
    listeners.get(name).add(entry);
    return () => {
      listeners.get(name)?.delete(entry);
    };
  };
  // Called by the native side with the event name and the payload as JSON text.
  const emit = (event, payloadText) => {
    const payload = parse(payloadText);
    for (const entry of [...(listeners.get(event) ?? [])]) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  // The page's notification interface, shown through the desktop's notification service. What
  // the user does with a notification on the desktop comes back as the native events
  // "notification-action" and "notification-closed", which fire the object's "click" and
  // "close" events; a click carries the `action` ("default" or "reply") and the `reply` text of
  // an inline reply, as the standard's notification events do.
  let permission = "default";
  const shown = new Map();
  const kept = 512;
  const fire = (target, type, details) => {
    const event = new Event(type, { cancelable: true });
    for (const [name, value] of Object.entries(details)) {
      Object.defineProperty(event, name, { value, enumerable: true });
    }
    const handler = target["on" + type];
    try {
      if (typeof handler === "function") handler.call(target, event);
    } catch (error) {
      console.error(error);
    }
    target.dispatchEvent(event);
  };
  const actionsOf = (options) =>
    Array.isArray(options?.actions)
      ? options.actions
          .filter((entry) => entry && typeof entry === "object")
          .map((entry) => ({ action: String(entry.action), title: String(entry.title) }))
      : [];
  class ShellNotification extends EventTarget {
    #id = null;
    #closed = false;
    constructor(title, options) {
      super();
      // As the standard interface reads them: no options, or null, is an empty body.
      const body = options?.body;
      this.title = String(title);
      this.body = body === undefined ? "" : String(body);
      this.tag = options?.tag === undefined ? "" : String(options.tag);
      this.data = options?.data ?? null;
      this.actions = actionsOf(options);
      this.onclick = null;
      this.onclose = null;
      this.onerror = null;
      this.onshow = null;
      invoke("shell:notification_show", {
        options: { title: this.title, body: this.body, actions: this.actions },
      })
        .then((id) => {
          if (typeof id !== "number") return;
          this.#id = id;
          if (this.#closed) {
            invoke("shell:notification_close", { id }).catch(() => {});
            return;
          }
          if (shown.size >= kept) shown.delete(shown.keys().next().value);
          shown.set(id, this);
        })
        .catch(() => {});
    }
    static get permission() {
      return permission;
    }
    static get maxActions() {
      return 2;
    }
    static requestPermission(callback) {
      return invoke("shell:notification_request", {}).then((state) => {
        permission = String(state);
        if (typeof callback === "function") callback(permission);
        return permission;
      });
    }
    close() {
      if (this.#closed) return;
      this.#closed = true;
      if (this.#id === null) return;
      shown.delete(this.#id);
      invoke("shell:notification_close", { id: this.#id }).catch(() => {});
    }
  }
  listen("notification-action", ({ payload }) => {
    const notification = shown.get(payload?.id);
    if (!notification) return;
    const reply = typeof payload.reply === "string" ? payload.reply : null;
    fire(notification, "click", { action: String(payload.action), reply });
  });
  listen("notification-closed", ({ payload }) => {
    const notification = shown.get(payload?.id);
    if (!notification) return;
    shown.delete(payload.id);
    fire(notification, "close", {});
  });
  invoke("shell:notification_permission", {})
    .then((granted) => {
      permission = granted ? "granted" : "denied";
    })
    .catch(() => {});

  const surface = Object.freeze({ shell: true, invoke, listen });
  Object.defineProperty(window, "__KESTRELIN__", { value: surface, enumerable: false });
  Object.defineProperty(window, "__KESTRELIN_EMIT__", { value: emit, enumerable: false });
  Object.defineProperty(window, "Notification", {
    value: ShellNotification,
    writable: false,
    configurable: false,
  });
}
