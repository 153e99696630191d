// Shared by the tests: a real server on loopback and a small JSON client for it.

import { startServer } from '../src/server.js';
import { DEMO_EMAIL, DEMO_PASSWORD } from '../src/seed.js';

export { DEMO_EMAIL, DEMO_PASSWORD };

/** Starts a server and gives it with `call` and `control` bound to it. */
export async function serve(options) {
  const server = await startServer(options);

  /**
   * One REST request under "/_api". `body` is sent as JSON; `raw` as it is.
   * Gives { status, headers, body } with the body parsed when it is JSON.
   */
  async function call(method, path, { token, body, raw, lang, headers = {} } = {}) {
    const all = { ...headers };
    if (token !== undefined) all.authorization = `Bearer ${token}`;
    if (lang !== undefined) all['accept-language'] = lang;
    if (body !== undefined || raw !== undefined) all['content-type'] = 'application/json';
    const res = await fetch(server.apiBase + path, {
      method,
      headers: all,
      body: raw ?? (body === undefined ? undefined : JSON.stringify(body)),
    });
    const text = await res.text();
    let parsed = text;
    if ((res.headers.get('content-type') ?? '').includes('json') && text) parsed = JSON.parse(text);
    return { status: res.status, headers: res.headers, body: text === '' ? null : parsed };
  }

  /** One control request under "/_test"; gives the parsed answer or null. */
  async function control(path, body) {
    const res = await fetch(`${server.url}/_test${path}`, body === undefined
      ? {}
      : { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    if (!res.ok) throw new Error(`control ${path} answered ${res.status}: ${await res.text()}`);
    const text = await res.text();
    return text ? JSON.parse(text) : null;
  }

  async function signIn(email = DEMO_EMAIL, password = DEMO_PASSWORD) {
    const res = await call('POST', '/auth/login', { body: { email, password } });
    if (res.status !== 200) throw new Error(`sign-in answered ${res.status}`);
    return res.body;
  }

  return { ...server, call, control, signIn };
}
