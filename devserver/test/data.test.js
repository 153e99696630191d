import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createPublicKey } from 'node:crypto';
import { serve } from '../testing/serve.js';
import { buildSeed, HIDDEN_NUMBER } from '../src/seed.js';

let srv;
let token;
before(async () => {
  srv = await serve();
  ({ accessToken: token } = await srv.signIn());
});
after(() => srv.close());
beforeEach(() => srv.control('/reset', {}));

const get = (path, options) => srv.call('GET', path, { token, ...options });

/** Every page of a query, loaded the way the client does: until hasMore is false. */
async function allPages(query, limit) {
  const texts = [];
  for (let page = 1; ; page++) {
    const res = await get(`/messages?${query}${query ? '&' : ''}page=${page}&limit=${limit}`);
    assert.equal(res.status, 200);
    assert.equal(res.body.page, page);
    texts.push(...res.body.data);
    if (!res.body.hasMore) return texts;
  }
}

const isNewestFirst = (texts) => texts.every((m, i) => i === 0 || texts[i - 1].createdAt >= m.createdAt);

describe('texts', () => {
  it('pages newest first, without gaps or overlaps, until hasMore is false', async () => {
    const first = await get('/messages?page=1&limit=100');
    assert.equal(first.status, 200);
    assert.equal(first.body.data.length, 100);
    assert.equal(first.body.hasMore, true);
    const total = first.body.total;
    assert.ok(total >= 200 && total <= 500, `total ${total}`);

    const texts = await allPages('', 100);
    assert.equal(texts.length, total);
    assert.equal(new Set(texts.map((m) => m.id)).size, total);
    assert.ok(isNewestFirst(texts));
    assert.deepEqual(texts.slice(0, 100), first.body.data);

    const past = await get('/messages?page=99&limit=100');
    assert.deepEqual({ ...past.body, total: undefined }, { data: [], page: 99, limit: 100, hasMore: false, total: undefined });
    // A last page that is exactly full announces no further page.
    const thread = 'phoneNumber=%2B14155550123';
    const { total: count } = (await get(`/messages?${thread}&page=1&limit=1`)).body;
    assert.equal((await get(`/messages?${thread}&page=1&limit=${count}`)).body.hasMore, false);
    assert.equal((await get(`/messages?${thread}&page=1&limit=${count - 1}`)).body.hasMore, true);
  });

  it('uses page 1 and 50 texts when the query names none', async () => {
    const res = await get('/messages');
    assert.equal(res.body.page, 1);
    assert.equal(res.body.data.length, 50);
  });

  it('filters by the exact number, with the plus sign percent-encoded', async () => {
    const texts = await allPages('phoneNumber=%2B14155550123', 7);
    assert.ok(texts.length > 20);
    assert.ok(texts.every((m) => m.phoneNumber === '+14155550123'));
    assert.ok(isNewestFirst(texts));

    const hidden = await get(`/messages?phoneNumber=${encodeURIComponent(HIDDEN_NUMBER)}&page=1&limit=50`);
    assert.ok(hidden.body.data.length > 0);
    assert.ok(hidden.body.data.every((m) => m.phoneNumber === HIDDEN_NUMBER && m.type === 'incoming'));

    for (const query of ['phoneNumber=+14155550123', 'phoneNumber=14155550123', 'phoneNumber=%2B40700000000']) {
      const res = await get(`/messages?${query}&page=1&limit=50`);
      assert.deepEqual([res.body.data.length, res.body.hasMore], [0, false], query);
    }
    const empty = await get('/messages?phoneNumber=&page=1&limit=5');
    assert.equal(empty.body.data.length, 5);
  });

  it('refuses page and limit values that are not whole numbers in range', async () => {
    for (const query of ['page=0', 'page=-1', 'page=1.5', 'page=abc', 'limit=0', 'limit=201', 'limit=ten', 'page=1&page=2']) {
      const res = await get(`/messages?${query}`, { lang: 'ro' });
      assert.equal(res.status, 400, query);
      assert.ok(Array.isArray(res.body.message) && res.body.message.length > 0, query);
      assert.ok(res.body.message.every((m) => /(Pagina|Limita) trebuie/.test(m)), query);
    }
  });

  it('seeds every kind of text the client shows', async () => {
    const texts = await allPages('', 200);
    const kinds = new Set(texts.map((m) => `${m.type}/${m.status}`));
    for (const status of ['pending', 'sent', 'delivered', 'failed', 'unconfirmed']) assert.ok(kinds.has(`outgoing/${status}`), status);
    assert.ok(kinds.has('incoming/received'));
    assert.ok(texts.filter((m) => m.status === 'failed').every((m) => typeof m.errorMessage === 'string'));
    assert.ok(texts.some((m) => m.phoneNumber === HIDDEN_NUMBER));
    for (const type of ['incoming', 'outgoing']) {
      assert.ok(texts.some((m) => m.type === type && m.isE2EEncrypted && m.message === '[E2E encrypted]'), type);
    }
    assert.ok(texts.some((m) => /[ășțâî]/.test(m.message)));
    assert.ok(texts.some((m) => /\p{Extended_Pictographic}/u.test(m.message)));
    assert.ok(texts.some((m) => m.subscriptionId === 2));
    assert.ok(new Set(texts.map((m) => m.phoneNumber)).size >= 30);
    for (const m of texts) {
      assert.ok(m.type === 'incoming' ? m.receivedAt <= m.createdAt : m.receivedAt === undefined, m.id);
      assert.equal(typeof m.deviceId, 'string');
    }
    // Recent: the newest text is minutes old, so the list looks alive.
    assert.ok(Date.now() - Date.parse(texts[0].createdAt) < 10 * 60_000);
  });

  it('generates the same data for the same start time', () => {
    const now = Date.parse('2025-03-01T12:00:00Z');
    assert.deepEqual(buildSeed(now), buildSeed(now));
  });

  it('deletes a text once; a reset brings it back', async () => {
    const [text] = (await get('/messages?page=1&limit=1')).body.data;
    const del = await srv.call('DELETE', `/messages/${encodeURIComponent(text.id)}`, { token });
    assert.equal(del.status, 204);
    assert.notEqual((await get('/messages?page=1&limit=1')).body.data[0].id, text.id);
    const again = await srv.call('DELETE', `/messages/${text.id}`, { token, lang: 'ro' });
    assert.equal(again.status, 404);
    assert.equal(again.body.message, 'Acest mesaj nu mai există.');

    await srv.control('/reset', {});
    assert.equal((await get('/messages?page=1&limit=1')).body.data[0].id, text.id);
  });

  it("keeps each account's data to itself", async () => {
    const other = await srv.signIn('empty@kestrelin.test');
    const as = (path) => srv.call('GET', path, { token: other.accessToken });
    assert.deepEqual((await as('/auth/me')).body, { id: 'u-empty', email: 'empty@kestrelin.test' });
    assert.deepEqual((await as('/devices')).body, { devices: [] });
    assert.deepEqual((await as('/messages?page=1&limit=100')).body, { data: [], page: 1, limit: 100, total: 0, hasMore: false });
    assert.equal((await as('/devices/ph-pixel')).status, 404);
    assert.equal((await srv.call('DELETE', '/messages/msg-0001', { token: other.accessToken })).status, 404);
  });
});

