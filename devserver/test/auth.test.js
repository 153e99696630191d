import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { decodeJwt } from 'jose';
import { serve, DEMO_EMAIL, DEMO_PASSWORD } from '../testing/serve.js';

let srv;
before(async () => { srv = await serve(); });
after(() => srv.close());
beforeEach(() => srv.control('/reset', {}));

describe('sign-in', () => {
  it('answers a token pair and the user', async () => {
    const before = Math.floor(Date.now() / 1000);
    const res = await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL, password: DEMO_PASSWORD } });
    assert.equal(res.status, 200);
    const { accessToken, refreshToken, user } = res.body;
    assert.equal(typeof refreshToken, 'string');
    assert.ok(refreshToken.length >= 32);
    const claims = decodeJwt(accessToken);
    assert.ok(claims.exp >= before + 900 && claims.exp <= before + 902, `exp ${claims.exp}`);
    assert.deepEqual(user, { id: 'u-demo', email: DEMO_EMAIL, firstName: 'Ana', lastName: 'Popescu', plan: 'pro' });

    const me = await srv.call('GET', '/auth/me', { token: accessToken });
    assert.equal(me.status, 200);
    assert.deepEqual(me.body, user);
  });

  it('refuses a wrong password in the asked language', async () => {
    for (const [lang, message] of [
      [undefined, 'Wrong email or password.'],
      ['en-US,en;q=0.9', 'Wrong email or password.'],
      ['ro', 'E-mail sau parolă greșită.'],
      ['ro-RO,ro;q=0.9,en;q=0.8', 'E-mail sau parolă greșită.'],
      ['fr', 'Wrong email or password.'],
    ]) {
      const res = await srv.call('POST', '/auth/login', { lang, body: { email: DEMO_EMAIL, password: 'nope' } });
      assert.equal(res.status, 401, lang);
      assert.deepEqual(res.body, { statusCode: 401, message, code: 'INVALID_CREDENTIALS' }, lang);
    }
    const unknown = await srv.call('POST', '/auth/login', { body: { email: 'who@kestrelin.test', password: 'x' } });
    assert.equal(unknown.status, 401);
  });

  it('lists what is wrong with the input as an array', async () => {
    const cases = [
      [{}, ['Enter your e-mail address.', 'Enter your password.']],
      [{ email: 'demo', password: 'x' }, ['Enter a valid e-mail address.']],
      [{ email: '   ', password: '' }, ['Enter your e-mail address.', 'Enter your password.']],
      [{ email: DEMO_EMAIL, password: 42 }, ['Enter your password.']],
      [undefined, ['Enter your e-mail address.', 'Enter your password.']],
    ];
    for (const [body, message] of cases) {
      const res = await srv.call('POST', '/auth/login', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.deepEqual(res.body.message, message, JSON.stringify(body));
      assert.equal(res.body.code, undefined);
    }
    const ro = await srv.call('POST', '/auth/login', { lang: 'ro', body: { email: DEMO_EMAIL } });
    assert.deepEqual(ro.body.message, ['Introdu parola.']);
    const broken = await srv.call('POST', '/auth/login', { raw: '{"email":' });
    assert.equal(broken.status, 400);
    assert.deepEqual(broken.body.message, ["The request body isn't valid JSON."]);
  });

  it('answers 429 after five refused attempts for one e-mail, even with the right password', async () => {
    for (let i = 0; i < 5; i++) {
      const res = await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL, password: `wrong-${i}` } });
      assert.equal(res.status, 401);
    }
    const blocked = await srv.call('POST', '/auth/login', { lang: 'ro', body: { email: DEMO_EMAIL, password: DEMO_PASSWORD } });
    assert.equal(blocked.status, 429);
    assert.equal(blocked.body.code, 'TOO_MANY_ATTEMPTS');
    assert.match(blocked.body.message, /^Prea multe încercări/);
    // The same address written differently is the same address.
    assert.equal((await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL.toUpperCase(), password: 'x' } })).status, 429);

    const other = await srv.call('POST', '/auth/login', { body: { email: 'empty@kestrelin.test', password: DEMO_PASSWORD } });
    assert.equal(other.status, 200);

    await srv.control('/reset', {});
    assert.equal((await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL, password: DEMO_PASSWORD } })).status, 200);
  });

  it('does not count successful or invalid sign-ins', async () => {
    for (let i = 0; i < 4; i++) {
      assert.equal((await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL, password: 'x' } })).status, 401);
      assert.equal((await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL } })).status, 400);
      assert.equal((await srv.call('POST', '/auth/login', { body: { email: DEMO_EMAIL, password: DEMO_PASSWORD } })).status, 200);
    }
  });
});

