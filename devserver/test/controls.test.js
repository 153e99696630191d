import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { decodeJwt } from 'jose';
import { serve } from '../testing/serve.js';

let srv;
before(async () => { srv = await serve(); });
after(() => srv.close());
beforeEach(() => srv.control('/reset', {}));

const refresh = (refreshToken) => srv.call('POST', '/auth/refresh', { body: { refreshToken } });

describe('injected failures', () => {
  it('fails the next refreshes without using up the refresh token', async () => {
    const { refreshToken } = await srv.signIn();
    await srv.control('/fail-refresh', { count: 2, status: 500 });
    for (let i = 0; i < 2; i++) {
      const res = await srv.call('POST', '/auth/refresh', { lang: 'ro', body: { refreshToken } });
      assert.equal(res.status, 500);
      assert.equal(res.body.message, 'A apărut o eroare pe server. Încearcă din nou.');
    }
    assert.equal((await refresh(refreshToken)).status, 200);
  });

  it('answers the given status and body, for the given path and method only', async () => {
    const { accessToken: token } = await srv.signIn();
    await srv.control('/fail', { prefix: '/_api/devices', method: 'get', status: 403, body: { message: { code: 'NOPE' } } });
    await srv.control('/fail', { prefix: '/_api/messages', status: 502, text: '<html>bad gateway</html>' });
    await srv.control('/fail', { prefix: '/_api/auth/me', status: 503, body: null });

    assert.equal((await srv.call('GET', '/auth/me', { token })).status, 503);
    assert.equal((await srv.call('GET', '/auth/me', { token })).status, 200);
    const gateway = await srv.call('GET', '/messages?page=1', { token });
    assert.deepEqual([gateway.status, gateway.body], [502, '<html>bad gateway</html>']);
    assert.equal((await srv.call('POST', '/devices', { token })).status, 404);
    const forbidden = await srv.call('GET', '/devices', { token });
    assert.deepEqual([forbidden.status, forbidden.body], [403, { message: { code: 'NOPE' } }]);
    assert.equal((await srv.call('GET', '/devices', { token })).status, 200);
  });

  it('refuses the next bearer requests with 401 while sign-in and refresh go on', async () => {
    const session = await srv.signIn();
    await srv.control('/reject-auth', { count: 2 });
    assert.equal((await srv.call('POST', '/auth/login', { body: { email: 'demo@kestrelin.test', password: 'kestrelin-demo' } })).status, 200);
    const fresh = await refresh(session.refreshToken);
    assert.equal(fresh.status, 200);
    for (let i = 0; i < 2; i++) {
      const res = await srv.call('GET', '/auth/me', { token: fresh.body.accessToken });
      assert.deepEqual([res.status, res.body.code], [401, 'TOKEN_INVALID']);
    }
    assert.equal((await srv.call('GET', '/auth/me', { token: fresh.body.accessToken })).status, 200);

    await srv.control('/reject-auth', { prefix: '/_api/messages' });
    assert.equal((await srv.call('GET', '/devices', { token: fresh.body.accessToken })).status, 200);
    assert.equal((await srv.call('GET', '/messages', { token: fresh.body.accessToken })).status, 401);
  });

  it('delays answers under a prefix, or all of them', async () => {
    const { accessToken: token } = await srv.signIn();
    const timed = async (path) => {
      const start = performance.now();
      assert.equal((await srv.call('GET', path, { token })).status, 200);
      return performance.now() - start;
    };
    await srv.control('/delay', { prefix: '/_api/devices', ms: 300 });
    assert.ok(await timed('/devices') >= 290);
    assert.ok(await timed('/auth/me') < 250);
    await srv.control('/delay', { ms: 200 });
    assert.ok(await timed('/auth/me') >= 190);
    assert.ok(await timed('/devices') >= 290, 'the longer prefix wins');
    await srv.control('/delay', { prefix: '/_api/devices', ms: 0 });
    const back = await timed('/devices');
    assert.ok(back >= 190 && back < 290);
  });

  it('refuses malformed control requests', async () => {
    for (const [path, body] of [['/delay', {}], ['/delay', { ms: -1 }], ['/fail', { status: 99 }], ['/reject-auth', { count: 'two' }]]) {
      const res = await fetch(`${srv.url}/_test${path}`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
      });
      assert.equal(res.status, 400, `${path} ${JSON.stringify(body)}`);
    }
  });
});

