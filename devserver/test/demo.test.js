import { it } from 'node:test';
import assert from 'node:assert/strict';
import { startDemo } from '../src/demo.js';
import { Phones } from '../src/phones.js';
import { Controls } from '../src/controls.js';
import { buildSeed } from '../src/seed.js';

it('lets an online phone of the demo account receive a text every 20 to 40 seconds', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const ctx = { data: buildSeed(Date.now()), controls: new Controls() };
  ctx.phones = new Phones(ctx);
  const events = [];
  ctx.phones.connect({ toAccount: (userId, event, payload) => events.push({ userId, event, payload }) });
  let dice = 0;
  const stop = startDemo(ctx, { random: () => [0.99, 0.5, 0, 0.3][dice++ % 4] });

  t.mock.timers.tick(39_000);
  assert.equal(events.length, 0, 'not before the drawn gap');
  t.mock.timers.tick(1_000);
  assert.equal(events.length, 1);
  const [{ userId, event, payload }] = events;
  assert.deepEqual([userId, event, payload.type], ['u-demo', 'new_message', 'received']);
  assert.ok(ctx.data.phones.get('u-demo').find((p) => p.id === payload.message.deviceId).isOnline);
  assert.match(payload.message.message, /\w/);
  assert.equal(ctx.data.messages.get('u-demo')[0].id, payload.message.id);

  t.mock.timers.tick(40_000);
  assert.equal(events.length, 2);
  stop();
  t.mock.timers.tick(120_000);
  assert.equal(events.length, 2, 'stopped');
});