describe('refresh', () => {
  it('rotates the refresh token on every use', async () => {
    const first = await srv.signIn();
    const second = await srv.call('POST', '/auth/refresh', { body: { refreshToken: first.refreshToken } });
    assert.equal(second.status, 200);
    assert.deepEqual(Object.keys(second.body).sort(), ['accessToken', 'refreshToken']);
    assert.notEqual(second.body.refreshToken, first.refreshToken);
    assert.notEqual(second.body.accessToken, first.accessToken);
    assert.equal((await srv.call('GET', '/auth/me', { token: second.body.accessToken })).status, 200);

    const reused = await srv.call('POST', '/auth/refresh', { lang: 'ro', body: { refreshToken: first.refreshToken } });
    assert.equal(reused.status, 401);
    assert.equal(reused.body.code, 'REFRESH_INVALID');
    assert.equal(reused.body.message, 'Sesiunea ta s-a încheiat. Conectează-te din nou.');

    const third = await srv.call('POST', '/auth/refresh', { body: { refreshToken: second.body.refreshToken } });
    assert.equal(third.status, 200);
  });

  it('lets only one of two simultaneous refreshes with the same token through', async () => {
    const { refreshToken } = await srv.signIn();
    const answers = await Promise.all([1, 2].map(() => srv.call('POST', '/auth/refresh', { body: { refreshToken } })));
    assert.deepEqual(answers.map((a) => a.status).sort(), [200, 401]);
  });

  it('refuses unknown or missing refresh tokens', async () => {
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken: 'made-up' } })).status, 401);
    const missing = await srv.call('POST', '/auth/refresh', { body: {} });
    assert.equal(missing.status, 400);
    assert.ok(Array.isArray(missing.body.message));
  });

  it('refuses a refresh token whose lifetime ran out', async () => {
    await srv.control('/token-lifetimes', { refreshSeconds: 0 });
    const { refreshToken } = await srv.signIn();
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken } })).status, 401);
  });
});

describe('sign-out', () => {
  it('ends the session of the given refresh token', async () => {
    const session = await srv.signIn();
    const other = await srv.signIn();
    const res = await srv.call('POST', '/auth/logout', { token: session.accessToken, body: { refreshToken: session.refreshToken } });
    assert.equal(res.status, 204);
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken: session.refreshToken } })).status, 401);
    assert.equal((await srv.call('GET', '/auth/me', { token: session.accessToken })).status, 401);
    // Another sign-in of the same account is not touched.
    assert.equal((await srv.call('GET', '/auth/me', { token: other.accessToken })).status, 200);
  });

  it('needs a bearer token and does not end sessions of other accounts', async () => {
    const session = await srv.signIn();
    const stranger = await srv.signIn('empty@kestrelin.test');
    const anonymous = await srv.call('POST', '/auth/logout', { body: { refreshToken: session.refreshToken } });
    assert.equal(anonymous.status, 401);
    await srv.call('POST', '/auth/logout', { token: stranger.accessToken, body: { refreshToken: session.refreshToken } });
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken: session.refreshToken } })).status, 200);
  });

  it('takes an expired access token of the same account, but not a forged one', async () => {
    await srv.control('/token-lifetimes', { accessSeconds: -5 });
    const session = await srv.signIn();
    const forged = session.accessToken.slice(0, -2) + (session.accessToken.endsWith('AA') ? 'BB' : 'AA');
    const refused = await srv.call('POST', '/auth/logout', { token: forged, body: { refreshToken: session.refreshToken } });
    assert.equal(refused.status, 401);
    const res = await srv.call('POST', '/auth/logout', { token: session.accessToken, body: { refreshToken: session.refreshToken } });
    assert.equal(res.status, 204);
    assert.equal((await srv.call('POST', '/auth/refresh', { body: { refreshToken: session.refreshToken } })).status, 401);
  });
});

describe('bearer tokens', () => {
  it('answers 401 with an error body for every bad bearer', async () => {
    const { accessToken } = await srv.signIn();
    const [head, payload, signature] = accessToken.split('.');
    const forged = [head, payload, signature.slice(0, -2) + (signature.endsWith('AA') ? 'BB' : 'AA')].join('.');
    const cases = [
      ['no header', {}, 'TOKEN_MISSING'],
      ['not bearer', { headers: { authorization: `Basic ${accessToken}` } }, 'TOKEN_MISSING'],
      ['garbage', { token: 'abc.def.ghi' }, 'TOKEN_INVALID'],
      ['forged signature', { token: forged }, 'TOKEN_INVALID'],
    ];
    for (const [name, options, code] of cases) {
      for (const [method, path] of [['GET', '/auth/me'], ['GET', '/messages?page=1&limit=5'], ['DELETE', '/messages/msg-0001']]) {
        const res = await srv.call(method, path, options);
        assert.equal(res.status, 401, `${name} ${method} ${path}`);
        assert.equal(res.body.code, code, name);
        assert.equal(typeof res.body.message, 'string');
      }
    }
  });

  it('refuses an expired access token with its own code', async () => {
    await srv.control('/token-lifetimes', { accessSeconds: -5 });
    const { accessToken } = await srv.signIn();
    const res = await srv.call('GET', '/devices', { token: accessToken, lang: 'ro' });
    assert.equal(res.status, 401);
    assert.deepEqual(res.body, { statusCode: 401, message: 'Sesiunea ta a expirat.', code: 'TOKEN_EXPIRED' });
  });
});