describe('tokens', () => {
  it('sets the lifetimes of tokens handed out from then on', async () => {
    const set = await srv.control('/token-lifetimes', { accessSeconds: 61 });
    assert.deepEqual(set, { accessSeconds: 61, refreshSeconds: 30 * 24 * 3600 });
    const { accessToken } = await srv.signIn();
    const { exp, iat } = decodeJwt(accessToken);
    assert.equal(exp - iat, 61);
    await srv.control('/reset', {});
    const later = decodeJwt((await srv.signIn()).accessToken);
    assert.equal(later.exp - later.iat, 900);
  });

  it('revokes every session at once', async () => {
    const a = await srv.signIn();
    const b = await srv.signIn('empty@kestrelin.test');
    await srv.control('/revoke-tokens', {});
    for (const session of [a, b]) {
      assert.equal((await srv.call('GET', '/auth/me', { token: session.accessToken })).status, 401);
      assert.equal((await refresh(session.refreshToken)).status, 401);
    }
    assert.equal((await srv.call('GET', '/auth/me', { token: (await srv.signIn()).accessToken })).status, 200);
  });
});

describe('observation', () => {
  it('counts requests by path and logs them without token values', async () => {
    const session = (await srv.call('POST', '/auth/login', { lang: 'en', body: { email: 'demo@kestrelin.test', password: 'kestrelin-demo' } })).body;
    await srv.call('POST', '/auth/refresh', { lang: 'ro-RO', body: { refreshToken: session.refreshToken } });
    await srv.call('GET', '/messages?page=1&limit=100', { token: session.accessToken, lang: 'ro' });
    await srv.call('GET', '/messages?page=2&limit=100', { token: session.accessToken, lang: 'en' });
    await fetch(`${srv.apiBase}/messages`, { method: 'OPTIONS', headers: { origin: 'http://x', 'access-control-request-method': 'GET' } });

    const { counts } = await srv.control('/counts');
    assert.deepEqual(counts, { '/_api/auth/login': 1, '/_api/auth/refresh': 1, '/_api/messages': 2 });

    const { requests } = await srv.control('/requests');
    assert.deepEqual(requests.map(({ userAgent, answeredAt, ...rest }) => rest), [
      { method: 'POST', path: '/_api/auth/login', status: 200, acceptLanguage: 'en', hasAuth: false, hasBody: true },
      { method: 'POST', path: '/_api/auth/refresh', status: 200, acceptLanguage: 'ro-RO', hasAuth: false, hasBody: true },
      { method: 'GET', path: '/_api/messages?page=1&limit=100', status: 200, acceptLanguage: 'ro', hasAuth: true, hasBody: false },
      { method: 'GET', path: '/_api/messages?page=2&limit=100', status: 200, acceptLanguage: 'en', hasAuth: true, hasBody: false },
    ]);
    const everything = JSON.stringify(await srv.control('/requests')) + JSON.stringify(counts);
    for (const secret of [session.accessToken, session.refreshToken, 'kestrelin-demo']) {
      assert.equal(everything.includes(secret), false);
    }

    await srv.control('/reset', {});
    assert.deepEqual(await srv.control('/counts'), { counts: {} });
    assert.deepEqual(await srv.control('/requests'), { requests: [] });
  });

  it('adds a text as the newest one', async () => {
    const { accessToken: token } = await srv.signIn();
    const added = await srv.control('/messages', { phoneNumber: '+40711222333', message: 'Salut! 👋', subscriptionId: 2 });
    assert.equal(added.type, 'incoming');
    assert.equal(added.status, 'received');
    assert.equal(added.deviceName, 'Pixel 8');
    const [newest] = (await srv.call('GET', '/messages?page=1&limit=1', { token })).body.data;
    assert.deepEqual(newest, added);
  });
});

describe('cross-origin requests', () => {
  it('answers preflights and marks answers for any origin', async () => {
    const pre = await fetch(`${srv.apiBase}/messages?page=1`, {
      method: 'OPTIONS',
      headers: { origin: 'http://localhost:5173', 'access-control-request-method': 'GET', 'access-control-request-headers': 'authorization,accept-language' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), '*');
    const allowed = pre.headers.get('access-control-allow-headers').toLowerCase().split(',');
    for (const header of ['authorization', 'content-type', 'accept-language']) assert.ok(allowed.includes(header), header);
    assert.match(pre.headers.get('access-control-allow-methods'), /DELETE/);

    const refused = await srv.call('GET', '/auth/me', { headers: { origin: 'http://localhost:5173' } });
    assert.equal(refused.status, 401);
    assert.equal(refused.headers.get('access-control-allow-origin'), '*');
  });

  it('keeps the test controls out of web pages, preflight or not', async () => {
    const control = `${srv.url}/_test/revoke-tokens`;
    const pre = await fetch(control, {
      method: 'OPTIONS',
      headers: { origin: 'http://localhost:5173', 'access-control-request-method': 'POST' },
    });
    assert.equal(pre.headers.get('access-control-allow-origin'), null);
    const { refreshToken } = await srv.signIn();
    const simple = await fetch(control, { method: 'POST', headers: { origin: 'http://localhost:5173', 'content-type': 'text/plain' }, body: '{}' });
    assert.equal(simple.status, 403);
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken } })).status, 200);
  });
});