describe('phones', () => {
  it('lists phones in each condition the client tells apart', async () => {
    const { devices } = (await get('/devices')).body;
    const texts = await allPages('', 200);
    const fields = ['id', 'clientId', 'name', 'isDefault', 'isOnline', 'lastSeenAt', 'isOwner', 'dashboardAccess', 'sealedOnly', 'hasPublicKey'];
    for (const phone of devices) {
      for (const field of fields) assert.ok(field in phone, `${phone.id} ${field}`);
      assert.equal('publicKey' in phone, false);
    }
    const one = (test) => devices.filter(test).length;
    assert.equal(one((p) => p.isDefault), 1);
    assert.ok(devices.find((p) => p.isDefault).isOnline);
    assert.ok(one((p) => !p.isOnline && p.lastSeenAt) >= 1);
    assert.ok(one((p) => !p.isOnline && p.lastSeenAt === null) >= 1);
    assert.ok(one((p) => p.isOwner === false) >= 1);
    assert.ok(one((p) => p.dashboardAccess === false) >= 1);
    assert.ok(one((p) => p.sealedOnly) >= 1);
    assert.ok(one((p) => !p.hasPublicKey && p.e2eVersion === undefined) >= 1, 'an old app');
    assert.ok(one((p) => p.hasPublicKey && p.e2eVersion === 2 && p.dashboardAccess && !p.sealedOnly && p.isOwner) >= 1, 'a phone for sealed texts');
    const ninetyMinutesAgo = Date.now() - 90 * 60_000;
    assert.ok(devices.some((p) => !p.isOnline && Math.abs(Date.parse(p.lastSeenAt) - ninetyMinutesAgo) < 60_000), 'last seen 90 minutes ago');
    const subscriptions = new Set(texts.filter((m) => m.deviceId === 'ph-pixel' && m.type === 'incoming').map((m) => m.subscriptionId));
    assert.deepEqual([...subscriptions].sort(), [1, 2], 'a phone with two SIM cards');
    const ids = new Set(devices.map((p) => p.id));
    assert.ok(texts.every((m) => ids.has(m.deviceId)));
  });

  it('gives one phone with its RSA public key, or null without one', async () => {
    const pixel = await get('/devices/ph-pixel');
    assert.equal(pixel.status, 200);
    const key = createPublicKey({ key: Buffer.from(pixel.body.publicKey, 'base64'), format: 'der', type: 'spki' });
    assert.equal(key.asymmetricKeyType, 'rsa');
    assert.equal(key.asymmetricKeyDetails.modulusLength, 2048);
    assert.equal((await get('/devices/ph-pixel')).body.publicKey, pixel.body.publicKey);

    assert.equal((await get('/devices/ph-moto')).body.publicKey, null);
    const missing = await get('/devices/nope');
    assert.equal(missing.status, 404);
    assert.equal(typeof missing.body.message, 'string');
  });
});
