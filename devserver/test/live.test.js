import { describe, it, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../testing/serve.js';
import { liveClient } from '../testing/live-client.js';
import { seal } from '../testing/seal.js';

let srv;
let token;
let clients = [];
before(async () => {
  srv = await serve({ deliveryDelayMs: 10 });
  ({ accessToken: token } = await srv.signIn());
});
after(() => srv.close());
beforeEach(() => srv.control('/reset', {}));
afterEach(() => {
  for (const client of clients) client.close();
  clients = [];
});

async function connect(options) {
  const client = await liveClient(srv.url, options);
  clients.push(client);
  return client;
}

async function signedInClient(options) {
  const client = await connect(options);
  assert.equal(await client.authenticate(token), 'authenticated');
  return client;
}

const newest = async () => (await srv.call('GET', '/messages?page=1&limit=1', { token })).body.data[0];

/** The statuses that message_status reports for one text, up to the last one. */
async function statuses(client, messageId, last = ['delivered', 'failed']) {
  const seen = [];
  for (;;) {
    const { status, errorMessage } = await client.waitFor('message_status', (p) => p.messageId === messageId);
    seen.push(errorMessage === undefined ? status : `${status}: ${errorMessage}`);
    if (last.includes(status)) return seen;
  }
}

describe('authentication', () => {
  it('tells the account its events only after dashboard_auth succeeds', async () => {
    const client = await connect();
    const other = await connect();
    assert.equal(await other.authenticate((await srv.signIn('empty@kestrelin.test')).accessToken), 'authenticated');

    await srv.control('/inject-text', { phoneNumber: '+40711000001', message: 'before' });
    assert.equal(await client.authenticate('not-a-token'), 'auth_error');
    assert.equal(client.socket.connected, true, 'a refused client stays connected');
    await srv.control('/refuse-auth', { count: 1 });
    assert.equal(await client.authenticate(token), 'auth_error');
    assert.equal(await client.authenticate(token), 'authenticated');

    const injected = await srv.control('/inject-text', { phoneNumber: '+40711000001', message: 'Salut 👋', subscriptionId: 2 });
    const event = await client.waitFor('new_message');
    assert.deepEqual(event, { type: 'received', message: injected });
    assert.equal(injected.message, 'Salut 👋');
    assert.equal(injected.deviceId, 'ph-pixel');
    assert.deepEqual(await newest(), injected);
    assert.equal(client.seen.filter((e) => e.event === 'new_message').length, 1, 'nothing from before authentication');
    assert.equal(other.seen.some((e) => e.event === 'new_message'), false, 'nothing for another account');

    const log = await srv.control('/live-events');
    assert.equal(log.counts.dashboard_auth, 4);
    assert.deepEqual(log.events.filter((e) => e.event === 'dashboard_auth').map((e) => e.outcome), ['authenticated', 'auth_error', 'auth_error', 'authenticated']);
    assert.deepEqual(log.sockets, { connected: 2, authenticated: 2 });
    assert.equal(JSON.stringify(log).includes(token), false, 'no token in the log');
  });

  it('a refused dashboard_auth ends an earlier authentication', async () => {
    const client = await signedInClient();
    assert.equal(await client.authenticate('garbage'), 'auth_error');
    await srv.control('/inject-text', { phoneNumber: '+40711000002' });
    const ack = await client.send({ deviceId: 'ph-pixel', phoneNumber: '+40711000002', message: 'hi' });
    assert.equal(ack.success, false);
    assert.equal(client.seen.some((e) => e.event === 'new_message'), false);
  });
});

describe('phones', () => {
  it('announces online state, dashboard access, new phones and texts in a burst', async () => {
    const client = await signedInClient();
    const galaxy = await srv.control('/phone-online', { id: 'ph-galaxy', online: true });
    assert.deepEqual(await client.waitFor('device_status'), { clientId: 'client-galaxy-a54', isOnline: true, lastSeenAt: galaxy.lastSeenAt });
    await srv.control('/phone-online', { id: 'ph-pixel', online: false, lastSeenAt: null });
    assert.deepEqual(await client.waitFor('device_status'), { clientId: 'client-pixel-8', isOnline: false, lastSeenAt: null });
    const devices = (await srv.call('GET', '/devices', { token })).body.devices;
    assert.equal(devices.find((p) => p.id === 'ph-pixel').isOnline, false);
    assert.equal(devices.find((p) => p.id === 'ph-galaxy').isOnline, true);

    await srv.control('/dashboard-access', { id: 'ph-pixel', on: false });
    assert.equal((await client.waitFor('dashboard_access_changed')).dashboardAccess, false);
    const added = await srv.control('/add-phone', { name: 'Pixel 9' });
    assert.equal((await client.waitFor('device_added')).device.id, added.id);
    const one = (await srv.call('GET', `/devices/${added.id}`, { token })).body;
    assert.equal(typeof one.publicKey, 'string');
    assert.equal(one.e2eVersion, 2);

    const texts = await srv.control('/inject-texts', { texts: [1, 2, 3, 4, 5].map((n) => ({ phoneNumber: '+40711000003', message: `burst ${n}` })) });
    for (const record of texts.texts) assert.equal((await client.waitFor('new_message')).message.id, record.id);
    const hidden = await srv.control('/inject-text', { hidden: true, encrypted: true, deviceId: 'ph-mihai', announce: { direction: 'incoming' } });
    assert.deepEqual([hidden.phoneNumber, hidden.message, hidden.isE2EEncrypted, 'subscriptionId' in hidden], ['[Hidden]', '[E2E encrypted]', true, false]);
    assert.deepEqual(await client.waitFor('new_message'), { direction: 'incoming', message: hidden });
  });

  it('ends every connection from the server side, and refuses the next ones', async () => {
    const client = await signedInClient();
    assert.deepEqual(await srv.control('/disconnect-clients', {}), { disconnected: 1 });
    assert.equal(await client.waitFor('disconnect'), 'io server disconnect');
    await srv.control('/refuse-connect', {});
    await assert.rejects(connect(), /refused/);
    await connect();
    const { counts } = await srv.control('/live-events');
    assert.deepEqual([counts.connect, counts.connect_refused], [2, 1]);
  });
});

describe('sending', () => {
  it('sends through an online phone: accepted, then sent and delivered, in the texts', async () => {
    const client = await signedInClient();
    const request = { deviceId: 'ph-pixel', phoneNumber: '+40711000004', message: 'Pe curând!', subscriptionId: 2 };
    const ack = await client.send(request);
    assert.equal(ack.success, true);
    assert.equal(ack.status, undefined);
    assert.deepEqual(await statuses(client, ack.messageId), ['sent', 'delivered']);
    const text = await newest();
    assert.deepEqual(
      [text.id, text.type, text.status, text.message, text.deviceId, text.deviceName, text.subscriptionId, text.isE2EEncrypted],
      [ack.messageId, 'outgoing', 'delivered', 'Pe curând!', 'ph-pixel', 'Pixel 8', 2, false],
    );
    const { events } = await srv.control('/live-events');
    assert.deepEqual(events.find((e) => e.event === 'send_sms').payload, request);
  });

  it('holds a text while the phone is offline and sends it when it is back', async () => {
    const client = await signedInClient();
    const ack = await client.send({ deviceId: 'ph-galaxy', phoneNumber: '+40711000005', message: 'later' });
    assert.deepEqual(ack, { success: true, status: 'pending', messageId: ack.messageId });
    assert.deepEqual(await client.waitFor('sms_queued'), ack);
    assert.equal((await newest()).status, 'pending');
    await srv.control('/phone-online', { id: 'ph-galaxy', online: true });
    assert.deepEqual(await statuses(client, ack.messageId), ['sent', 'delivered']);
  });

  it('fails the next delivery with the given reason', async () => {
    const client = await signedInClient();
    await srv.control('/fail-delivery', { errorMessage: 'No signal.' });
    const ack = await client.send({ deviceId: 'ph-pixel', phoneNumber: '+40711000006', message: 'x' });
    assert.deepEqual(await statuses(client, ack.messageId), ['failed: No signal.']);
    assert.equal((await newest()).errorMessage, 'No signal.');
  });

  it('refuses sends as the service does', async () => {
    const client = await signedInClient({ lang: 'ro' });
    const unlinked = { success: false, message: { code: 'DASHBOARD_UNLINKED' } };
    const cases = [
      [{ deviceId: 'ph-moto', phoneNumber: '+1', message: 'x' }, unlinked],
      [{ deviceId: 'ph-tablet', phoneNumber: '+1', message: 'x' }, { success: false, message: 'Acest telefon primește doar mesaje sigilate.' }],
      [{ deviceId: 'ph-nope', phoneNumber: '+1', message: 'x' }, { success: false, message: 'Acest telefon nu este legat de contul tău.', code: 'PHONE_NOT_FOUND' }],
      [{ deviceId: 'ph-pixel', phoneNumber: '+1', message: '  ' }, { success: false, message: 'Mesajul este gol.' }],
      [{ deviceId: 'ph-pixel', phoneNumber: '', message: 'x' }, { success: false, message: 'Introdu numărul destinatarului.' }],
      ['not an object', { success: false, message: 'Această cerere de trimitere a unui mesaj nu este validă.' }],
    ];
    const before = (await newest()).id;
    for (const [request, answer] of cases) assert.deepEqual(await client.send(request), answer, JSON.stringify(request));
    assert.equal((await newest()).id, before, 'nothing refused was recorded');

    const stranger = await connect();
    assert.equal((await stranger.send({ deviceId: 'ph-pixel', phoneNumber: '+1', message: 'x' })).success, false);
  });

  it('fails, or stays silent, as the test controls say', async () => {
    const client = await signedInClient();
    const request = { deviceId: 'ph-pixel', phoneNumber: '+40711000007', message: 'x' };
    const unlinked = { success: false, message: { code: 'DASHBOARD_UNLINKED' } };

    await srv.control('/fail-send', { message: 'Limita zilnică a fost atinsă.' });
    assert.deepEqual(await client.send(request), { success: false, message: 'Limita zilnică a fost atinsă.' });
    await srv.control('/fail-send', {});
    assert.deepEqual(await client.send(request), { success: false });
    await srv.control('/fail-send', { as: 'ack', unlinked: true });
    assert.deepEqual(await client.send(request), unlinked);
    for (const as of ['error', 'exception']) {
      await srv.control('/fail-send', { as, unlinked: true });
      client.socket.emit('send_sms', request);
      assert.deepEqual(await client.waitFor(as), unlinked, as);
    }

    await srv.control('/silence-send', {});
    await assert.rejects(client.send(request, 300));
    assert.equal((await client.send(request)).success, true, 'only the next one is silenced');
    assert.equal(client.seen.some((e) => e.event === 'sms_queued'), false);
    await srv.control('/reset', {});
    assert.equal((await client.send(request)).success, true, 'a reset keeps connections authenticated');
  });
});

describe('sealed texts', () => {
  const spoilers = [
    ['a tampered tag', { envelope: (e) => ({ ...e, t: Buffer.alloc(16).toString('base64') }) }, "The phone couldn't open the sealed text."],
    ['another recipient', { plain: ({ message, pad }) => JSON.stringify({ to: '+40799999999', message, pad }) }, 'The sealed text names another recipient.'],
    ['one space of padding too few', { plain: ({ to, message, pad }) => JSON.stringify({ to, message, pad: pad.slice(1) }) }, "The phone couldn't open the sealed text."],
    ['keys in another order', { plain: ({ to, message, pad }) => JSON.stringify({ message, to, pad }) }, "The phone couldn't open the sealed text."],
    ['version 1', { envelope: (e) => ({ ...e, v: 1 }) }, "The phone couldn't open the sealed text."],
  ];

  it('opens a sealed text and records the opened text', async () => {
    const client = await signedInClient();
    const { publicKey } = (await srv.call('GET', '/devices/ph-pixel', { token })).body;
    // The second payload is exactly 256 bytes of JSON, so it takes a whole block of padding.
    for (const message of ['Codul ușii: 4471 🔐', 'x'.repeat(222)]) {
      const to = '+40711000008';
      const ack = await client.send({ deviceId: 'ph-pixel', phoneNumber: to, message: '[E2E encrypted]', isE2EEncrypted: true, encryptedPayload: seal(publicKey, to, message) });
      assert.deepEqual(await statuses(client, ack.messageId), ['sent', 'delivered']);
      const text = await newest();
      assert.deepEqual([text.message, text.isE2EEncrypted], [message, true]);
    }
  });

  it('fails a text whose envelope does not open', async () => {
    const client = await signedInClient();
    const { publicKey } = (await srv.call('GET', '/devices/ph-pixel', { token })).body;
    const to = '+40711000009';
    for (const [name, spoil, reason] of spoilers) {
      const ack = await client.send({ deviceId: 'ph-pixel', phoneNumber: to, message: '[E2E encrypted]', isE2EEncrypted: true, encryptedPayload: seal(publicKey, to, 'secret', spoil) });
      assert.equal(ack.success, true, name);
      assert.deepEqual(await statuses(client, ack.messageId), [`failed: ${reason}`], name);
      assert.equal((await newest()).message, '[E2E encrypted]', name);
    }
    const old = await client.send({ deviceId: 'ph-galaxy', phoneNumber: to, message: '[E2E encrypted]', isE2EEncrypted: true, encryptedPayload: seal(publicKey, to, 'secret') });
    await srv.control('/phone-online', { id: 'ph-galaxy', online: true });
    assert.deepEqual(await statuses(client, old.messageId), ["failed: The phone can't open sealed texts."]);
  });
});

describe('controls', () => {
  it('refuses a Host other than 127.0.0.1 with the port, and any Origin', async () => {
    const { request } = await import('node:http');
    const status = (headers) => new Promise((resolve, reject) => {
      request(`${srv.url}/_test/counts`, { headers }, (res) => {
        res.resume();
        resolve(res.statusCode);
      }).on('error', reject).end();
    });
    assert.equal(await status({}), 200);
    for (const host of ['rebound.example', `rebound.example:${srv.port}`, `localhost:${srv.port}`, `127.0.0.1:${srv.port + 1}`, '127.0.0.1']) {
      assert.equal(await status({ host }), 403, host);
    }
    assert.equal(await status({ origin: srv.url }), 403);
  });

  it('seeds one long conversation, oldest first by its texts\' count, and reports delivery steps live', async () => {
    const number = '+40700999000';
    const { total } = (await srv.call('GET', '/messages?page=1&limit=1', { token })).body;
    assert.deepEqual(await srv.control('/seed-thread', { phoneNumber: number, count: 300 }), { texts: 300, total: total + 300 });
    const thread = (await srv.call('GET', `/messages?phoneNumber=${encodeURIComponent(number)}&page=1&limit=200`, { token })).body;
    assert.equal(thread.total, 300);
    assert.equal(thread.data[0].message, 'Thread text 300 of 300');
    assert.deepEqual(thread.data.slice(0, 2).map((m) => m.type), ['incoming', 'outgoing']);

    const client = await signedInClient();
    const record = await srv.control('/report-status', { phoneNumber: number, status: 'sent' });
    assert.deepEqual([record.id, record.status], [thread.data[1].id, 'sent']);
    assert.deepEqual(await client.waitFor('message_status', (p) => p.messageId === record.id), {
      messageId: record.id, status: 'sent', deviceId: record.deviceId, phoneNumber: number,
    });
    await assert.rejects(srv.control('/report-status', { phoneNumber: '+40700999001' }), /404/);
    await assert.rejects(srv.control('/seed-thread', { phoneNumber: number, count: 0 }), /400/);
  });

  it('adds bulk conversations', async () => {
    const { total } = (await srv.call('GET', '/messages?page=1&limit=1', { token })).body;
    assert.deepEqual(await srv.control('/seed-conversations', { count: 1000 }), { conversations: 1000, texts: 2000, total: total + 2000 });
    const page = (await srv.call('GET', '/messages?page=1&limit=200', { token })).body.data;
    assert.ok(new Set(page.map((m) => m.phoneNumber)).size >= 90);
  });
});
